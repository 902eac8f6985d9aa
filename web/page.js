// The page around the game: the picture (drawn only when something on it
// changes), the keys from a keyboard, a tap or a phone's own keyboard, the
// clock, the speaker's worklet, the buttons, the lines a screen reader
// speaks, and playing again. gourdfray.js (the game, built with library.js)
// calls into `page` for everything it waits on.
'use strict';

(function () {
  // A single-file copy carries its files in window.gourdfrayFiles; the
  // folder's own index.html cannot fetch them from a file:// address.
  const inline = window.gourdfrayFiles ?? null;
  if (location.protocol === 'file:' && !inline) {
    location.replace('gourdfray.html' + location.search + location.hash);
    return;
  }

  const framesPerSecond = 70;
  const latencyMs = 30;  // the speaker renders this far behind the game
  const ticksPerMs = 1193180 / 1000;
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);

  const canvas = $('screen');
  // Desynchronized: a change goes to the screen without a trip through the
  // page's compositing, which at a blinking cursor halves the tab's CPU.
  const screenContext = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const status = $('status');
  const note = $('note');
  const answer = $('answer');
  const help = $('help-text');
  const spoken = $('spoken');

  // The page's clock: it stands while the tab is hidden, as the game's does
  // on the desktop while it is suspended (Ctrl+Z), so that nothing the game
  // was doing is skipped when it is shown again.
  let hiddenSinceMs = null;
  let hiddenForMs = 0;
  const clockNow = () => (hiddenSinceMs ?? performance.now()) - hiddenForMs;
  let whenShown = [];  // what waits for the tab to be shown again
  const pageStartMs = clockNow();

  // The 720 x 400 picture as the game draws it, and the whole multiple of it
  // that the sharp scaling smooths onto the canvas.
  const picture = document.createElement('canvas');
  picture.width = 720;
  picture.height = 400;
  const pictureContext = picture.getContext('2d', { alpha: false });
  const whole = document.createElement('canvas');
  const wholeContext = whole.getContext('2d', { alpha: false });

  // What the page shows of itself, for whoever looks (the tests do).
  const shown = {
    ready: false,     // the game runs and waits for the first tap, click or key
    started: false,   // the clock and the sound run
    waitKind: -1,     // 0 key, 1 line, 2 end: what the game last waited for
    idle: false,      // the game waits for a key and none is typed ahead
    ended: false,
    endStatus: null,
    runs: 0,          // games started, the first included
    inFight: false,   // a reload would lose a fight
    frames: 0,        // pictures drawn
    phases: null,     // [blinkOn, cursorOn] of the last picture drawn
    current: false,   // nothing changed since the last picture was drawn
    firstPictureMs: null,  // when the first picture was drawn, from navigation
    scrolls: 0,       // scrolls of the banner, each given a frame of the 70 Hz clock
    hidden: false,    // the tab is hidden: the game and its sound stand still
    keys: 0,          // keys given to the game
    level: 40,        // the speaker's level, 0 to 100 (0 when muted)
    sound: 'starting',  // 'on', 'resting' (suspended while nothing sounds) or 'off'
    spoken: [],       // every line given to the screen reader
    layout: null,     // [x, y, w, h, wholeWidth, wholeHeight] on the canvas
  };
  window.gourdfray = { shown, audio: null, picture, clockMs: () => nowMs() };

  // --- The page's files, fetched or carried inline ------------------------
  function base64Bytes(text) {
    const s = atob(text);
    const bytes = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    return bytes;
  }
  async function fileBytes(name) {
    if (inline) return base64Bytes(inline[name]);
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }
  // The game, compiled once; each game played is a fresh instance of it.
  const gameCode = (async () => {
    if (!inline && WebAssembly.compileStreaming) {
      try { return await WebAssembly.compileStreaming(fetch('gourdfray.wasm')); } catch { /* the type, below */ }
    }
    return WebAssembly.compile(await fileBytes('gourdfray.wasm'));
  })();
  const fontBytes = fileBytes('vga-font.psf');

  // Tasks on the page's own queue, without the clamping nested timers get.
  const soonQueue = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { const f = soonQueue.shift(); if (f) f(); };
  const soon = (f) => { soonQueue.push(f); channel.port2.postMessage(0); };
  // A task after `ms`, in which the game may go on at once: one task per
  // wait where the scheduler can delay a task (its delays are not clamped as
  // timers set five deep are); else a timer and then a task of the queue.
  const later = window.scheduler?.postTask
    ? (f, ms) => { scheduler.postTask(() => f(true), { delay: ms }); }
    : (f, ms) => { setTimeout(() => soon(() => f(true)), ms); };

  // --- The game being played ---------------------------------------------
  // Each game has its own instance, clock and waits; `run` is the current one.
  let run = null;

  // The game's clock starts with the first tap, click or key, with the
  // sound: until then it stands at 0 and the title melody waits.
  let clockStartMs = null;
  let startWaiters = [];
  const nowMs = () => (clockStartMs === null ? 0 : clockNow() - clockStartMs);

  function sleepUntil(r, ms, wakeUp) {
    if (clockStartMs === null) { startWaiters.push(() => sleepUntil(r, ms, wakeUp)); return; }
    let done = false;
    // The game goes on from a task of its own (`inTask`), never from the
    // game's own call or a timer: a timer set from a timer's own task, five
    // deep, waits 4 ms at least.
    const finish = (inTask) => {
      if (done) return;
      done = true;
      r.sleeper = null;
      if (inTask) wakeUp(); else soon(wakeUp);
    };
    r.sleeper = () => soon(finish);  // Break cuts the sleep short
    const check = (inTask) => {
      if (done) return;
      if (hiddenSinceMs !== null) { whenShown.push(check); return; }
      const left = ms - nowMs();
      if (left <= 0) finish(inTask);
      // A wake-up at the whole millisecond at or after the moment (timers
      // count whole milliseconds, and one cut short would leave the rest to
      // be spun away): a release may come up to a count (1.7 ms) late before
      // the speaker runs dry, and timers are rarely a millisecond late.
      else later(check, Math.ceil(left));
    };
    check();
  }

  // --- The picture ---------------------------------------------------------
  // The frames of the 70 Hz text mode, counted on the clock.
  const frameNow = () => Math.floor((clockNow() - pageStartMs) * framesPerSecond / 1000);
  const frameStartMs = (frame) => pageStartMs + frame * 1000 / framesPerSecond;

  let dirty = true;
  let phaseTimer = null;
  let imageData = null;

  // The picture lines [first, last) onto the canvas: copied to the whole
  // multiple pixel for pixel, then smoothed the rest of the way, so that
  // every stroke of the font is as wide as every other.
  function present(first, last) {
    const l = shown.layout;
    if (!l) return;
    const [x, y, w, h, ww, wh] = l;
    const k = wh / 400;
    // A whole multiple of one is the picture itself: no copy to make.
    const source = ww === 720 && wh === 400 ? picture : whole;
    if (source === whole) {
      wholeContext.imageSmoothingEnabled = false;
      wholeContext.drawImage(picture, 0, first, 720, last - first, 0, first * k, ww, (last - first) * k);
    }
    // The canvas rows those lines reach, and one more each side for the blend.
    const top = Math.max(y, Math.floor(y + first * h / 400) - 1);
    const bottom = Math.min(y + h, Math.ceil(y + last * h / 400) + 1);
    screenContext.save();
    screenContext.beginPath();
    screenContext.rect(x, top, w, bottom - top);
    screenContext.clip();
    screenContext.imageSmoothingEnabled = true;
    screenContext.imageSmoothingQuality = 'low';  // bilinear
    // Only the band of the whole multiple that those rows blend, with a
    // line to spare each side (cut off by the clip).
    const from = Math.max(0, Math.floor((top - y) * wh / h) - 1);
    const to = Math.min(wh, Math.ceil((bottom - y) * wh / h) + 1);
    screenContext.drawImage(source, 0, from, ww, to - from, x, y + from * h / wh, w, (to - from) * h / wh);
    screenContext.restore();
  }

  function draw() {
    const M = run?.module;
    if (!M) return;
    const frame = frameNow();
    const drawn = M._gourdfray_draw(frame);
    dirty = false;
    drawnInFrame = frame;
    shown.phases = [(drawn & 2) !== 0, (drawn & 1) !== 0];
    shown.current = true;
    awaitPhase(M._gourdfray_next_phase_change(frame));
    const rows = drawn >> 2;
    if (!rows) return;
    // The view is made again only if the game's memory has grown.
    if (!imageData || imageData.data.buffer !== M.HEAPU8.buffer) {
      const pixels = new Uint8ClampedArray(M.HEAPU8.buffer, M._gourdfray_canvas_pixels(), 720 * 400 * 4);
      imageData = new ImageData(pixels, 720, 400);
    }
    const first = Math.floor(rows / 32), last = rows % 32;
    pictureContext.putImageData(imageData, 0, 0, 0, (first - 1) * 16, 720, (last - first + 1) * 16);
    present((first - 1) * 16, last * 16);
    shown.frames++;
    if (shown.firstPictureMs === null) shown.firstPictureMs = performance.now();
  }

  // With nothing blinking and no cursor, nothing is due: no timer at all.
  // Otherwise one wake-up at the frame where the next phase begins, which
  // draws that frame itself.
  function awaitPhase(frame) {
    clearTimeout(phaseTimer);
    phaseTimer = null;
    if (frame < 0 || shown.ended) return;
    // Hidden, the clock stands: the next phase comes once shown (which draws).
    if (hiddenSinceMs !== null) return;
    const ms = frameStartMs(frame) - clockNow();
    phaseTimer = setTimeout(() => { phaseTimer = null; draw(); }, Math.max(0, ms + 1));
  }

  // A change of the model is drawn as soon as the game waits, in one frame
  // of the 70 Hz clock at most, as the text mode shows it: a change in a
  // frame already drawn is drawn at the start of the next. Not in animation
  // frames: the canvas goes to the screen by itself, whatever rate the
  // display has, and a frame of the page's for each picture costs as much
  // again as the picture.
  let framePending = false;
  let drawnInFrame = -1;
  function changed() { dirty = true; shown.current = false; wantFrame(); }
  function wantFrame() {
    if (framePending) return;
    framePending = true;
    const frame = frameNow();
    if (frame > drawnInFrame) queueMicrotask(onFrame);
    else later(onFrame, Math.max(0, Math.ceil(frameStartMs(frame + 1) - clockNow())));
  }
  function onFrame() {
    framePending = false;
    // Hidden, nothing is drawn: showing the tab again draws.
    if (!dirty || hiddenSinceMs !== null) return;
    if (frameNow() <= drawnInFrame) wantFrame();
    else draw();
  }

  // Each scroll of the banner is given a frame of the 70 Hz clock, as on
  // the VGA text mode: the game goes on at the start of the next frame, by
  // the clock and not by the display, so that a banner takes as long on a
  // 60 Hz display as on a 144 Hz one.
  function awaitScrollFrame(r) {
    const dueMs = frameStartMs(frameNow() + 1);
    const check = (inTask) => {
      if (!r.scrollWaiter) return;
      if (hiddenSinceMs !== null) { whenShown.push(check); return; }
      const left = dueMs - clockNow();
      if (left > 0) { later(check, Math.ceil(left)); return; }
      shown.scrolls++;
      const wakeUp = r.scrollWaiter;
      r.scrollWaiter = null;
      if (inTask) wakeUp(); else soon(wakeUp);
    };
    check();
  }

  // The canvas in device pixels, and the layout the window's scaling gives it.
  function relayout() {
    const M = run?.module;
    if (!M) return;
    const out = M._malloc(6 * 4);
    M._gourdfray_layout(canvas.width, canvas.height, out);
    shown.layout = Array.from(M.HEAP32.subarray(out >> 2, (out >> 2) + 6));
    M._free(out);
    whole.width = shown.layout[4];
    whole.height = shown.layout[5];
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, canvas.width, canvas.height);
    wholeContext.imageSmoothingEnabled = false;
    present(0, 400);
  }

  // The picture as large as fits at 4:3 in the room the buttons leave,
  // centred there; on a screen on its side, the buttons' column takes what
  // the picture at full height leaves (a phone's keyboard open leaves a low
  // picture and a wide column, so that every button stays on the screen).
  const controls = $('controls');
  const stage = $('stage');
  function fit() {
    const seen = window.visualViewport;
    const height = seen ? seen.height : innerHeight;
    document.body.style.setProperty('--seen-height', `${height}px`);
    if (seen) document.body.style.top = `${seen.offsetTop}px`;
    if (getComputedStyle(document.body).flexDirection === 'row') {
      const width = seen ? seen.width : innerWidth;
      const panel = Math.max(9 * 16, Math.min(width * 0.45, width - height * 4 / 3));
      document.body.style.setProperty('--panel-width', `${Math.floor(panel)}px`);
    }
    const w = Math.max(1, Math.floor(Math.min(stage.clientWidth, stage.clientHeight * 4 / 3)));
    canvas.style.width = `${w}px`;
    canvas.style.height = `${Math.floor(w * 3 / 4)}px`;
  }
  addEventListener('resize', fit);
  window.visualViewport?.addEventListener('resize', fit);
  window.visualViewport?.addEventListener('scroll', fit);
  new ResizeObserver(fit).observe(stage);
  for (const query of ['(pointer: coarse)', '(orientation: landscape)'])
    matchMedia(query).addEventListener('change', fit);
  function sizeCanvas(w, h) {
    if (w === canvas.width && h === canvas.height) return;
    canvas.width = Math.max(1, w);
    canvas.height = Math.max(1, h);
    relayout();
  }
  // (From the CSS size and the ratio: Chromium's devicePixelContentBoxSize
  // does not follow an emulated ratio.)
  const canvasSize = new ResizeObserver((entries) => {
    const r = entries[0].contentRect;
    sizeCanvas(Math.round(r.width * devicePixelRatio), Math.round(r.height * devicePixelRatio));
  });
  // A new ratio of device pixels (a zoom, another screen) with the same CSS size.
  (function watchRatio() {
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
      sizeCanvas(Math.round(canvas.clientWidth * devicePixelRatio), Math.round(canvas.clientHeight * devicePixelRatio));
      watchRatio();
    }, { once: true });
  })();
  canvasSize.observe(canvas);
  fit();

  // --- Sound -----------------------------------------------------------
  let audio = null;  // { context, node } once the worklet is there
  let soundLevel = 40;
  let unsent = [];   // records from before the clock started
  let soundEndsMs = 0;
  let restTimer = null;

  // Why the sound cannot start, in words for the page; null when it can.
  function soundObstacle() {
    if (!window.AudioContext) return 'this browser has no Web Audio';
    if (!window.isSecureContext)
      return 'the page is not served over HTTPS (nor from this computer), and the browser keeps the sound for such pages';
    if (!window.AudioWorkletNode) return 'this browser has no AudioWorklet';
    return null;
  }

  // The worklet and its module, loaded once the page starts; again at the
  // next tap or key if that failed.
  let loadingAudio = null;
  function loadAudio() {
    if (audio || loadingAudio) return loadingAudio;
    loadingAudio = (async () => {
      const obstacle = soundObstacle();
      if (obstacle) { soundOff(obstacle, true); return; }
      try {
        const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
        // The worklet from its text: a blob, or where a file:// page may not
        // load one (Chromium), a data: address.
        const fromText = async (text) => {
          try {
            await context.audioWorklet.addModule(URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
          } catch {
            await context.audioWorklet.addModule('data:text/javascript;charset=utf-8,' + encodeURIComponent(text));
          }
        };
        if (inline) {
          await fromText(inline['speaker-worklet.js']);
        } else {
          try {
            await context.audioWorklet.addModule('speaker-worklet.js');
          } catch {
            // A host that serves scripts under another type: the same script
            // from its text.
            const response = await fetch('speaker-worklet.js');
            if (!response.ok) throw new Error(`speaker-worklet.js: ${response.status}`);
            await fromText(await response.text());
          }
        }
        const wasm = (await fileBytes('speaker.wasm')).buffer;
        const node = new AudioWorkletNode(context, 'gourdfray-speaker', {
          numberOfInputs: 0, outputChannelCount: [1],
          processorOptions: { wasm, level: soundLevel, latencyMs },
        });
        node.connect(context.destination);
        // The sound runs at last (a late start, a tap that let it): the note goes.
        context.addEventListener('statechange', () => {
          if (context.state === 'running' && shown.sound === 'off') soundRuns();
        });
        audio = { context, node };
        window.gourdfray.audio = audio;
        if (shown.started) node.port.postMessage([{ type: 'level', level: soundLevel }]);
      } catch (e) {
        soundOff(`the speaker did not load (${e.message || e})`);
      } finally {
        loadingAudio = null;
      }
    })();
    return loadingAudio;
  }
  const audioReady = loadAudio();

  let soundForGood = false;  // the browser has no way to sound at all
  function soundOff(why, forGood = false) {
    shown.sound = 'off';
    soundForGood ||= forGood;
    note.textContent = `No sound: ${why}. The game plays on silently` +
      (forGood ? '.' : '; a tap or a key tries again.');
  }
  function soundRuns() {
    shown.sound = 'on';
    note.textContent = '';
    if (run?.keyWaiter) restSoon();
  }

  // A tap, click or key (the browser lets sound start only from one) or
  // turning the sound on: the sound tries again if it is not running.
  function retrySound() {
    if (!shown.started || soundForGood || shown.sound !== 'off' || hiddenSinceMs !== null) return;
    if (!audio) { loadAudio()?.then(() => { if (audio) retrySound(); }); return; }
    audio.context.resume().then(() => { if (audio.context.state === 'running') soundRuns(); }, () => {});
  }

  function send(message) {
    if (clockStartMs === null) unsent.push(message);
    else if (audio) audio.node.port.postMessage([message]);
  }

  // While the game waits and nothing has sounded for a second, the audio
  // context is suspended, so the worklet's thread sleeps too; the next
  // record wakes it.
  function restSoon() {
    clearTimeout(restTimer);
    if (!audio || !shown.started) return;
    restTimer = setTimeout(() => {
      if (audio && run?.keyWaiter && audio.context.state === 'running' && soundEndsMs < nowMs() &&
          shown.sound === 'on' && hiddenSinceMs === null) {
        audio.context.suspend();
        shown.sound = 'resting';
      }
    }, Math.max(0, soundEndsMs - nowMs()) + 1000);
  }
  function wakeSound() {
    clearTimeout(restTimer);
    if (audio && shown.sound === 'resting') {
      audio.context.resume();
      shown.sound = 'on';
    }
  }

  // The first tap, click or key: sound may start now. The clock starts once
  // the audio runs (or has had two seconds to), so that the title melody is
  // heard from its first note.
  let starting = false;
  async function start() {
    if (starting) return;
    starting = true;
    status.textContent = '';
    await audioReady;
    if (audio) {
      const resumed = audio.context.resume().then(() => true, () => false);
      const waited = new Promise((r) => setTimeout(() => r(false), 2000));
      if (await Promise.race([resumed, waited]) && audio.context.state === 'running') soundRuns();
      else soundOff('the browser did not let it start');
    }
    clockStartMs = clockNow();
    if (audio) audio.node.port.postMessage(unsent);
    unsent = [];
    shown.started = true;
    for (const f of startWaiters.splice(0)) f();
  }

  // A hidden tab: the game stops where it is, its clock stands and the
  // sound is silent (the audio's own clock stands with it, so the two go on
  // together); shown again, everything goes on from there.
  let soundBeforeHiding = null;
  function hide() {
    if (hiddenSinceMs !== null) return;
    hiddenSinceMs = performance.now();
    shown.hidden = true;
    clearTimeout(restTimer);
    soundBeforeHiding = null;
    if (audio && audio.context.state === 'running') {
      soundBeforeHiding = shown.sound;
      audio.context.suspend();
    }
  }
  function unhide() {
    if (hiddenSinceMs === null) return;
    hiddenForMs += performance.now() - hiddenSinceMs;
    hiddenSinceMs = null;
    shown.hidden = false;
    if (audio && soundBeforeHiding) audio.context.resume();
    soundBeforeHiding = null;
    for (const f of whenShown.splice(0)) f();
    changed();
    if (run?.keyWaiter) restSoon();
  }
  document.addEventListener('visibilitychange', () => (document.hidden ? hide() : unhide()));
  addEventListener('freeze', hide);
  addEventListener('resume', () => { if (!document.hidden) unhide(); });
  if (document.hidden) hide();

  // --- Keys ------------------------------------------------------------
  // One key for the game, as the keyboard's queue takes it (page.js never
  // goes through ccall: with the game asleep it would wait for the game).
  // Gives false when the key is not the game's. The sound keys still work
  // once the game has ended: they are the page's setting too.
  function gameKey(key, ctrl = false, alt = false, shift = false, meta = false) {
    const r = run;
    if (!r?.module || (shown.ended && !alt)) return false;
    r.module.stringToUTF8(key, r.keyText, 64);
    const use = r.module._gourdfray_key_down(r.keyText, ctrl, alt, shift, meta);
    if (use === 0) return false;
    if (use === 2) { toggleFullScreen(); return true; }
    if (use === 4) return true;  // the keyboard's own, or no room for it
    if (shown.ended) return true;
    shown.keys++;
    shown.idle = false;
    if (use === 3) {
      r.breakSeen = true;
      shown.inFight = false;
      if (r.sleeper) r.sleeper();  // Break: the game stops at once
    }
    if (r.keyWaiter) { const wakeUp = r.keyWaiter; r.keyWaiter = null; soon(wakeUp); }
    return true;
  }

  // In full screen the keyboard is the game's where the browser allows it
  // (Esc, Ctrl+W and the like; holding Esc still leaves full screen).
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.documentElement.requestFullscreen?.()
        .then(() => navigator.keyboard?.lock?.())
        .catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) navigator.keyboard?.unlock?.();
    $('full')?.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
  });

  document.addEventListener('keydown', (event) => {
    if (help.open) return;
    retrySound();
    // Tab leaves the picture for the buttons, but in full screen.
    if (event.key === 'Tab' && !document.fullscreenElement) return;
    if (event.target.tagName === 'BUTTON' && (event.key === 'Enter' || event.key === ' ')) return;
    // A phone's keyboard says what it typed through the answer's input.
    if (event.isComposing || event.keyCode === 229) return;
    if (event.key === 'F11') { event.preventDefault(); toggleFullScreen(); return; }
    if (!shown.ready) return;
    if (shown.ended) {
      if (event.altKey && gameKey(event.key, event.ctrlKey, true, event.shiftKey, event.metaKey)) event.preventDefault();
      return;
    }
    if (!starting) {
      // The key that lets the sound start is not typed; the keys after it
      // are, even before the sound is running.
      if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) {
        event.preventDefault();
        start();
      }
      return;
    }
    if (gameKey(event.key, event.ctrlKey, event.altKey, event.shiftKey, event.metaKey)) event.preventDefault();
  });

  // The phone's keyboard types into the hidden answer. It always holds a
  // blank before what was typed, so that Backspace has something to delete
  // and is seen even when nothing was typed.
  const keep = ' ';
  let typed = '';
  function clearAnswer() { answer.value = keep; typed = ''; }
  answer.addEventListener('input', () => {
    const before = [...keep + typed], now = [...answer.value];
    let same = 0;
    while (same < before.length && same < now.length && before[same] === now[same]) ++same;
    for (let i = same; i < before.length; ++i) gameKey('Backspace');
    for (const c of now.slice(same)) gameKey(c);
    if (answer.value.startsWith(keep)) typed = answer.value.slice(keep.length);
    else clearAnswer();
  });
  answer.addEventListener('keydown', (event) => { if (event.key === 'Enter') setTimeout(clearAnswer); });

  // A finger last (or a screen with no finer pointer): the prompts are typed
  // on the phone's own keyboard, through the answer.
  let fingerLast = matchMedia('(pointer: coarse)').matches;
  addEventListener('pointerdown', (event) => { fingerLast = event.pointerType !== 'mouse'; }, true);

  // Where the player types now: the answer at a prompt on a phone (blurred
  // first, so that a keyboard put away comes back), else the picture.
  function focusForTyping() {
    if (help.open) return;
    if (shown.ended) { again.focus(); return; }
    if (fingerLast && shown.waitKind === 1) {
      if (document.activeElement === answer) answer.blur();
      clearAnswer();
      answer.focus({ preventScroll: true });
    } else if (document.activeElement !== canvas) {
      canvas.focus({ preventScroll: true });
    }
  }

  // A tap or click: the first starts the page; at a key wait it is the key;
  // at a line wait a finger brings the phone's keyboard back.
  // A finger's touch lets sound start only as it lifts.
  canvas.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'mouse' || !shown.ready) return;
    if (!starting) start();
    retrySound();
    if (shown.waitKind === 1 || !shown.started) focusForTyping();
  });
  canvas.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    const finger = event.pointerType !== 'mouse';
    if (!shown.ready) return;
    if (!starting) {
      if (!finger) { start(); canvas.focus(); }
      return;
    }
    if (!finger) retrySound();
    if (run?.keyWaiter && shown.waitKind === 0) gameKey(' ');
    else focusForTyping();
  });

  // --- Buttons ---------------------------------------------------------
  // The page's buttons, made here in the order of their row. Each keeps the
  // focus where it was (the picture or the phone's keyboard), but Play
  // again. `slot`: buttons that take turns in one place of the row, so
  // that nothing moves when one gives way to the other.
  const buttonTable = [
    { id: 'break', text: 'Break', title: 'Break (Ctrl+C)', slot: 'game', act: breakGame },
    { id: 'again', text: 'Play again', title: 'A new game from the title', slot: 'game', act: playAgain },
    { id: 'mute', text: 'Mute', title: 'Sound on or off (Alt+M)', pressed: false, act: () => soundKey('m') },
    { id: 'quieter', text: '\u2212', label: 'Quieter', title: 'Quieter (Alt+-)', act: () => soundKey('-') },
    { id: 'level', text: '40%', label: 'Volume', level: true },
    { id: 'louder', text: '+', label: 'Louder', title: 'Louder (Alt+=)', act: () => soundKey('=') },
    { id: 'full', text: 'Full screen', title: 'Full screen (F11)', pressed: false, act: toggleFullScreen,
      hidden: !document.fullscreenEnabled },
    { id: 'help', text: 'Help', title: 'How to play', act: () => help.showModal() },
    { id: 'share', text: 'Share', title: 'A link that replays this game', act: () => window.gourdfrayShare?.shareNow() },
    { id: 'watch', text: 'Watch\u2026', title: 'Watch a recorded game', act: () => $('recording-file').click() },
  ];
  const buttonRow = $('buttons');
  const slots = new Map();
  for (const b of buttonTable) {
    let element;
    if (b.level) {
      element = document.createElement('span');
      element.className = 'level';
      element.setAttribute('aria-label', b.label);
    } else {
      element = document.createElement('button');
      element.type = 'button';
      element.title = b.title;
      if (b.label) element.setAttribute('aria-label', b.label);
      if (b.pressed !== undefined) element.setAttribute('aria-pressed', String(b.pressed));
      element.addEventListener('click', () => { retrySound(); b.act(); });
      if (b.id !== 'again') element.addEventListener('pointerdown', (event) => event.preventDefault());
    }
    element.id = b.id;
    element.textContent = b.text;
    element.hidden = !!b.hidden;
    if (b.slot) {
      if (!slots.has(b.slot)) {
        const slot = document.createElement('span');
        slot.className = 'slot';
        buttonRow.append(slot);
        slots.set(b.slot, slot);
      }
      slots.get(b.slot).append(element);
    } else {
      buttonRow.append(element);
    }
  }
  const again = $('again');
  // The game's buttons while it runs, Play again once it has ended.
  function buttonsFor(ended) {
    $('break').classList.toggle('away', ended);
    $('break').disabled = ended;
    again.classList.toggle('away', !ended);
    again.disabled = !ended;
  }
  buttonsFor(false);

  // Break at the title as anywhere: it starts the page first if need be.
  function breakGame() {
    if (!shown.ready || shown.ended) return;
    if (!starting) start();
    gameKey('c', true);
  }
  function playAgain() {
    if (!shown.ended) return;
    buttonsFor(false);
    newGame();
  }
  // The sound keys from a button (no Alt key on a phone).
  function soundKey(code) { gameKey(code, false, true); }
  $('help-close').addEventListener('click', () => { help.close(); });
  help.addEventListener('close', focusForTyping);

  // The sound setting, kept in the browser for the next visit.
  const settingKey = 'gourdfray-sound';
  function keptSound() {
    try {
      const s = JSON.parse(localStorage.getItem(settingKey));
      if (s && typeof s.volume === 'number' && typeof s.muted === 'boolean') return s;
    } catch { /* none kept, or no storage here */ }
    return { muted: false, volume: 40 };
  }
  function keepSound(muted, volume) {
    try { localStorage.setItem(settingKey, JSON.stringify({ muted, volume })); } catch { /* no storage here */ }
  }

  // A reload or close in the middle of a fight asks first.
  addEventListener('beforeunload', (event) => {
    if (!shown.inFight) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // --- The screen reader ----------------------------------------------
  function speak(text) {
    for (const line of text.split('\n')) {
      if (!line) continue;
      shown.spoken.push(line);
      const p = document.createElement('p');
      p.textContent = line;
      spoken.append(p);
    }
    while (spoken.childElementCount > 20) spoken.firstElementChild.remove();
  }

  // --- The game's side (library.js) ------------------------------------
  function pageFor(r) {
    return {
      waitKey(wakeUp) { changed(); shown.idle = true; r.keyWaiter = wakeUp; restSoon(); },
      nowMs,
      // A sleep that changed nothing on the screen asks for no frame.
      sleepUntil(ms, screenChanged, wakeUp) { if (screenChanged) changed(); sleepUntil(r, ms, wakeUp); },
      timeOfDay() {
        const d = new Date();
        return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
          Math.floor(d.getMilliseconds() / 10);
      },
      waiting(kind) {
        changed();
        shown.waitKind = kind;
        shown.inFight = kind === 0 && !r.breakSeen;
        // The phone's keyboard is for the prompts; it closes at a key wait.
        if (kind !== 1 && document.activeElement === answer) answer.blur();
        if (kind !== 2) focusForTyping();
      },
      beforeScroll(wakeUp) { changed(); r.scrollWaiter = wakeUp; awaitScrollFrame(r); },
      speak,
      play(kind, frequencyHz, lengthCounts, start, now) {
        wakeSound();
        soundEndsMs = Math.max(soundEndsMs, (start + lengthCounts * 2048) / ticksPerMs);
        send({ type: 'play', kind, frequencyHz, lengthCounts, start, now });
      },
      silence(at, now) { send({ type: 'silence', at, now }); },
      // The speaker's level (0 to 100) after a sound key, and the tab's title.
      soundSetting(level, muted, volume, title) {
        document.title = title;
        shown.level = level;
        soundLevel = level;
        $('mute').setAttribute('aria-pressed', muted ? 'true' : 'false');
        $('level').textContent = `${volume}%`;
        $('quieter').disabled = volume === 0;
        $('louder').disabled = volume === 100;
        keepSound(!!muted, volume);
        if (audio) audio.node.port.postMessage([{ type: 'level', level }]);
        if (level > 0) retrySound();
      },
      // The console's bell (a key refused at a prompt): a short beep of its
      // own, beside the game's schedule.
      bell() {
        if (!audio || !shown.started) return;
        wakeSound();
        const { context } = audio;
        const beep = new OscillatorNode(context, { type: 'square', frequency: 800 });
        const gain = new GainNode(context, { gain: 0.15 * soundLevel / 40 });
        beep.connect(gain).connect(context.destination);
        beep.start();
        beep.stop(context.currentTime + 0.1);
        restSoon();
      },
      ended(endStatus, message) {
        changed();
        r.keyWaiter = null;
        shown.ended = true;
        shown.inFight = false;
        shown.endStatus = endStatus;
        status.textContent = endStatus === 0
          ? 'The game has ended.'
          : 'The game stopped on a fault of its own' + (message ? ': ' + message : '') + '.';
        status.textContent = window.gourdfrayShare?.ended(r.module) ?? status.textContent;
        buttonsFor(true);
        if (!help.open) again.focus();
        restSoon();
      },
    };
  }

  // A fresh game at the title: a new instance of the game's code, so that
  // nothing of the last game is left, on the clock from now.
  async function newGame() {
    const r = { module: null, keyText: 0, keyWaiter: null, sleeper: null, scrollWaiter: null, breakSeen: false };
    run = r;
    let font, code;
    try {
      if (typeof createGourdfray !== 'function') throw new Error('gourdfray.js did not load');
      [font, code] = await Promise.all([fontBytes, gameCode]);
    } catch (e) {
      status.textContent = `The page could not load the game: ${e.message}`;
      return;
    }
    const M = {
      page: pageFor(r),
      noInitialRun: true,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code));
        return {};
      },
      onRuntimeInitialized() {
        const pointer = M._malloc(font.length);
        M.HEAPU8.set(font, pointer);
        const ok = M._gourdfray_set_font(pointer, font.length);
        M._free(pointer);
        if (!ok) { status.textContent = 'vga-font.psf is not a font the screen can use.'; return; }
        r.keyText = M._malloc(64);
        M._gourdfray_set_fast_banner(params.has('fast-banner') ? 1 : 0);
        const kept = keptSound();
        M._gourdfray_set_sound(kept.muted ? 1 : 0, kept.volume);
        r.module = M;
        imageData = null;
        relayout();
        if (shown.runs > 0) {
          // The sound and the clock start again with the new game.
          if (audio) audio.node.port.postMessage([{ type: 'reset' }]);
          soundEndsMs = 0;
          clockStartMs = clockNow();
          status.textContent = '';
        } else {
          status.textContent = 'Tap, click or press a key to start: the sound needs it.';
        }
        shown.runs++;
        shown.ended = false;
        shown.endStatus = null;
        shown.waitKind = -1;
        shown.ready = true;
        focusForTyping();
        changed();
        // A link's recording (share.js) is watched in place of the first game.
        Promise.resolve(window.gourdfrayShare?.beforeMain(M)).then(() => M.callMain([]));
      },
    };
    createGourdfray(M);
  }

  newGame();

  if ('serviceWorker' in navigator && location.protocol.startsWith('http'))
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('gourdfray: no offline copy:', e));
})();
