// SPDX-License-Identifier: MIT
// The browser side of the devices: the keys typed into the canvas, the wait the game sleeps in,
// the canvas the text area is drawn on, the gamepad, and the Web Audio clock the tones are put on.
// The game's code reaches these only through the EM_JS functions of web_machine.cpp.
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
    ended: null,  // how the program ended: {status, message}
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
    devices.keys.push({key: event.key, code: event.code, modifiers: modifiers});
    devices.start_audio();
    devices.wake_up();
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
