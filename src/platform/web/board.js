// SPDX-License-Identifier: MIT
// The board beside the page. Where the page is served by slope-board (make board), or is given one
// with ?board=URL, "Send to the board" sends the run of the session so far to it, which replays
// and ranks it, and the board's table stands beside the page's own scores. Whatever the board
// sends is shown as text, never as markup.

const NAME_KEY = 'slope/board-name';
const TABLE_SIZE = 20;

// The board's address, ending in "/": the one given, or the board's that serves the page (it
// marks the page so); null for none, or for a given address that is not http(s). A page on any
// other host asks nothing of it.
function board_address() {
  const given = new URLSearchParams(location.search).get('board');
  if (given === null) {
    const mark = document.querySelector('meta[name="slope-board"]');
    return mark ? new URL(mark.content, location.href).href : null;
  }
  try {
    const url = new URL(given, location.href);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    return url.href.endsWith('/') ? url.href : url.href + '/';
  } catch (e) {
    return null;
  }
}

function made(tag, properties = {}, ...children) {
  const element = Object.assign(document.createElement(tag), properties);
  element.append(...children);
  return element;
}

function clock_text(seconds) {
  return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
}

// The board's table, or null where there is no board.
async function read_table(board) {
  try {
    const answer = await fetch(board + 'api/runs?limit=' + TABLE_SIZE, {cache: 'no-store'});
    if (!answer.ok) return null;
    const table = await answer.json();
    return Array.isArray(table.runs) ? table : null;
  } catch (e) {
    return null;
  }
}

function show_table(board, body, table) {
  body.textContent = '';
  if (table.runs.length === 0) {
    body.append(made('tr', {}, made('td', {colSpan: 5, textContent: 'No runs yet.'})));
  }
  for (const entry of table.runs) {
    const watch = made('a', {href: board + 'watch/' + Number(entry.id), textContent: 'Watch'});
    body.append(made('tr', {},
                     made('td', {textContent: String(entry.rank)}),
                     made('td', {textContent: String(entry.name)}),
                     made('td', {textContent: String(entry.score)}),
                     made('td', {textContent: clock_text(Number(entry.seconds))}),
                     made('td', {}, watch)));
  }
}

async function start() {
  const board = board_address();
  if (board === null) return;
  const table = await read_table(board);
  if (table === null) return;

  document.head.append(made('style', {textContent:
      '#board { margin: 0.5em 0; padding: 0.2em 0.8em; background: #111; }' +
      '#board table { border-collapse: collapse; } #board td, #board th { padding: 0 0.6em; }' +
      '#board-name { width: 10em; } #board-note { color: #ff5; }'}));
  const body = made('tbody');
  const section = made('section', {id: 'board', ariaLabel: 'The board'},
                       made('h2', {textContent: 'The board'}),
                       made('table', {},
                            made('thead', {}, made('tr', {},
                                 ...['#', 'Name', 'Score', 'Time', ''].map(
                                     text => made('th', {textContent: text})))),
                            body));
  document.getElementById('scores').after(section);
  show_table(board, body, table);

  const name = made('input', {id: 'board-name', type: 'text', maxLength: 20,
                              placeholder: 'Your name', ariaLabel: 'The name to send the run under'});
  try {
    name.value = localStorage.getItem(NAME_KEY) || '';
  } catch (e) {
    // Storage may be refused; the name is then asked for each time.
  }
  const send = made('button', {id: 'send-run', type: 'button', textContent: 'Send to the board'});
  const note = made('span', {id: 'board-note', role: 'status', hidden: true});
  document.getElementById('share').after(name, send, note);
  const say = text => {
    note.textContent = text;
    note.hidden = false;
  };

  send.addEventListener('click', async () => {
    const who = name.value.trim();
    if (!who) {
      say('Give the name to send the run under');
      name.focus();
      return;
    }
    try {
      localStorage.setItem(NAME_KEY, who);
    } catch (e) {
      // As above: not kept.
    }
    const run = await window.slope_page.link_of_run(0);
    if (!run.link) return say('Not sent: ' + run.fault);
    send.disabled = true;
    try {
      const answer = await fetch(board + 'api/runs', {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({name: who, run: run.link}),
      });
      const reply = await answer.json().catch(() => ({}));
      if (answer.ok) {
        say('Rank ' + reply.rank + ' on the board: score ' + reply.score +
            (reply.created ? '' : ' (it was there already)'));
      } else {
        say('Not sent: ' + (typeof reply.error === 'string' ? reply.error
                                                            : 'the board answered ' + answer.status));
      }
      const fresh = await read_table(board);
      if (fresh !== null) show_table(board, body, fresh);
    } catch (e) {
      say('Not sent: the board cannot be reached');
    } finally {
      send.disabled = false;
    }
  });
}

start();
