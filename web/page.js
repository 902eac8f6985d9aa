// The page around the game: the canvas and its frames at 70 Hz, the keys,
// the clock, the speaker's worklet, full screen. gourdfray.js (the game,
// built with library.js) calls into `page` for everything it waits on.
'use strict';

(function () {
  const framesPerSecond = 70;
  const latencyMs = 30;  // the speaker renders this far behind the game
  const params = new URLSearchParams(location.search);

  const canvas = document.getElementById('screen');
  const context2d = canvas.getContext('2d', { alpha: false });
  const status = document.getElementById('status');
  const pageStartMs = performance.now();

  // What the page shows of itself, for whoever looks (the tests do).
  const shown = {
    ready: false,     // the game runs and waits for the first click or key
    started: false,   // the clock and the sound run
    waitKind: -1,     // 0 key, 1 line, 2 end: what the game last waited for
    idle: false,      // the game waits for a key and none is typed ahead
    ended: false,
    endStatus: null,
    frames: 0,        // pictures drawn
    phases: null,     // [blinkOn, cursorOn] of the last picture drawn
    current: false,   // nothing changed since the last picture was drawn
    firstPictureMs: null,  // when the first picture was drawn, from navigation
    scrolls: 0,       // scrolls of the banner, each shown as a frame
    keys: 0,          // keys given to the game
    level: 40,        // the speaker's level, 0 to 100 (0 when muted)
  };

  // Tasks on the page's own queue, without the clamping nested timers get.
  const soonQueue = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { const f = soonQueue.shift(); if (f) f(); };
  const soon = (f) => { soonQueue.push(f); channel.port2.postMessage(0); };

  // The game's clock starts with the first click or key, with the sound:
  // until then it stands at 0 and the title melody waits.
  let clockStartMs = null;
  const startWaiters = [];
  const nowMs = () => (clockStartMs === null ? 0 : performance.now() - clockStartMs);

  // The game's sleep, to be cut short by Break.
  let sleeper = null;

  function sleepUntil(ms, wakeUp) {
    if (clockStartMs === null) { startWaiters.push(() => sleepUntil(ms, wakeUp)); return; }
    let done = false;
    const finish = () => { if (!done) { done = true; sleeper = null; wakeUp(); } };
    sleeper = () => soon(finish);
    const check = () => {
      if (done) return;
      const left = ms - nowMs();
      if (left <= 0) finish();
      // A timer for the bulk of it, the last two milliseconds on the queue:
      // timers are often a millisecond late, and a tone may be 5 ms long.
      else if (left > 3) setTimeout(() => soon(check), left - 2);
      else soon(check);
    };
    check();
  }

  // The frames of the 70 Hz text mode, counted on the clock.
  const frameNow = () => Math.floor((performance.now() - pageStartMs) * framesPerSecond / 1000);

  let dirty = true;
  let nextPhaseChange = 0;  // the frame in which blinking or the cursor next changes
  const changed = () => { dirty = true; shown.current = false; wantFrame(); };
  let scrollWaiter = null;
  let lastScrollShownMs = -Infinity;
  let keyWaiter = null;
  const keyTextBytes = 64;
  let keyText = 0;  // a buffer in the game's memory for each key's text

  let imageData = null;
  function draw() {
    const frame = frameNow();
    if (!dirty && frame < nextPhaseChange) return;
    const drawn = Module._gourdfray_draw(frame);
    nextPhaseChange = Module._gourdfray_next_phase_change(frame);
    dirty = false;
    shown.phases = [(drawn & 2) !== 0, (drawn & 1) !== 0];
    shown.current = true;
    const rows = drawn >> 2;
    if (!rows) return;
    // The view is made again only if the game's memory has grown.
    if (!imageData || imageData.data.buffer !== Module.HEAPU8.buffer) {
      const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, Module._gourdfray_canvas_pixels(), 720 * 400 * 4);
      imageData = new ImageData(pixels, 720, 400);
    }
    const first = Math.floor(rows / 32), last = rows % 32;
    context2d.putImageData(imageData, 0, 0, 0, (first - 1) * 16, 720, (last - first + 1) * 16);
    shown.frames++;
    if (shown.firstPictureMs === null) shown.firstPictureMs = performance.now();
  }

  // Frames are asked for while anything changes; otherwise only at the next
  // change of phase, so that a tab at a prompt does little.
  let framePending = false;
  let frameTimer = null;
  function wantFrame() {
    if (framePending || shown.ended && !dirty) return;
    framePending = true;
    clearTimeout(frameTimer);
    requestAnimationFrame(onFrame);
  }

  function onFrame(timeMs) {
    framePending = false;
    draw();
    // Each scroll of the banner is a frame of its own, never more than 70 a
    // second however fast the display refreshes.
    if (scrollWaiter && timeMs - lastScrollShownMs >= 1000 / framesPerSecond - 1) {
      lastScrollShownMs = timeMs;
      shown.scrolls++;
      const wakeUp = scrollWaiter;
      scrollWaiter = null;
      soon(wakeUp);
    }
    if (scrollWaiter || dirty) { wantFrame(); return; }
    if (shown.ended) return;
    const ms = pageStartMs + nextPhaseChange * 1000 / framesPerSecond - performance.now();
    frameTimer = setTimeout(wantFrame, Math.max(0, ms - 8));
  }

  // --- Sound -----------------------------------------------------------
  let audio = null;  // { context, node } once the worklet is there
  let soundLevel = 40;
  let unsent = [];   // records from before the clock started
  const audioReady = (async () => {
    try {
      const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      await context.audioWorklet.addModule('speaker-worklet.js');
      const wasm = await (await fetch('speaker.wasm')).arrayBuffer();
      const node = new AudioWorkletNode(context, 'gourdfray-speaker', {
        numberOfInputs: 0, outputChannelCount: [1],
        processorOptions: { wasm, level: soundLevel, latencyMs },
      });
      node.connect(context.destination);
      audio = { context, node };
      window.gourdfray.audio = audio;
    } catch (e) {
      console.warn('gourdfray: no sound:', e);
    }
  })();

  function send(message) {
    if (clockStartMs === null) unsent.push(message);
    else if (audio) audio.node.port.postMessage([message]);
  }

  // The first click or key: sound may start now. The clock starts once the
  // audio runs, so that the title melody is heard from its first note.
  let starting = false;
  async function start() {
    if (starting) return;
    starting = true;
    status.textContent = '';
    await audioReady;
    if (audio) { try { await audio.context.resume(); } catch (e) { /* silent */ } }
    clockStartMs = performance.now();
    if (audio) audio.node.port.postMessage(unsent);
    unsent = [];
    shown.started = true;
    for (const f of startWaiters.splice(0)) f();
  }

  // --- Keys ------------------------------------------------------------
  // In full screen the keyboard is the game's where the browser allows it
  // (Esc, Ctrl+W and the like; holding Esc still leaves full screen).
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.documentElement.requestFullscreen()
        .then(() => navigator.keyboard?.lock?.())
        .catch(() => {});
    }
    canvas.focus();
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) navigator.keyboard?.unlock?.();
  });

  canvas.addEventListener('keydown', (event) => {
    if (event.key === 'F11') { event.preventDefault(); toggleFullScreen(); return; }
    if (!shown.ready || shown.ended) return;
    if (!starting) {
      // The key that lets the sound start is not typed; the keys after it
      // are, even before the sound is running.
      if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) {
        event.preventDefault();
        start();
      }
      return;
    }
    // Not through ccall: with the game asleep it would wait for the game.
    Module.stringToUTF8(event.key, keyText, keyTextBytes);
    const use = Module._gourdfray_key_down(keyText, event.ctrlKey, event.altKey,
                                           event.shiftKey, event.metaKey);
    if (use === 0) return;
    event.preventDefault();
    if (use === 2) { toggleFullScreen(); return; }
    if (use === 4) return;  // the keyboard's own, or no room for it
    shown.keys++;
    shown.idle = false;
    if (keyWaiter) { const wakeUp = keyWaiter; keyWaiter = null; soon(wakeUp); }
    if (use === 3 && sleeper) sleeper();  // Break: the game stops at once
  });
  // A click anywhere on the page gives the picture the keys again.
  document.addEventListener('mousedown', (event) => {
    if (event.target.id === 'full') return;
    event.preventDefault();
    canvas.focus();
    if (shown.ready) start();
  });
  document.getElementById('full').addEventListener('click', toggleFullScreen);

  // --- The game's side (library.js) ------------------------------------
  const page = {
    waitKey(wakeUp) { changed(); shown.idle = true; keyWaiter = wakeUp; },
    nowMs,
    sleepUntil(ms, wakeUp) { changed(); sleepUntil(ms, wakeUp); },
    timeOfDay() {
      const d = new Date();
      return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
        Math.floor(d.getMilliseconds() / 10);
    },
    waiting(kind) { changed(); shown.waitKind = kind; },
    beforeScroll(wakeUp) { changed(); scrollWaiter = wakeUp; },
    play(kind, frequencyHz, lengthCounts, start, now) {
      send({ type: 'play', kind, frequencyHz, lengthCounts, start, now });
    },
    silence(at, now) { send({ type: 'silence', at, now }); },
    // The speaker's level (0 to 100) after a sound key, and the tab's title.
    soundSetting(level, title) {
      document.title = title;
      shown.level = level;
      soundLevel = level;
      if (audio) audio.node.port.postMessage([{ type: 'level', level }]);
    },
    // The console's bell (a key refused at a prompt): a short beep of its
    // own, beside the game's schedule.
    bell() {
      if (!audio || !shown.started || audio.context.state !== 'running') return;
      const { context } = audio;
      const beep = new OscillatorNode(context, { type: 'square', frequency: 800 });
      const gain = new GainNode(context, { gain: 0.15 });
      beep.connect(gain).connect(context.destination);
      beep.start();
      beep.stop(context.currentTime + 0.1);
    },
    ended(endStatus, message) {
      changed();
      shown.ended = true;
      shown.endStatus = endStatus;
      status.textContent = endStatus === 0
        ? 'The game has ended. Reload the page to play again.'
        : 'The game stopped on a fault of its own' + (message ? ': ' + message : '') + '.';
      if (audio) audio.context.close();
    },
  };

  window.gourdfray = { shown, audio: null };

  window.Module = {
    page,
    canvas,
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    async onRuntimeInitialized() {
      try {
        const font = new Uint8Array(await (await fetch('vga-font.psf')).arrayBuffer());
        const pointer = Module._malloc(font.length);
        Module.HEAPU8.set(font, pointer);
        const ok = Module._gourdfray_set_font(pointer, font.length);
        Module._free(pointer);
        if (!ok) throw new Error('vga-font.psf is not a font the screen can use');
      } catch (e) {
        status.textContent = 'The VGA font could not be loaded: ' + e.message;
        return;
      }
      keyText = Module._malloc(keyTextBytes);
      Module._gourdfray_set_fast_banner(params.has('fast-banner') ? 1 : 0);
      shown.ready = true;
      status.textContent = 'Click or press a key to start: the sound needs it.';
      canvas.focus();
      wantFrame();
      Module.callMain([]);
    },
  };
})();
