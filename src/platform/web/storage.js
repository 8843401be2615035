// SPDX-License-Identifier: MIT
// The browser's storage, where the page keeps the best scores, their replays and the choice of
// keys. A browser that keeps nothing (private browsing, storage turned off) keeps them for the
// visit only.

// The store, or null where the browser keeps nothing.
export function storage() {
  try {
    return window.localStorage;
  } catch (e) {
    return null;
  }
}

// The text kept under `key`, or null.
export function stored(key) {
  const store = storage();
  try {
    return store ? store.getItem(key) : null;
  } catch (e) {
    return null;
  }
}

// Keeps `text` under `key`; false where the browser would not.
export function store(key, text) {
  const store = storage();
  try {
    if (!store) return false;
    store.setItem(key, text);
    return true;
  } catch (e) {
    return false;
  }
}

// Keeps nothing under `key` any more.
export function forget(key) {
  const store = storage();
  try {
    if (store) store.removeItem(key);
  } catch (e) {
    // nothing was kept
  }
}

// The best scores and their replays kept in this browser, copied into `folder` of the program's
// files for it to read and add to, each on its own: what could not be copied, a line each. A
// table the browser will not give back stands in the folder unreadable, so that the program
// keeps no game over it (it may be a good one).
export function copy_kept_files(FS, folder) {
  FS.mkdirTree(folder);
  const faults = [];
  const store = storage();
  if (!store) return faults;
  const unreadable = name => {
    FS.writeFile(folder + '/' + name, '');
    FS.chmod(folder + '/' + name, 0);
  };
  const keys = [];
  try {
    for (let i = 0; i < store.length; ++i) keys.push(store.key(i));
  } catch (e) {
    faults.push('the best scores kept in this browser cannot be read (' + e + ')');
    unreadable('scores');
    return faults;
  }
  for (const key of keys) {
    if (!key.startsWith('slope/scores') && !key.startsWith('slope/replay-')) continue;
    const name = key.slice('slope/'.length);
    if (name.includes('/')) {
      faults.push(key + " in this browser's storage is not a file of the best scores: it is left " +
                  'alone');
      continue;
    }
    try {
      const text = store.getItem(key);
      if (text !== null) FS.writeFile(folder + '/' + name, text);
    } catch (e) {
      faults.push(key + " cannot be read from this browser's storage (" + e + ')');
      if (name === 'scores') unreadable(name);
    }
  }
  return faults;
}

// A file of the scores' folder, copied to the browser's storage under "slope/" and its name, or
// taken out of it once the file is gone. A browser that keeps nothing (private browsing, a full
// store) keeps the scores for the session only.
export function keep_file(FS, path) {
  const key = 'slope/' + path.split('/').pop();
  try {
    if (FS.analyzePath(path).exists) {
      localStorage.setItem(key, FS.readFile(path, {encoding: 'utf8'}));
    } else {
      localStorage.removeItem(key);
    }
  } catch (e) {
    console.warn('slope: the browser does not keep ' + key + ': ' + e);
  }
}
