// SPDX-License-Identifier: MIT
// The page around the game: the address's options, the program started with them, what stands
// beside the screen, the scores, sharing a run, a playback's pace and how the run ended.
import {choose_layout, lay_out, picture, show_focus, show_rows, start_layout, toggle_full_screen}
    from './layout.js';
import {asked, show_asking, start_pads} from './pads.js';
import {offer_race, race_arguments, race_button, start_races} from './race.js';
import {forget, keep_folder, store, stored} from './storage.js';

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const ended = document.getElementById('ended');
const again = document.getElementById('again');
const mute = document.getElementById('mute');
const save = document.getElementById('save');
const easy = document.getElementById('easy');
const scores = document.getElementById('scores');
const show_scores = document.getElementById('show-scores');
const hint = document.getElementById('hint');
const hold = document.getElementById('hold');
const share = document.getElementById('share');
const share_note = document.getElementById('share-note');
const link_box = document.getElementById('link');
const query = new URLSearchParams(location.search);
// The page's own address, which a link to a run starts with.
const page_address = location.href.split('#')[0].split('?')[0];
// A page opened at a link plays its run (demo_link.hpp says what the program reads of it).
const run_link = location.hash.includes('#run=') ? location.href : null;
// Another link pasted into the address bar of this page plays too.
window.addEventListener('hashchange', () => location.reload());

start_layout();
start_pads();
start_races();

function devices() {
  return window.Module && Module.slope;
}

function steering_says() {
  const d = devices();
  if (!d || !d.stick_in_use) return '';
  if (d.tilt.sensor) return 'Tilt to steer; a tap on the game is the button';
  return 'No gamepad and no tilt sensor: the skier cannot be steered';
}

// The news of the moment: the hint, else the notice, which on the page also tells of the tilt.
let margin = {hint: '', notice: '', legend: '', best: '', asking: 'nothing'};
function show_news() {
  let news = margin.hint || margin.notice;
  if (!margin.hint && margin.notice && devices() && devices().tilt.sensor === false) {
    news += '; this device gives no tilt readings either';
  }
  hint.textContent = news;
  document.getElementById('steering').textContent = steering_says();
}

// On a touch screen the legend names the pads and buttons, not the keys.
function legend_to_show() {
  if (!document.body.classList.contains('touch') || !margin.legend) return margin.legend;
  if (document.body.classList.contains('playback')) {
    return 'Pause holds the playback; 1x, 2x and 4x set its speed';
  }
  return 'Pause stops the game; Quit ends it at YOUR DEAD or in the pause';
}

function show_margin(now) {
  margin = now;
  document.getElementById('legend').textContent = legend_to_show();
  document.getElementById('best').textContent = margin.best;
  document.getElementById('best-now').textContent = margin.best;
  show_news();
  show_asking(margin.asking);
  lay_out();
  // An open table shows the game just ended: read once the program has kept it, which it does
  // after it says it asks for the next, and before it sleeps.
  if (margin.asking === 'game_over' && !scores.hidden) setTimeout(show_table, 0);
}

// Where the slope's columns are shown alone, the score and the time the panel beside them shows,
// read from the screen once a frame: SCORE's digits on row 2 and TIME's on row 4, in columns 31
// to 36.
let scoreline_due = false;
function show_scoreline() {
  scoreline_due = false;
  if (!document.body.classList.contains('slope-view') || !Module.calledRun) return;
  const rows = Module.UTF8ToString(Module._slope_web_screen_dump()).split('\n');
  document.getElementById('score-now').textContent = 'SCORE ' + rows[1].slice(30, 36).trim();
  document.getElementById('time-now').textContent = 'TIME ' + rows[3].slice(30, 36).trim();
}
function frame_presented() {
  if (scoreline_due || !document.body.classList.contains('slope-view')) return;
  scoreline_due = true;
  requestAnimationFrame(show_scoreline);
}

// The sound's button reads what it does, as the bar's others do.
mute.addEventListener('click', () => {
  if (!devices()) return;
  const muted = !devices().muted;
  devices().set_muted(muted);
  mute.textContent = muted ? 'Sound on' : 'Sound off';
  mute.title = muted ? 'The sound is off: turn it on' : 'Turn the sound off';
  canvas.focus();
});

save.addEventListener('click', event => {
  if (!window.Module || !Module.calledRun) {
    event.preventDefault();
    return;
  }
  const text = Module.UTF8ToString(Module._slope_web_demo_text());
  if (save.href.startsWith('blob:')) URL.revokeObjectURL(save.href);
  save.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
});

