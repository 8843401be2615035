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

// The best scores' folder of the program's files, kept in the browser's storage as the program
// writes it: a file of the table's ("scores", a replay, one set aside) is kept under "slope/" and
// its name as it is closed after writing or renamed to, and taken out as it is removed, and a
// storage that refuses it (full) fails that close or rename as a full disk would, for the
// program to say the game was not kept as it does on the desktop. Before the program starts, the
// folder is filled from the browser's storage, each key on its own: what could not be copied is
// a line each of the faults returned. A table the browser will not give back stands in the
// folder unreadable, so that the program keeps no game over it (it may be a good one), and a
// replay no table names (left by a page that could not keep its table) is removed.
export function keep_folder(FS, folder) {
  const store = storage();
  const MEMFS = FS.filesystems.MEMFS;
  // The errors a full store and a refusing one give the program (the C library's numbers).
  const kNoSpace = 51;
  const kInputOutput = 29;
  // While the page itself writes the folder from the store, nothing goes back to it.
  let quiet = false;

  // The table's own files, not the lock it is written under or the table being written.
  const kept = name => (name.startsWith('scores') || name.startsWith('replay-')) &&
      name !== 'scores.lock' && name !== 'scores.tmp';
  const text_of = node => new TextDecoder().decode(MEMFS.getFileDataAsTypedArray(node));
  const keep = (name, text) => {
    if (quiet || !store || !kept(name)) return;
    try {
      store.setItem('slope/' + name, text);
    } catch (e) {
      console.warn('slope: the browser does not keep slope/' + name + ': ' + e);
      throw new FS.ErrnoError(e.name === 'QuotaExceededError' ? kNoSpace : kInputOutput);
    }
  };
  const drop = name => {
    if (quiet || !store || !kept(name)) return;
    try {
      store.removeItem('slope/' + name);
    } catch (e) {
      console.warn('slope: the browser does not remove slope/' + name + ': ' + e);
    }
  };

  const file_stream = Object.assign({}, MEMFS.ops_table.file.stream, {
    close: stream => {
      // Opened for writing: O_WRONLY or O_RDWR.
      if ((stream.flags & 3) !== 0) keep(stream.node.name, text_of(stream.node));
    },
  });
  const type = {
    mount: mount => {
      const root = MEMFS.mount(mount);
      const dir = root.node_ops;
      root.node_ops = Object.assign({}, dir, {
        mknod: (parent, name, mode, dev) => {
          const node = dir.mknod(parent, name, mode, dev);
          if (FS.isFile(node.mode)) node.stream_ops = file_stream;
          return node;
        },
        rename: (node, new_dir, new_name) => {
          const old_name = node.name;
          keep(new_name, text_of(node));
          dir.rename(node, new_dir, new_name);
          drop(old_name);
        },
        unlink: (parent, name) => {
          dir.unlink(parent, name);
          drop(name);
        },
      });
      return root;
    },
  };
  FS.mkdirTree(folder);
  FS.mount(type, {}, folder);
  const exists = name => FS.analyzePath(folder + '/' + name).exists;

  // Another window of the page keeps its games in the same storage: what it keeps or removes is
  // kept or removed here too, so that the program, which reads its table again before it writes
  // it, keeps this window's games beside the other's.
  window.addEventListener('storage', event => {
    if (!store || event.storageArea !== store) return;
    const name = event.key === null ? null : event.key.slice('slope/'.length);
    if (name !== null && (!event.key.startsWith('slope/') || !kept(name) || name.includes('/'))) {
      return;
    }
    quiet = true;
    try {
      // All of it cleared, or the one file.
      const names = name === null ? FS.readdir(folder).filter(kept) : [name];
      for (const each of names) {
        if (exists(each)) FS.unlink(folder + '/' + each);
        if (name !== null && event.newValue !== null) {
          FS.writeFile(folder + '/' + each, event.newValue);
        }
      }
    } catch (e) {
      console.warn('slope: what another window kept is not seen here: ' + e);
    } finally {
      quiet = false;
    }
  });

  const faults = [];
  if (!store) return faults;
  const unreadable = name => {
    FS.writeFile(folder + '/' + name, '');
    FS.chmod(folder + '/' + name, 0);
  };
  quiet = true;
  try {
    const keys = [];
    try {
      for (let i = 0; i < store.length; ++i) keys.push(store.key(i));
    } catch (e) {
      faults.push('the best scores kept in this browser cannot be read (' + e + ')');
      unreadable('scores');
      return faults;
    }
    let table = null;
    let table_read = true;
    const replays = [];
    for (const key of keys) {
      if (!key.startsWith('slope/scores') && !key.startsWith('slope/replay-')) continue;
      const name = key.slice('slope/'.length);
      if (name.includes('/')) {
        faults.push(key + " in this browser's storage is not a file of the best scores: it is " +
                    'left alone');
        continue;
      }
      try {
        const text = store.getItem(key);
        if (text === null) continue;
        FS.writeFile(folder + '/' + name, text);
        if (name === 'scores') table = text;
        if (name.endsWith('.demo')) replays.push(name);
      } catch (e) {
        faults.push(key + " cannot be read from this browser's storage (" + e + ')');
        if (name === 'scores') {
          unreadable(name);
          table_read = false;
        }
      }
    }
    if (table_read) {
      for (const name of replays) {
        if (table !== null && table.includes(name)) continue;
        FS.unlink(folder + '/' + name);
        try {
          store.removeItem('slope/' + name);
        } catch (e) {
          // it stays
        }
      }
    }
  } finally {
    quiet = false;
  }
  return faults;
}
