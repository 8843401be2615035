// SPDX-License-Identifier: MIT
// The page laid out for the screen it is on: the text area placed in the stage as the window
// places it, the pads on a touch screen, full screen, and the note that asks for a click while
// the game has not the keys.

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const note = document.getElementById('note');
const ended = document.getElementById('ended');

// The pads show on a touch screen, or when ?pads=yes asks for them (?pads=no: never).
const pads_asked = new URLSearchParams(location.search).get('pads');
const coarse = window.matchMedia('(pointer: coarse)');

export function choose_layout() {
  const touch = pads_asked === 'yes' || (pads_asked !== 'no' && coarse.matches);
  document.body.classList.toggle('touch', touch);
  lay_out();
}

// The text area placed in the page as the window places it (the largest whole multiple of
// 720 x 540 that fits, else the largest 4:3 area; in full screen, the largest 4:3 area); the
// border colour fills the rest. Hidden until the program is there to say where.
export function lay_out() {
  if (!window.Module || !Module.calledRun) return;
  const fill = document.fullscreenElement ? 1 : 0;
  const at = Module._slope_web_text_area(stage.clientWidth, stage.clientHeight, fill) >> 2;
  const [x, y, w, h] = Module.HEAP32.subarray(at, at + 4);
  canvas.style.left = x + 'px';
  canvas.style.top = y + 'px';
  canvas.style.width = w + 'px';
  canvas.style.height = h + 'px';
  if (canvas.style.visibility !== 'visible') {
    // A hidden canvas cannot take the focus: it is given once it shows.
    canvas.style.visibility = 'visible';
    canvas.focus();
    show_focus();
  }
}

export function show_focus() {
  note.hidden = document.activeElement === canvas || !ended.hidden;
}

export function toggle_full_screen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
  canvas.focus();
}

export function start_layout() {
  new ResizeObserver(lay_out).observe(stage);
  canvas.addEventListener('focus', show_focus);
  canvas.addEventListener('blur', show_focus);
  document.getElementById('full').addEventListener('click', toggle_full_screen);
  document.addEventListener('fullscreenchange', lay_out);
  coarse.addEventListener('change', choose_layout);
}