// The ten best games kept in this browser, as the program keeps them, and for each whose
// replay plays back, a button to play it here and one to share it.
function show_table() {
  if (!window.Module || !Module.calledRun) return;
  document.getElementById('table').textContent =
      storage_faults.map(line => line + '\n').join('') +
      Module.UTF8ToString(Module._slope_web_scores_text());
  const runs = document.getElementById('best-runs');
  runs.textContent = '';
  const button = (line, what, rank, act) => {
    const made = document.createElement('button');
    made.type = 'button';
    made.textContent = what + ' ' + rank;
    made.dataset[what.toLowerCase()] = rank;
    made.addEventListener('click', act);
    line.appendChild(made);
  };
  fit_table();
  for (const rank of Module.UTF8ToString(Module._slope_web_replay_ranks()).split(' ')) {
    if (!rank) continue;
    const line = document.createElement('div');
    button(line, 'Replay', rank, () => { location.href = page_address + '?replay=' + rank; });
    button(line, 'Share', rank, () => share_run(Number(rank)));
    line.appendChild(race_button(rank));
    runs.appendChild(line);
  }
}
// The table in the width it has: its letters made smaller where its lines would not fit.
function fit_table() {
  const table = document.getElementById('table');
  table.style.fontSize = '';
  if (scores.hidden || table.scrollWidth <= table.clientWidth) return;
  const size = parseFloat(getComputedStyle(table).fontSize);
  table.style.fontSize = Math.floor(10 * size * table.clientWidth / table.scrollWidth) / 10 + 'px';
}
window.addEventListener('resize', fit_table);

function set_scores_shown(shown) {
  scores.hidden = !shown;
  show_scores.setAttribute('aria-expanded', String(shown));
  if (shown) show_table();
  lay_out();
}
show_scores.addEventListener('click', () => {
  set_scores_shown(scores.hidden);
  canvas.focus();
});

again.addEventListener('click', () => location.reload());

// The link of the session so far (or of the run played back), or of the `rank`th best game:
// {link}, or {fault} in a few words. The program puts the run in the link; the browser deflates
// it.
async function link_of_run(rank) {
  if (!window.Module || !Module.calledRun) return {fault: 'the game has not started'};
  const fault = () => ({fault: Module.UTF8ToString(Module._slope_web_fault())});
  const text = Module.UTF8ToString(Module._slope_web_run_to_share(rank));
  if (!text) return fault();
  let bytes;
  try {
    bytes = await Module.slope.deflate_raw(text);
  } catch (e) {
    return {fault: 'this browser cannot deflate a run (' + e + ')'};
  }
  const base = new TextEncoder().encode(page_address);
  const at = Module._slope_web_input(base.length + bytes.length);
  Module.HEAPU8.set(base, at);
  Module.HEAPU8.set(bytes, at + base.length);
  const link = Module.UTF8ToString(Module._slope_web_run_link(base.length));
  return link ? {link} : fault();
}

// "Share this run": the link copied to the clipboard, and shown to be copied by hand where the
// browser will not. The link, or "".
async function share_run(rank) {
  if (!window.Module || !Module.calledRun) return '';
  const says = (text, link) => {
    share_note.textContent = text;
    share_note.hidden = false;
    link_box.value = link;
    link_box.hidden = !link;
    return link;
  };
  const made = await link_of_run(rank);
  if (!made.link) return says('Not shared: ' + made.fault, '');
  const link = made.link;
  try {
    await navigator.clipboard.writeText(link);
    says('The link is copied (' + link.length + ' characters)', link);
    canvas.focus();
  } catch (e) {
    says('Copy the link from here', link);
    link_box.focus();
    link_box.select();
  }
  return link;
}
share.addEventListener('click', () => share_run(0));

// A playback's pace: held or let go, at 1x, 2x or 4x; P or the space bar holds it too.
let pace = {speed: 1, held: false};
function set_pace(speed, held) {
  if (!devices() || !devices().set_pace(speed, held)) return;
  pace = {speed: speed, held: held};
  hold.setAttribute('aria-pressed', String(held));
  for (const button of document.querySelectorAll('.speed')) {
    button.setAttribute('aria-pressed', String(Number(button.dataset.speed) === speed));
  }
}
hold.addEventListener('click', () => {
  set_pace(pace.speed, !pace.held);
  canvas.focus();
});
for (const button of document.querySelectorAll('.speed')) {
  button.addEventListener('click', () => {
    set_pace(Number(button.dataset.speed), pace.held);
    canvas.focus();
  });
}
document.getElementById('restart').addEventListener('click', () => location.reload());
document.getElementById('own-game').href = page_address;
function playback_offered() {
  document.body.classList.add('playback');
  document.getElementById('playback').hidden = false;
  document.getElementById('legend').textContent = legend_to_show();
}

// The options of the page's address, as the program's own options. ?keys= wins over the box,
// which the browser remembers.
const args = [];
const fps = query.get('fps');
if (fps !== null) args.push('--fps', fps);
const keys_note = document.getElementById('keys-note');
let keys = query.get('keys');
if (keys === null) {
  keys = stored('slope/keys');
  // The box stores one of the two; anything else was put there by another hand, and is dropped.
  if (keys !== null && keys !== 'exact' && keys !== 'easy') {
    forget('slope/keys');
    keys_note.textContent = "The stored choice of keys, '" + keys + "', was neither: it is dropped";
    keys_note.hidden = false;
    keys = null;
  }
}
if (keys !== null) args.push('--keys', keys);
easy.checked = keys === 'easy';
easy.addEventListener('change', () => {
  // Where the browser keeps nothing, the choice is kept for this visit only.
  store('slope/keys', easy.checked ? 'easy' : 'exact');
  // The keys a run steers with are part of its recording: the choice counts from the next
  // start, and no longer the address's.
  if (query.has('keys')) {
    query.delete('keys');
    const rest = query.toString();
    history.replaceState(null, '', location.pathname + (rest ? '?' + rest : ''));
  }
  keys_note.textContent = 'from the next start of the page';
  keys_note.hidden = false;
  canvas.focus();
});
const demo = query.get('demo');

