// SPDX-License-Identifier: MIT
// The browser side of the devices: the keys typed into the canvas or on the page's pads, the wait
// the game sleeps in, the canvas the text area is drawn on, the gamepad, the tilt and the tap that
// stand in for it, and the Web Audio clock the tones are put on. The game's code reaches these
// only through the EM_JS functions of web_machine.cpp, web_page.cpp and web_main.cpp, which do
// no more than carry the arguments across.
'use strict';

Module['slope'] = (function () {
  const devices = {
    keys: [],     // raw key presses, oldest first, until the game takes them
    wake: null,   // resolves the game's current wait, when it waits
    canvas: null,
    context: null,
    image: null,
    audio: null,  // the AudioContext, once a key or click has allowed sound
    muted: false,
    voices: [],   // oscillators scheduled and not yet ended
    voices_started: 0,
    waves: new Map(),  // a PeriodicWave for each divisor
    // The last screen presented and the tones scheduled, for the page's tests.
    screen: null,
    tone_log: [],
    frame_log: [],
    ended: null,  // how the program ended: {status, message, replayed}
    margin: null,  // what stands beside the screen: {hint, notice, legend, best, asking}
    stick_in_use: false,  // the game has read the stick: joystick play
    // The tilt across the screen, in degrees, the neutral it is measured from, and whether the
    // device reports one (null until it has said either way).
    tilt: {listening: false, angle: null, neutral: null, sensor: null},
    tap: {down: false, until_ms: 0},
    // The pace of a playback: the page's clock the game's waits are measured on runs `speed` times
    // as fast as performance.now() from `real_ms` on, where it read `at_ms`, and stands still
    // while held. Only a playback is offered it: a player's own game keeps the time it is played
    // in, and a playback takes every read from its demo, so that only its pictures follow.
    pace: {offered: false, speed: 1, held: false, real_ms: 0, at_ms: 0},
    repace: null,  // ends the game's current wait, for it to be measured at the new pace
    inflated: null,  // a run's bytes inflated, until the program takes them
  };

  devices.now_ms = function () {
    const pace = devices.pace;
    if (pace.held) return pace.at_ms;
    return pace.at_ms + (performance.now() - pace.real_ms) * pace.speed;
  };

  // How long a wait of `ms` on the page's clock takes in real time.
  devices.real_ms = function (ms) {
    const pace = devices.pace;
    return pace.held ? Infinity : ms / pace.speed;
  };

  // A playback held, or let go at `speed` (1, 2 or 4); false when the run is not one.
  devices.set_pace = function (speed, held) {
    const pace = devices.pace;
    if (!pace.offered) return false;
    pace.at_ms = devices.now_ms();
    pace.real_ms = performance.now();
    pace.speed = speed;
    pace.held = held;
    if (devices.repace) devices.repace();
    return true;
  };

  // The time of day in hundredths of a second since midnight, as the PC's clock counts it.
  devices.time_of_day_cs = function () {
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
           Math.floor(d.getMilliseconds() / 10);
  };

  // Sleeps for `ms` of the page's clock, or until a key comes when `wake_on_key`; a change of a
  // playback's pace ends the wait too, for it to be measured again.
  devices.wait = async function (ms, wake_on_key) {
    if (wake_on_key && devices.keys.length > 0) return;
    await new Promise(resolve => {
      // Timers count whole milliseconds: rounded up, so that a wait does not end just short of
      // its deadline and need a second one for the rest. A timer takes at most 2^31 - 1 ms (and
      // wraps beyond), so a longer wait, and one while a playback is held, is for a key alone.
      const delay_ms = Math.max(0, Math.ceil(devices.real_ms(ms)));
      const timer = delay_ms <= 0x7fffffff ? setTimeout(resolve, delay_ms) : null;
      const end = () => { clearTimeout(timer); resolve(); };
      devices.repace = end;
      if (wake_on_key) devices.wake = end;
    });
    devices.wake = null;
    devices.repace = null;
  };

  // The oldest key press the page holds, {key, modifiers}, or undefined.
  devices.take_key = function () {
    return devices.keys.shift();
  };

  devices.keys_waiting = function () {
    return devices.keys.length;
  };

  // Rows [first_y, first_y + rows) of the width x height picture, `pixels` (RGBA), put on the
  // page's canvas of the picture; only those rows are copied and only they are damaged, so a
  // blinking cursor redraws one cell row. The page is told, to show them.
  devices.draw_rows = function (pixels, width, height, first_y, rows) {
    if (!devices.canvas) {
      devices.canvas = Module['canvas'];
      devices.context = devices.canvas.getContext('2d', {alpha: false});
      devices.image = devices.context.createImageData(width, height);
    }
    devices.image.data.set(pixels, first_y * width * 4);
    devices.context.putImageData(devices.image, 0, 0, 0, first_y, width, rows);
    if (Module['onDrawn']) Module['onDrawn'](first_y, rows);
  };

  // The border's colour number and its colour as 0xRRGGBB.
  devices.set_border = function (border, rgb) {
    devices.border = border;
    const colour = '#' + (rgb | 0x1000000).toString(16).slice(1);
    if (Module['onBorder']) Module['onBorder'](colour);
  };

  // When each frame was shown, for the page's benchmark of the frame period; the page is told.
  devices.frame_presented = function () {
    const log = devices.frame_log;
    log.push(performance.now());
    if (log.length > 2048) log.shift();
    if (Module['onPresented']) Module['onPresented']();
  };

  devices.toggle_full_screen = function () {
    if (Module['onToggleFullScreen']) Module['onToggleFullScreen']();
  };

  // What stands beside the screen: {hint, notice, legend, best, asking}.
  devices.show_margin = function (margin) {
    devices.margin = margin;
    if (Module['onMargin']) Module['onMargin'](margin);
  };

  // How the program ended: its status, its message, and the score a playback gave (or null).
  devices.program_ended = function (status, message, replayed) {
    const ended = {status: status, message: message, replayed: replayed};
    devices.ended = ended;
    if (Module['onProgramEnd']) Module['onProgramEnd'](ended);
  };

  // The run plays a demo back: the page may hold it and play it faster.
  devices.offer_pace = function () {
    devices.pace.offered = true;
    if (Module['onPlayback']) Module['onPlayback']();
  };

  // The raw deflate stream of a link (demo_link.hpp) through the browser's own stream, given up
  // past `most` bytes: {bytes}, or {failure}. A stream that fails once all of it was written was
  // cut short; one that fails before, damaged.
  devices.inflate_raw = async function (bytes, most) {
    let stream;
    try {
      stream = new DecompressionStream('deflate-raw');
    } catch (e) {
      return {failure: 'unsupported'};
    }
    const writer = stream.writable.getWriter();
    let written = false;
    writer.write(bytes).then(() => {
      written = true;
      return writer.close();
    }).catch(() => {});
    const reader = stream.readable.getReader();
    const chunks = [];
    let size = 0;
    try {
      for (;;) {
        const {value, done} = await reader.read();
        if (done) break;
        size += value.length;
        if (size > most) {
          reader.cancel().catch(() => {});
          return {failure: 'too_big'};
        }
        chunks.push(value);
      }
    } catch (e) {
      return {failure: written ? 'cut_short' : 'damaged'};
    }
    const all = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      all.set(chunk, at);
      at += chunk.length;
    }
    return {bytes: all};
  };

  // A demo's text deflated for a link, by the browser's own stream.
  devices.deflate_raw = async function (text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  };

  devices.wake_up = function () {
    const wake = devices.wake;
    devices.wake = null;
    if (wake) wake();
  };

  // A key pressed while the canvas has focus. Game keys never reach the page.
  devices.on_key_down = function (event) {
    // The browser's own keys for reloading and its tools are left alone.
    if (event.key === 'F5' || event.key === 'F12' || event.metaKey) return;
    event.preventDefault();
    let modifiers = 0;
    if (event.ctrlKey) modifiers |= 1;
    if (event.altKey) modifiers |= 2;
    if (event.getModifierState && event.getModifierState('AltGraph')) modifiers |= 4;
    if (event.getModifierState && event.getModifierState('NumLock')) modifiers |= 8;
    if (event.location === 3) modifiers |= 16;  // on the numeric keypad
    devices.push_key(event.key, modifiers);
  };

  // A key by its KeyboardEvent name, from the keyboard or typed by a pad of the page: the one way
  // keys reach the game, so a recording made by touch plays back anywhere.
  devices.push_key = function (key, modifiers) {
    devices.keys.push({key: key, modifiers: modifiers});
    devices.start_audio();
    devices.wake_up();
  };

  // Each of `keys` (KeyboardEvent names, "N" or "Enter") in turn, as the keyboard types them.
  devices.type = function (keys) {
    for (const key of keys) devices.push_key(key, 0);
  };

  // About this far across from the neutral is the stick's full travel.
  const kFullTiltDeg = 30;

  // The tilt to the right across the screen as it is turned: the device's own left-right angle
  // upright, its front-back angle on its side.
  function tilt_across(event) {
    const turned = screen.orientation ? screen.orientation.angle : (window.orientation || 0);
    switch ((turned + 360) % 360) {
      case 90: return event.beta;
      case 180: return -event.gamma;
      case 270: return -event.beta;
      default: return event.gamma;
    }
  }

  devices.listen_to_tilt = function () {
    const tilt = devices.tilt;
    if (tilt.listening) return;
    tilt.listening = true;
    const found = sensor => {
      if (tilt.sensor === sensor) return;
      tilt.sensor = sensor;
      if (Module['onTiltSensor']) Module['onTiltSensor'](sensor);
    };
    if (!window.DeviceOrientationEvent) {
      found(false);
      return;
    }
    window.addEventListener('deviceorientation', event => {
      if (event.beta === null || event.gamma === null) {
        // The browser has the interface but no sensor to read.
        if (tilt.sensor === null) found(false);
        return;
      }
      found(true);
      tilt.angle = tilt_across(event);
      if (tilt.neutral === null) tilt.neutral = tilt.angle;
    });
  };

  // The neutral is the angle the device is held at now, when the player answers "Joystick"; the
  // first reading, when none came yet.
  devices.hold_tilt_here = function () {
    devices.listen_to_tilt();
    devices.tilt.neutral = devices.tilt.angle;
  };

  // The tilt as a stick's axis, -1 (left) to 1 (right); NaN without a reading.
  devices.tilt_axis = function () {
    const tilt = devices.tilt;
    if (tilt.angle === null || tilt.neutral === null) return NaN;
    const across = ((tilt.angle - tilt.neutral + 540) % 360) - 180;
    return Math.max(-1, Math.min(1, across / kFullTiltDeg));
  };

  // A tap on the game holds the button down for at least this long, so that the wait at game
  // over, which looks at the buttons once a clock tick (55 ms), sees it.
  const kTapHeldMs = 150;
  devices.tap_down = function () {
    devices.tap.down = true;
    devices.tap.until_ms = performance.now() + kTapHeldMs;
  };
  devices.tap_up = function () {
    devices.tap.down = false;
  };
  devices.tapped = function () {
    return devices.tap.down || performance.now() < devices.tap.until_ms;
  };

  // The first two pads' x and y axes (-1 to 1, NaN when absent) and their buttons 1 and 2 as
  // bits: {axes: [x0, y0, x1, y1], buttons}. Without a first pad, the tilt stands in for its x
  // axis and a tap on the game for its second button.
  devices.read_pads = function () {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const axes = [NaN, NaN, NaN, NaN];
    let buttons = devices.tapped() ? 1 << 2 : 0;
    for (let stick = 0; stick < 2; ++stick) {
      const pad = pads[stick];
      for (let axis = 0; axis < 2; ++axis) {
        axes[stick * 2 + axis] = pad && pad.axes.length > axis ? pad.axes[axis] : NaN;
      }
      if (!pad && stick === 0) axes[0] = devices.tilt_axis();
      if (!pad) continue;
      for (let button = 0; button < 2; ++button) {
        if (pad.buttons.length > button && pad.buttons[button].pressed) {
          buttons |= 1 << (button * 2 + stick);
        }
      }
    }
    return {axes: axes, buttons: buttons};
  };

  devices.use_stick = function () {
    devices.stick_in_use = true;
    devices.listen_to_tilt();
    if (Module['onStickInUse']) Module['onStickInUse']();
  };

  // Web Audio may only start after the player has done something.
  devices.start_audio = function () {
    if (devices.audio || devices.muted) return;
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    try {
      devices.audio = new AudioContext();
      // At rest until the first tone.
      devices.audio.suspend();
    } catch (e) {
      devices.audio = null;
    }
  };

  // The audio clock's time, or null without sound. The clock of a context put to rest stands
  // still; a tone put on it wakes it, and plays from when it runs again.
  // A context the browser will not start (no permission to play) gives way to the page's clock
  // after half a second, so the music still takes its time and the queue never stalls.
  devices.audio_clock_s = function () {
    const audio = devices.audio;
    if (!audio || devices.muted || audio.state === 'closed') return null;
    if (audio.state !== 'running' && devices.waking_since !== null &&
        performance.now() - devices.waking_since > 500) {
      return null;
    }
    return audio.currentTime;
  };

  devices.waking_since = null;
  devices.wake_audio = function () {
    const audio = devices.audio;
    if (audio.state !== 'suspended') return;
    if (devices.waking_since === null) devices.waking_since = performance.now();
    audio.resume().then(() => { devices.waking_since = null; }, () => {});
  };

  // A second after the last tone ends the audio device is put to rest, so that a silent page
  // costs nothing.
  devices.rest_timer = null;
  devices.rest_after = function (end_s) {
    if (devices.rest_timer !== null) clearTimeout(devices.rest_timer);
    const audio = devices.audio;
    const wait_ms = (end_s - audio.currentTime + 1) * 1000;
    devices.rest_timer = setTimeout(() => {
      devices.rest_timer = null;
      if (devices.voices.length === 0 && audio.state === 'running') audio.suspend();
    }, Math.max(0, wait_ms));
  };

  // The clock tones are put on: the audio clock while there is sound, else the page's clock.
  // Seconds; negative when on the page's clock.
  devices.tone_clock_s = function () {
    const time_s = devices.audio_clock_s();
    return time_s !== null ? time_s : -performance.now() / 1000;
  };

  devices.sample_rate_hz = function () {
    return devices.audio ? devices.audio.sampleRate : 48000;
  };

  // A tone of the speaker put on the audio clock at `start_s` for `length_s` at `level`; logged
  // for the page's tests however it is played. A tone on the page's clock (start_s < 0), one
  // beyond hearing or one without sound is not heard.
  devices.play_tone = function (frequency_hz, divisor, ticks, start_s, length_s, audible, level) {
    devices.tone_log.push({divisor: divisor, ticks: ticks, frequency_hz: frequency_hz,
                           start_s: start_s, length_s: length_s, audible: audible});
    if (devices.tone_log.length > 4096) devices.tone_log.shift();
    if (!audible || start_s < 0 || !devices.audio || devices.muted) return;
    const audio = devices.audio;
    devices.wake_audio();
    const oscillator = audio.createOscillator();
    oscillator.setPeriodicWave(devices.wave_for(frequency_hz));
    oscillator.frequency.value = frequency_hz;
    const gain = audio.createGain();
    // A millisecond's fade at each end, so starts and stops do not click.
    const ramp_s = Math.min(0.001, length_s / 2);
    gain.gain.setValueAtTime(0, start_s);
    gain.gain.linearRampToValueAtTime(level, start_s + ramp_s);
    gain.gain.setValueAtTime(level, start_s + length_s - ramp_s);
    gain.gain.linearRampToValueAtTime(0, start_s + length_s);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(start_s);
    oscillator.stop(start_s + length_s);
    devices.voices.push(oscillator);
    devices.voices_started++;
    oscillator.onended = () => {
      const at = devices.voices.indexOf(oscillator);
      if (at >= 0) devices.voices.splice(at, 1);
    };
    devices.rest_after(start_s + length_s);
  };

  devices.set_muted = function (muted) {
    devices.muted = muted;
    if (muted) {
      devices.stop_voices();
      if (devices.audio) devices.audio.suspend();
    } else {
      devices.start_audio();
      if (devices.audio) devices.audio.resume();
    }
  };

  devices.stop_voices = function () {
    for (const voice of devices.voices) {
      try {
        voice.stop();
      } catch (e) {
        // it had not started, or has ended
      }
    }
    devices.voices = [];
  };

  // The square wave of the speaker as its odd harmonics below half the sample rate, so that it is
  // band-limited as the desktop's synthesiser makes it.
  devices.wave_for = function (frequency_hz) {
    const key = Math.round(frequency_hz * 1000);
    let wave = devices.waves.get(key);
    if (wave) return wave;
    const nyquist_hz = devices.audio.sampleRate / 2;
    const harmonics = Math.max(2, Math.floor(nyquist_hz / frequency_hz) + 1);
    const real = new Float32Array(harmonics);
    const imag = new Float32Array(harmonics);
    for (let n = 1; n < harmonics; n += 2) imag[n] = 4 / (Math.PI * n);
    wave = devices.audio.createPeriodicWave(real, imag, {disableNormalization: true});
    devices.waves.set(key, wave);
    return wave;
  };

  return devices;
})();
