// SPDX-License-Identifier: MIT
// The pads a touch screen plays with, and touches on the game itself. Every pad types the keys a
// keyboard would, through the devices' one way in, so that a recording made by touch plays back
// anywhere.

const canvas = document.getElementById('screen');
const scores = document.getElementById('scores');

function devices() {
  return window.Module && Module.slope;
}

// Types each of `keys` (KeyboardEvent names) while the program runs.
export function type(keys) {
  if (devices() && !devices().ended) devices().type(keys);
}

// What the program waits for, as it last said: the pads follow it. A set of pads that comes up
// under a finger still steering (the skier hit a tree a moment ago) or still on Pause takes no
// press for a moment, dimmed meanwhile: a tap meant for the pad that stood there must not quit
// the game. One that comes up with no finger near (the question, as the page loads) takes the
// first touch, and the steering pads take one at once. A set is "ready" once it takes presses.
const kPadsSettleMs = 600;
let asking = 'nothing';
let settle_timer = 0;
// The fingers on the page, and when one last came down or lifted.
const fingers = new Set();
let last_touch_ms = -Infinity;

export function asked() {
  return asking;
}

export function show_asking(now) {
  if (now === asking) return;
  asking = now;
  document.getElementById('pads').dataset.asking = asking;
  clearTimeout(settle_timer);
  const settle = asking !== 'play' &&
      (fingers.size > 0 || performance.now() - last_touch_ms < kPadsSettleMs);
  for (const set of document.querySelectorAll('.pads')) {
    const current = set.dataset.asking === asking;
    set.classList.toggle('current', current);
    set.classList.toggle('ready', current && !settle);
    if (current && settle) {
      settle_timer = setTimeout(() => set.classList.add('ready'), kPadsSettleMs);
    }
  }
}

// "Joystick": where the browser asks the player before it tells the motion (Safari), the pad
// asks; the tilt's neutral is the angle the device is held at as the answer is given.
function choose_joystick() {
  const answer = () => {
    if (!devices()) return;
    devices().hold_tilt_here();
    type(['Y', 'Enter']);
  };
  const Orientation = window.DeviceOrientationEvent;
  if (Orientation && typeof Orientation.requestPermission === 'function') {
    Orientation.requestPermission().then(answer, answer);
  } else {
    answer();
  }
}

export function start_pads() {
  // Seen before any pad or the game sees them.
  document.addEventListener('pointerdown', event => {
    fingers.add(event.pointerId);
    last_touch_ms = performance.now();
  }, true);
  for (const end of ['pointerup', 'pointercancel']) {
    document.addEventListener(end, event => {
      fingers.delete(event.pointerId);
      last_touch_ms = performance.now();
    }, true);
  }
  // A touch on the game: in keyboard play its left, middle or right third steers as F, G and H
  // do; once the game reads the stick it is the stick's button. A mouse click only gives the game
  // the keys.
  canvas.addEventListener('pointerdown', event => {
    canvas.focus();
    if (devices()) devices().start_audio();
    if (event.pointerType === 'mouse' && !document.body.classList.contains('touch')) return;
    if (!devices()) return;
    if (devices().stick_in_use) {
      devices().tap_down();
    } else if (asking === 'play') {
      const box = canvas.getBoundingClientRect();
      const third = Math.floor(3 * (event.clientX - box.left) / box.width);
      type(['FGH'[Math.max(0, Math.min(2, third))]]);
    }
  });
  for (const end of ['pointerup', 'pointercancel']) {
    canvas.addEventListener(end, () => { if (devices()) devices().tap_up(); });
  }
  document.addEventListener('contextmenu', event => {
    if (!scores.contains(event.target)) event.preventDefault();
  });

  // Each pad types its keys: the steering pads as the finger comes down, the others as it lifts
  // over the pad it came down on, so that a slide off a pad, or onto one, types nothing. A
  // browser hands a touch's later events to the element it began on, wherever the finger goes:
  // a pad lets go of it, for the pad it leaves to see it go and the one it lifts over to be told.
  for (const pad of document.querySelectorAll('.pad')) {
    const press = () => {
      if (pad.id === 'joystick') {
        choose_joystick();
      } else {
        type(pad.dataset.keys.split(' '));
      }
    };
    pad.addEventListener('pointerdown', event => {
      event.preventDefault();
      if (pad.hasPointerCapture(event.pointerId)) pad.releasePointerCapture(event.pointerId);
      if (!pad.closest('.pads').classList.contains('ready')) return;
      pad.classList.add('down');
      if (pad.dataset.at === 'down') press();
    });
    pad.addEventListener('pointerup', event => {
      event.preventDefault();
      const was_down = pad.classList.contains('down');
      pad.classList.remove('down');
      if (was_down && pad.dataset.at !== 'down') press();
    });
    for (const leave of ['pointercancel', 'pointerleave']) {
      pad.addEventListener(leave, () => pad.classList.remove('down'));
    }
  }
}