// What the program printed: how the session went, and any warning, shown when it ends.
const said = [];
// A playback that came to its end says what replaying it gave, `replayed`.
function program_end(status, message, replayed) {
  let text = 'The game has ended';
  if (status !== 0) text += ' with status ' + status;
  if (message) text += ': ' + message;
  const watched = replayed !== undefined && replayed !== null;
  if (watched) text = 'Replayed here: score ' + replayed;
  if (watched && run_link !== null) offer_race(run_link);
  ended.textContent = text;
  ended.classList.toggle('replayed', watched);
  ended.hidden = false;
  again.hidden = document.body.classList.contains('playback');
  show_asking('nothing');
  const session = document.getElementById('session');
  const lines = said.filter(line => line !== 'slope: ' + message && line !== '*Break*');
  session.textContent = lines.join('\n');
  session.hidden = lines.length === 0;
  // A phone upright has the room under the game for the table.
  if (!session.hidden || document.body.classList.contains('upright')) set_scores_shown(true);
  lay_out();
  show_focus();
}

// Where the program keeps the best scores, in the browser's storage; what could not be read from
// it, said above the table.
const kScoresFolder = '/localStorage/slope';
let storage_faults = [];

window.Module = {
  canvas: picture,
  arguments: args,
  noExitRuntime: true,
  preRun: [() => {
    storage_faults = keep_folder(Module.FS, kScoresFolder);
    for (const line of storage_faults) Module.printErr('slope: ' + line);
  }],
  onBorder: colour => { stage.style.background = colour; },
  onDrawn: show_rows,
  onPresented: frame_presented,
  onToggleFullScreen: toggle_full_screen,
  onProgramEnd: end => program_end(end.status, end.message, end.replayed),
  onPlayback: playback_offered,
  onMargin: show_margin,
  onStickInUse: () => {
    document.body.classList.add('stick');
    show_news();
  },
  onTiltSensor: show_news,
  onRuntimeInitialized: lay_out,
  onAbort: what => program_end(1, String(what)),
  print: text => { said.push(text); console.log(text); },
  printErr: text => { said.push(text); console.warn(text); },
};
canvas.addEventListener('keydown', event => {
  if (document.body.classList.contains('playback') && [' ', 'p', 'P'].includes(event.key)) {
    event.preventDefault();
    set_pace(pace.speed, !pace.held);
    return;
  }
  if (devices()) devices().on_key_down(event);
});
choose_layout();

function start() {
  const script = document.createElement('script');
  script.src = 'slope.js';
  document.body.appendChild(script);
}

if (run_link !== null) {
  args.push('--playdemo', run_link);
  start();
} else if (demo === null) {
  // A best game kept in this browser, played again; a race, or today's slope.
  if (query.get('replay') !== null) args.push('--replay', query.get('replay'));
  args.push(...race_arguments(query));
  start();
} else if (!/^[A-Za-z0-9._-]+$/.test(demo) || demo.startsWith('.')) {
  program_end(2, "'" + demo + "' is not the name of a demo file in this folder");
} else {
  // A demo from the page's own folder, played as --playdemo plays it.
  fetch(demo).then(response => {
    if (!response.ok) throw new Error(demo + ': ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  }).then(data => {
    Module.preRun.push(() => Module.FS.writeFile('/' + demo, new Uint8Array(data)));
    args.push('--playdemo', '/' + demo);
    start();
  }).catch(error => program_end(2, error.message));
}

// A second visit plays from the browser's copy, with no network: the worker keeps the page.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('sw.js').catch(error => {
    console.warn('slope: the page will not play offline: ' + error);
  });
}

// For the page's other modules (board.js): the link of a run, as "Share this run" makes it.
window.slope_page = {link_of_run};

// For the page's tests: the screen as the game holds it, the recording, the tones played, how
// the program ended, the border colour, what stands beside the screen, a link shared and the
// pace of a playback. The program's functions are called straight, not through ccall: the game
// sleeps in ASYNCIFY while the page runs, and a ccall would wait for that sleep to end. The "Save
// recording" link reads the recording the same way.
window.slope_test = {
  screen_dump: () => Module.UTF8ToString(Module._slope_web_screen_dump()),
  demo_text: () => Module.UTF8ToString(Module._slope_web_demo_text()),
  tones: () => Module.slope.tone_log,
  voices_started: () => Module.slope.voices_started,
  ended: () => Module.slope && Module.slope.ended,
  border: () => Module.slope.border,
  margin: () => Module.slope.margin,
  asking: asked,
  share: rank => share_run(rank),
  pace: () => devices().pace,
};
