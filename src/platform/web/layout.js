// SPDX-License-Identifier: MIT
// The page laid out for the screen it is on. The game draws its 720 x 400 text area on a canvas
// of its own, the picture, which is never shown; the page shows it on another, the view, as large
// as the window allows at 4:3, as a PC's display shows the text area: scaled up by whole
// multiples pixel for pixel, and the rest of the way by the browser's smooth filter, so that only
// the pixels at a text pixel's edge mix, as the window's own scaler mixes them. On a window wider
// than 4:3 with room to spare, the rest of the page stands beside the game, else under it; on a
// touch screen the pads stand there too. A phone held upright shows, in play, the slope's columns
// alone, as large as the room left allows, and what the panel says above them. Also the note that
// asks for a click while the game has not the keys, and full screen.
import {asked} from './pads.js';

const stage = document.getElementById('stage');
const view = document.getElementById('screen');
const note = document.getElementById('note');
const ended = document.getElementById('ended');
const scores = document.getElementById('scores');

const kTextWidth = 720;
const kTextHeight = 400;
// The narrowest the rest of the page stands beside the game; while the table of scores shows
// there, room for it, the game made smaller.
const kBesideMinPx = 200;
const kBesideWithScoresPx = 360;
// Under the game on a touch screen, the least room the pads and the lines below them take.
const kUnderTouchPx = 200;
// A touch screen held upright narrower than this is a phone's.
const kPhoneWidthPx = 600;
// The slope's columns, 1 to 30 with the panel's border, 9 pixels each; shown with their pixels
// between square and as tall as a PC's display makes them (1.35 times as tall as wide).
const kSlope = {x: 0, y: 0, width: 30 * 9, height: kTextHeight};
const kTallestPixel = 1.35;

// The game's picture, which devices.js draws on.
export const picture = document.createElement('canvas');
picture.width = kTextWidth;
picture.height = kTextHeight;

// The pads show on a touch screen, or when ?pads=yes asks for them (?pads=no: never).
const pads_asked = new URLSearchParams(location.search).get('pads');
const coarse = window.matchMedia('(pointer: coarse)');

export function choose_layout() {
  const touch = pads_asked === 'yes' || (pads_asked !== 'no' && coarse.matches);
  document.body.classList.toggle('touch', touch);
  lay_out();
}

// The part of the picture the view shows, and the whole multiples it is scaled up by on the
// view's own pixels.
let shown = {x: 0, y: 0, width: kTextWidth, height: kTextHeight, across: 1, down: 1};

// Copies picture rows [first_y, first_y + rows) to the view, as the program draws them.
export function show_rows(first_y, rows) {
  const top = Math.max(first_y, shown.y);
  const bottom = Math.min(first_y + rows, shown.y + shown.height);
  if (bottom <= top) return;
  const context = view.getContext('2d', {alpha: false});
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, shown.x, top, shown.width, bottom - top, 0,
                    (top - shown.y) * shown.down, shown.width * shown.across,
                    (bottom - top) * shown.down);
}

// Puts the view at `box` of the stage (CSS pixels), showing `part` of the picture.
function place_view(box, part) {
  view.style.left = box.x + 'px';
  view.style.top = box.y + 'px';
  view.style.width = box.width + 'px';
  view.style.height = box.height + 'px';
  const ratio = window.devicePixelRatio || 1;
  const across = Math.max(1, Math.floor(box.width * ratio / part.width));
  const down = Math.max(1, Math.floor(box.height * ratio / part.height));
  const next = Object.assign({}, part, {across: across, down: down});
  if (JSON.stringify(next) === JSON.stringify(shown) && view.width === part.width * across) {
    return;
  }
  shown = next;
  // A canvas given a size is cleared: all of it is shown again.
  view.width = part.width * across;
  view.height = part.height * down;
  show_rows(0, kTextHeight);
}

// Where the page's parts go for the window's size, and the view in the stage. Hidden until the
// program is there to say where the text area goes.
export function lay_out() {
  const body = document.body;
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const upright = body.classList.contains('touch') && height > width && width < kPhoneWidthPx;
  const slope_view = upright && (asked() === 'play' || asked() === 'game_over');
  const beside = !upright && width - height * 4 / 3 >= kBesideMinPx;
  const beside_px = scores.hidden ? kBesideMinPx : kBesideWithScoresPx;
  body.classList.toggle('upright', upright);
  body.classList.toggle('slope-view', slope_view);
  body.classList.toggle('beside', beside);
  body.style.setProperty('--game-width',
                         Math.min(Math.ceil(height * 4 / 3), width - beside_px) + 'px');
  body.style.setProperty('--game-height', Math.floor(Math.min(width * 3 / 4,
                                                              height - kUnderTouchPx)) + 'px');
  if (!window.Module || !Module.calledRun) return;
  if (slope_view) {
    // As wide as the stage, unless that makes the pixels taller than a PC's display does.
    const room_w = stage.clientWidth;
    const room_h = stage.clientHeight;
    const w = Math.min(room_w, Math.floor(room_h * kSlope.width / kSlope.height));
    const h = Math.min(room_h, Math.floor(w * kSlope.height * kTallestPixel / kSlope.width));
    place_view({x: Math.floor((room_w - w) / 2), y: Math.floor((room_h - h) / 2), width: w,
                height: h}, kSlope);
  } else {
    const at = Module._slope_web_text_area(stage.clientWidth, stage.clientHeight) >> 2;
    const [x, y, w, h] = Module.HEAP32.subarray(at, at + 4);
    place_view({x: x, y: y, width: w, height: h},
               {x: 0, y: 0, width: kTextWidth, height: kTextHeight});
  }
  if (view.style.visibility !== 'visible') {
    // A hidden canvas cannot take the focus: it is given once it shows.
    view.style.visibility = 'visible';
    view.focus();
    show_focus();
  }
}

export function show_focus() {
  note.hidden = document.activeElement === view || !ended.hidden;
}

export function toggle_full_screen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (document.documentElement.requestFullscreen) {
    document.documentElement.requestFullscreen().catch(() => {});
  }
  view.focus();
}

export function start_layout() {
  new ResizeObserver(lay_out).observe(stage);
  // The window's own size, and its pixels' (a zoom).
  window.addEventListener('resize', lay_out);
  view.addEventListener('focus', show_focus);
  view.addEventListener('blur', show_focus);
  document.getElementById('full').addEventListener('click', toggle_full_screen);
  document.addEventListener('fullscreenchange', lay_out);
  coarse.addEventListener('change', choose_layout);
}
