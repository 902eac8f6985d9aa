// The page in headless Chromium against the headless run of the same keys:
// the picture pixel for pixel against the desktop renderer's (--png), the
// speaker's output for the title melody against --wav, the end of the game
// and playing again; a phone's taps and keyboard, what the screen reader
// hears, the offline copy, the single file from file://, the prompt before
// leaving a fight; and the title screen in Firefox.
//
//   node page_test.mjs PAGE_DIR GOURDFRAY_BINARY
//
// Exits 77 (skipped) when the page or Chromium is not there, but under CI
// (CI=true), where a missing browser is a failure. ONLY=TEXT runs only the
// checks whose names hold TEXT.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { Browser, serve } from './browser.mjs';

const [pageDir, binary] = process.argv.slice(2);
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const firefox = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
const underCi = process.env.CI === 'true';
for (const [what, path] of [['the page', join(pageDir ?? '', 'gourdfray.wasm')], ['Chromium', chromium],
                            ...(underCi ? [['Firefox ESR', firefox]] : [])]) {
  if (!existsSync(path)) {
    console.log(`${underCi ? 'FAILED' : 'skipped'}: ${what} is not there (${path})`);
    process.exit(underCi ? 1 : 77);
  }
}

const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'gourdfray-page-test-'));

// The headless run of `keys`, with whatever extra outputs are asked for.
function headless(keys, ...options) {
  const script = join(work, 'keys.txt');
  writeFileSync(script, keys);
  try {
    execFileSync(binary, ['--headless', '--keys', script, '--dump', join(work, 'dump.txt'), ...options]);
  } catch (e) {
    if (e.status !== 3 && e.status !== 0) throw e;  // 3: the script ran out, as meant
  }
}

// A 16-bit mono WAV as numbers from -1 to 1, with its rate.
function readWav(path) {
  const b = readFileSync(path);
  let at = 12, rate = 0;
  for (;;) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = b.readUInt32LE(at + 12);
    if (id === 'data') {
      const samples = new Float32Array(size / 2);
      for (let i = 0; i < samples.length; ++i) samples[i] = b.readInt16LE(at + 8 + 2 * i) / 32768;
      return { rate, samples };
    }
    at += 8 + size;
  }
}

// The runs of sound in a signal: where each starts and ends (in seconds
// from the first) and its pitch from its rising zero crossings. A band-
// limited edge may pass a sample through zero; silence is a longer run.
function soundRuns({ rate, samples }) {
  const quiet = 16;
  const runs = [];
  let start = -1, lastLoud = -1;
  for (let i = 0; i <= samples.length; ++i) {
    const loud = i < samples.length && samples[i] !== 0;
    if (loud) { if (start < 0) start = i; lastLoud = i; }
    else if (start >= 0 && (i - lastLoud > quiet || i === samples.length)) {
      runs.push({ start, end: lastLoud + 1 });
      start = -1;
    }
  }
  const origin = runs.length ? runs[0].start : 0;
  return runs.map(({ start, end }) => {
    const crossings = [];
    for (let i = start + 1; i < end; ++i)
      if (samples[i - 1] < 0 && samples[i] >= 0)
        crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
    const hz = crossings.length > 2
      ? (crossings.length - 1) * rate / (crossings[crossings.length - 1] - crossings[0]) : 0;
    return { start: (start - origin) / rate, end: (end - origin) / rate, hz };
  });
}

const server = await serve({ '/ref/': work, '/test/': here, '/': pageDir });
const browser = await Browser.launch(chromium);
const failures = [];

const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const loaded = 'window.gourdfray && gourdfray.shown.ready && gourdfray.audio';

// `body` on a fresh tab; `before` may set the tab up before the page loads,
// `url` is where it loads from.
async function check(name, body, { before, url = `${server.url}/` } = {}) {
  if (process.env.ONLY && !name.includes(process.env.ONLY)) return;
  // Each check from a first visit: no sound setting kept by the last.
  const page = await browser.newPage({ fresh: true });
  try {
    if (before) await before(page);
    await page.navigate(url);
    await page.waitFor(loaded, 20000, 'the page');
    await body(page);
    console.log(`ok: ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED: ${name}\n${e.stack}\npage console:\n${page.console.join('\n')}`);
  } finally {
    await page.close();
  }
}

// The canvas at the on phase of blinking and of the cursor, as --png draws
// it, against the picture the desktop renderer made of the same moment;
// the number of pixels that differ.
async function differingPixels(page, reference) {
  await page.waitFor('gourdfray.shown.idle', 10000, 'the game to wait with no key left');
  return page.evaluate(`(async () => {
    const image = new Image();
    image.src = ${JSON.stringify(reference)};
    await image.decode();
    const scratch = new OffscreenCanvas(720, 400).getContext('2d');
    scratch.drawImage(image, 0, 0);
    const want = scratch.getImageData(0, 0, 720, 400).data;
    const canvas = gourdfray.picture.getContext('2d');
    // Wait for a frame drawn in both on phases.
    for (;;) {
      const p = gourdfray.shown.phases;
      if (gourdfray.shown.current && p && p[0] && p[1]) break;
      await new Promise((r) => requestAnimationFrame(r));
    }
    const got = canvas.getImageData(0, 0, 720, 400).data;
    let differ = 0;
    for (let i = 0; i < got.length; i += 4)
      if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) ++differ;
    return differ;
  })()`);
}

const lastPng = () => {
  const dump = readFileSync(join(work, 'dump.txt'), 'utf8');
  const n = [...dump.matchAll(/^screen (\d+) /gm)].length;
  return `/ref/png/screen-${String(n).padStart(4, '0')}.png`;
};

await check('a name and a colour typed: the canvas is the desktop picture, pixel for pixel: F11, Alt+M and Break', async (page) => {
  headless('Bob\nBLUE', '--png', join(work, 'png'));
  await page.click(100, 100);
  await page.type('Bob\nBLUE');
  assert.equal(await differingPixels(page, lastPng()), 0, 'pixels that differ from the desktop picture');
  // F11 is the page's: full screen and back, and the game never sees it.
  const keys = await page.evaluate('gourdfray.shown.keys');
  await page.press('F11', { code: 'F11', keyCode: 122 });
  await page.waitFor('document.fullscreenElement !== null', 5000, 'full screen');
  await page.press('F11', { code: 'F11', keyCode: 122 });
  await page.waitFor('document.fullscreenElement === null', 5000, 'the window again');
  // Alt+M is the speaker's: muted and back, said in the tab's title.
  await page.press('m', { text: 'm', keyCode: 77, modifiers: 1 });
  assert.equal(await page.evaluate('document.title'), 'Gourdfray (muted)');
  assert.equal(await page.evaluate('gourdfray.shown.level'), 0);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.press('m', { text: 'm', keyCode: 77, modifiers: 1 });
  assert.equal(await page.evaluate('document.title'), 'Gourdfray');
  assert.equal(await page.evaluate('gourdfray.shown.keys'), keys, 'keys the game got from F11 and Alt+M');
  // Ctrl+C at the prompt breaks; the next key ends the game.
  await page.press('c', { text: '\x03', keyCode: 67, modifiers: 2 });
  await page.waitFor('gourdfray.shown.idle');
  await page.type('x');
  await page.waitFor('gourdfray.shown.ended', 5000, 'the end');
  assert.equal(await page.evaluate('gourdfray.shown.endStatus'), 0);
  // Play again: a fresh game at the title, the same picture as before.
  const [x, y] = await page.evaluate(`(() => {
    const r = document.getElementById('again').getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  })()`);
  await page.click(x, y);
  await page.waitFor('gourdfray.shown.runs === 2 && gourdfray.shown.idle && gourdfray.shown.waitKind === 1',
                     10000, 'the name prompt of the second game');
  await page.type('Bob\nBLUE');
  assert.equal(await differingPixels(page, lastPng()), 0, 'pixels of the second game that differ');
});

// Passes on everything the speaker's worklet renders from now on.
async function captureSound(page) {
  await page.evaluate(`(async () => {
    const { context, node } = gourdfray.audio;
    await context.audioWorklet.addModule('/test/capture-processor.js');
    const capture = new AudioWorkletNode(context, 'gourdfray-capture', { numberOfOutputs: 0 });
    window.captured = [];
    capture.port.onmessage = (e) => captured.push(e.data.samples);
    node.connect(capture);
  })()`);
}

async function capturedSound(page) {
  const samples = await page.evaluate(`(() => {
    const all = new Float32Array(captured.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of captured) { all.set(b, at); at += b.length; }
    return Array.from(all, (x) => Math.round(x * 32768));
  })()`);
  const rate = await page.evaluate('gourdfray.audio.context.sampleRate');
  return { rate, samples: Float32Array.from(samples, (x) => x / 32768) };
}

// The runs of sound in bursts (runs closer than 50 ms to each other).
function groupBursts(runs) {
  const out = [];
  for (const r of runs) {
    const last = out.at(-1);
    if (last && r.start - last.at(-1).end < 0.05) last.push(r);
    else out.push([r]);
  }
  return out;
}

// Each burst's runs timed from the burst's first.
const bursts = (runs) => groupBursts(runs).map(
  (b) => b.map((r) => ({ ...r, start: r.start - b[0].start, end: r.end - b[0].start })));

// Every run as in the headless WAV: boundaries within 1 ms, pitch within 0.1%.
function sameSound(got, want) {
  assert.equal(got.length, want.length, `runs of sound: ${JSON.stringify(got)}`);
  let worstMs = 0, worstPitch = 0;
  for (let i = 0; i < want.length; ++i) {
    worstMs = Math.max(worstMs, Math.abs(got[i].start - want[i].start) * 1000,
                       Math.abs(got[i].end - want[i].end) * 1000);
    worstPitch = Math.max(worstPitch, Math.abs(got[i].hz - want[i].hz) / want[i].hz * 100);
    const at = `run ${i + 1} (${JSON.stringify(got[i])} against ${JSON.stringify(want[i])})`;
    assert.ok(Math.abs(got[i].start - want[i].start) <= 0.001, `start of ${at}`);
    assert.ok(Math.abs(got[i].end - want[i].end) <= 0.001, `end of ${at}`);
    assert.ok(Math.abs(got[i].hz - want[i].hz) <= want[i].hz * 0.001, `pitch of ${at}`);
  }
  return `${want.length} runs; worst boundary ${worstMs.toFixed(3)} ms, worst pitch ${worstPitch.toFixed(4)}%`;
}


await check('the title melody from the worklet: boundaries within 1 ms, pitches within 0.1% of --wav; QUIT', async (page) => {
  headless('{Wait 1}QUIT\n', '--wav', join(work, 'title.wav'));
  await captureSound(page);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await pause(1000);
  await page.type('QUIT\n');
  await page.waitFor('gourdfray.shown.ended', 5000, 'the end');
  assert.match(await page.evaluate('document.getElementById("status").textContent'), /ended/);
  const got = await capturedSound(page);
  console.log(`  title melody at ${got.rate} Hz: ` +
              sameSound(soundRuns(got), soundRuns(readWav(join(work, 'title.wav')))));
});

// Each burst of sound after a silence starts the speaker afresh on the
// page's clock; it must still come whole.
await check("the oracle's motif after silences, twice, the second from the audio at rest: each burst as in --wav, the second turned down", async (page) => {
  headless('{Wait 1}Z\n7\n{Wait 1}x{Wait 1}', '--wav', join(work, 'oracle.wav'));
  const want = bursts(soundRuns(readWav(join(work, 'oracle.wav'))));
  assert.equal(want.length, 3, 'bursts in the headless run: the title melody and two motifs');
  await captureSound(page);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await pause(1000);
  await page.type('Z\n7\n');
  await page.waitFor('gourdfray.shown.idle');
  // A second after the motif the audio rests; the next motif wakes it.
  await page.waitFor("gourdfray.shown.sound === 'resting'", 4000, 'the audio at rest');
  // Alt+- turns the speaker down from 40 to 30 for the second motif.
  await page.press('-', { text: '-', keyCode: 189, modifiers: 1 });
  await page.type('x');
  await page.waitFor('gourdfray.shown.idle');
  await pause(1000);
  const sound = await capturedSound(page);
  const got = bursts(soundRuns(sound));
  assert.equal(got.length, want.length, 'bursts of sound');
  for (let i = 1; i < want.length; ++i) console.log(`  motif ${i}: ${sameSound(got[i], want[i])}`);
  // The loudest sample of a burst; runs are timed from the first sound.
  const first = sound.samples.findIndex((x) => x !== 0);
  const peak = (burst) => {
    let p = 0;
    for (let k = first + Math.round(burst[0].start * sound.rate); k < first + burst.at(-1).end * sound.rate; ++k)
      p = Math.max(p, Math.abs(sound.samples[k]));
    return p;
  };
  const whole = groupBursts(soundRuns(sound));
  const ratio = peak(whole[2]) / peak(whole[1]);
  console.log(`  loudness of the second motif against the first: ${ratio.toFixed(3)}`);
  assert.ok(Math.abs(ratio - 0.75) < 0.02, `the second motif at ${ratio.toFixed(3)} of the first's loudness`);
});

const said = (page, line, ms = 10000) =>
  page.waitFor(`gourdfray.shown.spoken.includes(${JSON.stringify(line)})`, ms, `the screen reader to hear ${line}`);

// `want` in this order among the lines spoken, each a text or a pattern.
function inOrder(spoken, want) {
  let at = 0;
  for (const w of want) {
    const found = spoken.findIndex((line, i) => i >= at && (w instanceof RegExp ? w.test(line) : line === w));
    assert.ok(found >= 0, `${w} after line ${at} of ${JSON.stringify(spoken)}`);
    at = found + 1;
  }
}

const rectOf = (page, id) => page.evaluate(`(() => {
  const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, cx: r.x + r.width / 2, cy: r.y + r.height / 2 };
})()`);

await check("a phone: a tap starts, its keyboard answers, a tap is the key; each line of text is spoken", async (page) => {
  const picture = await rectOf(page, 'screen');
  await page.tap(picture.cx, picture.cy);
  await said(page, "What is your bean's name?");
  assert.equal(await page.evaluate('document.activeElement.id'), 'answer', 'where the phone types');
  assert.equal(await page.evaluate('gourdfray.shown.sound'), 'on', 'the sound, started by the tap');
  await page.insertText('Bobx');
  // The phone's Backspace: the field loses its last letter.
  await page.evaluate(`(() => {
    const a = document.getElementById('answer');
    a.value = a.value.slice(0, -1);
    a.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
  })()`);
  await page.press('Enter', { text: '\r', code: 'Enter', keyCode: 13 });
  await said(page, 'What colour is your bean?');
  await page.insertText('BLUE');
  await page.press('Enter', { text: '\r', code: 'Enter', keyCode: 13 });
  await page.waitFor('gourdfray.shown.idle && gourdfray.shown.waitKind === 0', 10000, 'the hit points');
  assert.notEqual(await page.evaluate('document.activeElement.id'), 'answer', 'the phone keyboard still open');
  await page.tap(picture.cx, picture.cy);
  await said(page, "It's now Bob's turn. Press any key to view results.");
  const spoken = await page.evaluate('gourdfray.shown.spoken');
  inOrder(spoken, ['GOURDFRAY', "What is your bean's name?", 'Bob', 'What colour is your bean?', 'BLUE',
                   /^Bob has -?\d+ hit points\.$/, /^Harry has -?\d+ hit points\.$/, /^Bob has [A-Z -]+\.$/,
                   "It's now Bob's turn. Press any key to view results."]);
  for (const line of spoken) assert.doesNotMatch(line, /[█▀▄▓▒░]|^[_*\s]+$/, 'block art spoken');
  assert.deepEqual(await page.evaluate(`(() => {
    const region = document.getElementById('spoken');
    return [region.getAttribute('aria-live'), [...region.children].map((p) => p.textContent).slice(-3)];
  })()`), ['polite', spoken.slice(-3)], 'the live region');
}, { before: (page) => page.emulatePhone(390, 844) });

await check('the buttons under a finger: Mute, Break at the name prompt, then a tap ends it, and Play again', async (page) => {
  const picture = await rectOf(page, 'screen');
  const tapOn = async (id) => { const b = await rectOf(page, id); await page.tap(b.cx, b.cy); };
  await page.tap(picture.cx, picture.cy);
  await said(page, "What is your bean's name?");
  await tapOn('mute');
  await page.waitFor(`document.title === 'Gourdfray (muted)'`, 5000, 'muted');
  assert.equal(await page.evaluate(`document.getElementById('mute').getAttribute('aria-pressed')`), 'true');
  assert.equal(await page.evaluate('document.activeElement.id'), 'answer', 'the phone keyboard kept open');
  await tapOn('break');
  await said(page, '*Break*');
  await said(page, 'Hit any key to return to system');
  const row = async () => { const r = []; for (const id of ['break', 'mute', 'full', 'help']) r.push(await rectOf(page, id)); return r; };
  const rowWhilePlaying = await row();
  await page.tap(picture.cx, picture.cy);
  await page.waitFor('gourdfray.shown.ended', 5000, 'the end');
  // The game's buttons are off, Play again has the focus, and nothing moved.
  assert.equal(await page.evaluate('document.activeElement.id'), 'again', 'the focus at the end');
  assert.equal(await page.evaluate(`document.getElementById('break').disabled`), true, 'Break after the end');
  assert.deepEqual(await row(), rowWhilePlaying, 'the buttons where they were');
  await tapOn('again');
  await page.waitFor('gourdfray.shown.runs === 2 && gourdfray.shown.idle && gourdfray.shown.waitKind === 1',
                     10000, 'the second game at its name prompt');
  assert.equal(await page.evaluate('document.activeElement.id'), 'answer', "where the phone types at the second game's name");
  assert.equal(await page.evaluate(`document.getElementById('break').disabled`), false, 'Break in the second game');
  // A tap on the picture brings back a keyboard that was put away.
  await page.evaluate(`document.getElementById('answer').blur()`);
  await page.tap(picture.cx, picture.cy);
  assert.equal(await page.evaluate('document.activeElement.id'), 'answer', 'the keyboard back after a tap');
  await page.insertText('Bob');
  await page.press('Enter', { text: '\r', code: 'Enter', keyCode: 13 });
  await said(page, 'What colour is your bean?');
}, { before: (page) => page.emulatePhone(390, 844) });

await check('Break at the title before anything else, and the sound setting kept for the next visit', async (page) => {
  const b = await rectOf(page, 'break');
  await page.click(b.cx, b.cy);
  await said(page, '*Break*');
  await said(page, 'Hit any key to return to system');
  await page.type('x');
  await page.waitFor('gourdfray.shown.ended', 5000, 'the end');
  // Turned down twice and muted with the buttons, after the end: kept.
  for (const id of ['quieter', 'quieter', 'mute']) { const r = await rectOf(page, id); await page.click(r.cx, r.cy); }
  assert.equal(await page.evaluate(`document.getElementById('level').textContent`), '20%');
  await page.navigate(`${server.url}/`);
  await page.waitFor(loaded, 20000, 'the page again');
  assert.equal(await page.evaluate('document.title'), 'Gourdfray (muted)');
  assert.equal(await page.evaluate(`document.getElementById('mute').getAttribute('aria-pressed')`), 'true');
  assert.equal(await page.evaluate(`document.getElementById('level').textContent`), '20%');
  assert.equal(await page.evaluate('gourdfray.shown.level'), 0);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.press('m', { text: 'm', keyCode: 77, modifiers: 1 });
  assert.equal(await page.evaluate('gourdfray.shown.level'), 20, 'the volume kept while muted');
});

// A hidden tab is a game suspended: its clock stands, its sound is silent,
// and the banner goes on from the scroll it stood at once shown again.
await check('a hidden tab in the middle of a banner: the game stands still and goes on when shown', async (page) => {
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.type('VIXOR\nRED\n');
  await page.waitFor('gourdfray.shown.scrolls > 20', 30000, 'the first banner scrolling');
  // Another tab in front of it, in its window.
  const { targetId } = await page.browser.send('Target.createTarget', { url: 'about:blank', browserContextId: page.context });
  await page.waitFor('gourdfray.shown.hidden', 5000, 'the tab hidden');
  const [scrolls, clock] = await page.evaluate('[gourdfray.shown.scrolls, gourdfray.clockMs()]');
  assert.equal(await page.evaluate('gourdfray.audio.context.state'), 'suspended', 'the sound while hidden');
  await pause(500);  // time for scrolls that must not come
  assert.equal(await page.evaluate('gourdfray.shown.scrolls'), scrolls, 'scrolls while hidden');
  assert.ok(await page.evaluate('gourdfray.clockMs()') - clock < 5, "the game's clock while hidden");
  await page.browser.send('Target.closeTarget', { targetId });
  await page.send('Page.bringToFront');
  await page.waitFor(`!gourdfray.shown.hidden && gourdfray.shown.scrolls > ${scrolls}`, 5000, 'the banner going on');
  console.log(`  hidden at scroll ${scrolls} (the game's clock at ${clock.toFixed(1)} ms), still there 500 ms later;` +
              ` shown again, on from it (${await page.evaluate('gourdfray.shown.scrolls')} now)`);
  // The audio context resumes on its own thread: waited for, not assumed.
  await page.waitFor(`gourdfray.audio.context.state === 'running'`, 10000, 'the sound when shown');
});

await check('with scripts off, the page says it needs them', async (page) => {
  assert.match(await page.evaluate('document.querySelector("body noscript").textContent'), /needs JavaScript/);
  assert.equal(await page.evaluate(`document.getElementById('screen').getAttribute('role')`), 'application');
  assert.ok(await page.evaluate(`document.getElementById('screen').getAttribute('aria-label').length > 20`));
  await page.send('Emulation.setScriptExecutionDisabled', { value: true });
  await page.navigate(`${server.url}/`);
  // (DevTools still evaluates with the page's scripts off.)
  assert.deepEqual(await page.evaluate(`[document.querySelector('noscript p')?.textContent,
    getComputedStyle(document.getElementById('stage')).display, getComputedStyle(document.getElementById('controls')).display]`),
    ['Gourdfray needs JavaScript: turn it on for this page to play.', 'none', 'none'], 'the line, and nothing else');
  await page.send('Emulation.setScriptExecutionDisabled', { value: false });
});

// Where everything is, on a phone upright and on its side and on a desktop.
await check('the whole picture at 4:3 as large as fits, the buttons beside it and a finger wide on a phone', async (page) => {
  // 844 x 190: a phone on its side with its keyboard open.
  for (const [width, height, phone] of [[390, 844, true], [844, 390, true], [844, 190, true], [1280, 800, false]]) {
    if (phone) await page.emulatePhone(width, height);
    else {
      await page.send('Emulation.clearDeviceMetricsOverride');
      await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    }
    await page.waitFor(`innerWidth === ${width}`, 5000, 'the new size');
    await pause(300);
    const at = `${width} x ${height}`;
    const picture = await rectOf(page, 'screen');
    assert.ok(Math.abs(picture.w * 3 - picture.h * 4) <= 4, `${at}: the picture at 4:3 (${picture.w} x ${picture.h})`);
    assert.ok(picture.x >= 0 && picture.y >= 0 && picture.x + picture.w <= width && picture.y + picture.h <= height,
              `${at}: the picture on the screen (${JSON.stringify(picture)})`);
    const buttons = [];
    for (const id of ['break', 'mute', 'quieter', 'louder', 'full', 'help']) buttons.push([id, await rectOf(page, id)]);
    const room = (width < height ? width : height * 4 / 3 - 150);
    // Centred in the room the buttons leave: as much room each side of it.
    const stage = await rectOf(page, 'stage');
    assert.ok(Math.abs((picture.x - stage.x) - (stage.x + stage.w - picture.x - picture.w)) <= 2 &&
              Math.abs((picture.y - stage.y) - (stage.y + stage.h - picture.y - picture.h)) <= 2,
              `${at}: the picture centred (${JSON.stringify(picture)} in ${JSON.stringify(stage)})`);
    assert.ok(picture.w >= room * 0.9 || picture.h >= height * 0.8, `${at}: the picture as large as fits (${picture.w})`);
    for (const [id, b] of buttons) {
      assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.w <= width && b.y + b.h <= height, `${at}: ${id} on the screen`);
      const overlaps = b.x < picture.x + picture.w && picture.x < b.x + b.w && b.y < picture.y + picture.h && picture.y < b.y + b.h;
      assert.ok(!overlaps, `${at}: ${id} over the picture`);
      if (phone) assert.ok(b.w >= 44 && b.h >= 44, `${at}: ${id} a finger wide (${b.w} x ${b.h})`);
    }
    const layout = await page.evaluate('gourdfray.shown.layout');
    const device = await page.evaluate('[document.getElementById("screen").width, devicePixelRatio]');
    assert.ok(Math.abs(device[0] - picture.w * device[1]) <= 1, `${at}: the canvas in device pixels (${device} for ${picture.w})`);
    assert.ok(layout[2] >= device[0] - 3, `${at}: the picture across the canvas (${layout})`);
    if (process.env.SHOTS) writeFileSync(join(process.env.SHOTS, `page-${width}x${height}.png`), await page.screenshot());
  }
});

// Sharp scaling on a canvas of 1600 x 1200: twice over exactly, then
// smoothed the rest of the way, so two rows in three are a row of the
// picture as it is; plain smoothing from 400 rows would leave one in three.
await check('sharp: whole multiples copied exactly, the rest smoothed', async (page) => {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1600, height: 1300, deviceScaleFactor: 1, mobile: false });
  await page.waitFor('document.getElementById("screen").width === 1600', 5000, 'the canvas at 1600');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  const [pure, blends] = await page.evaluate(`(() => {
    const screen = document.getElementById('screen');
    const shot = screen.getContext('2d').getImageData(0, 0, 1600, 1200).data;
    const picture = gourdfray.picture.getContext('2d').getImageData(0, 0, 720, 400).data;
    const [x, y, w, h, ww, wh] = gourdfray.shown.layout;
    // Column 800 of the canvas shows picture column 360 (a boundary falls at neither).
    const sx = Math.floor((800 - x + 0.5) * ww / w / (ww / 720));
    let pure = 0, blends = 0;
    for (let row = y; row < y + h; ++row) {
      const got = shot[(row * 1600 + 800) * 4 + 1];
      const exact = [...Array(400).keys()].some((r) => picture[(r * 720 + sx) * 4 + 1] === got &&
        Math.abs(r - (row - y + 0.5) * 400 / h) < 1);
      if (exact) ++pure; else ++blends;
    }
    return [pure, blends];
  })()`);
  assert.ok(pure >= 0.6 * (pure + blends), `rows shown exactly: ${pure} of ${pure + blends}`);
});

await check('a reload asks first in the middle of a fight, and not at the title', async (page) => {
  const dialogs = [];
  page.browser.listeners.push((m) => {
    if (m.sessionId === page.sessionId && m.method === 'Page.javascriptDialogOpening') {
      dialogs.push(m.params.type);
      page.send('Page.handleJavaScriptDialog', { accept: false });
    }
  });
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.navigate(`${server.url}/`);
  assert.deepEqual(dialogs, [], 'dialogs at the title');
  await page.waitFor(loaded, 20000, 'the page again');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.type('Bob\nBLUE\n');
  await page.waitFor('gourdfray.shown.idle && gourdfray.shown.waitKind === 0 && gourdfray.shown.inFight');
  await page.evaluate('window.stillHere = true');
  const reloaded = page.send('Page.reload').catch(() => {});
  for (let waited = 0; dialogs.length === 0 && waited < 5000; waited += 50) await pause(50);
  await reloaded;
  await pause(300);
  assert.deepEqual(dialogs, ['beforeunload'], 'dialogs in the fight');
  assert.equal(await page.evaluate('window.stillHere === true'), true, 'the page kept');
});

// The offline copy, from a sub-path of a host that serves the worklet's
// script as plain text (the page gives it its type itself).
{
  const host = await serve({ '/game/': pageDir }, {
    typeOf: (file, type) => (file.endsWith('speaker-worklet.js') ? 'text/plain' : type),
  });
  await check('offline after one visit, from a sub-path, with the worklet served as text', async (page) => {
    await page.evaluate('navigator.serviceWorker.ready.then(() => true)');
    await page.waitFor('navigator.serviceWorker.controller !== null', 10000, 'the offline copy in charge');
    const manifest = await page.evaluate(`fetch('manifest.webmanifest').then((r) => r.json())`);
    assert.equal(manifest.name, 'Gourdfray');
    assert.ok(manifest.icons.length >= 2, 'icons in the manifest');
    for (const icon of manifest.icons)
      assert.equal(await page.evaluate(`fetch(${JSON.stringify(icon.src)}).then((r) => r.headers.get('content-type'))`),
                   'image/png', icon.src);
    host.close();
    await page.navigate(`${host.url}/game/?fast-banner`);
    await page.waitFor(loaded, 20000, 'the page with the network gone');
    await page.click(100, 100);
    await said(page, "What is your bean's name?");
  }, { url: `${host.url}/game/` });
}

await check('the built index.html from file:// plays, as the single file beside it', async (page) => {
  assert.match(await page.evaluate('location.href'), /\/gourdfray\.html$/);
  await page.click(100, 100);
  await said(page, "What is your bean's name?");
  assert.equal(await page.evaluate('gourdfray.shown.sound'), 'on');
  const magenta = await page.evaluate(`(() => {
    const p = gourdfray.picture.getContext('2d').getImageData(0, 0, 720, 400).data;
    let n = 0;
    for (let i = 0; i < p.length; i += 4) n += p[i] === 0xAA && p[i + 1] === 0 && p[i + 2] === 0xAA ? 1 : 0;
    return n;
  })()`);
  assert.ok(magenta > 20000, `the title's magenta frame: ${magenta} pixels`);
}, { url: pathToFileURL(join(resolve(pageDir), 'index.html')).href });

await browser.close();

// Firefox ESR, headless: the page in a frame of a page that reports back.
async function inFirefox() {
  const name = 'Firefox ESR: the title screen and the name prompt, pixel for pixel';
  if (process.env.ONLY && !name.includes(process.env.ONLY)) return;
  if (!existsSync(firefox)) { console.log(`skipped: ${name} (no ${firefox})`); return; }
  headless('', '--png', join(work, 'firefox'));
  const profile = mkdtempSync(join(tmpdir(), 'gourdfray-firefox-'));
  writeFileSync(join(profile, 'user.js'), [
    'browser.shell.checkDefaultBrowser', 'datareporting.policy.dataSubmissionEnabled', 'app.update.auto',
    'browser.aboutwelcome.enabled', 'toolkit.telemetry.enabled',
  ].map((p) => `user_pref("${p}", false);`).join('\n') + '\nuser_pref("browser.startup.homepage_override.mstone", "ignore");\n');
  let report;
  const reported = new Promise((resolve) => { report = resolve; });
  const host = await serve({ '/ref/': work, '/test/': here, '/': pageDir },
                           { onPost: (path, body) => { if (path === '/report') report(JSON.parse(body)); } });
  const url = `${host.url}/test/firefox-title.html?page=/&ref=/ref/firefox/screen-0001.png`;
  const child = spawn(firefox, ['--headless', '--no-remote', '--profile', profile, url],
                      { stdio: 'ignore', env: { ...process.env, MOZ_HEADLESS: '1' } });
  const timeout = new Promise((resolve) => setTimeout(() => resolve({ ok: false, error: 'no report in 180 s' }), 180000));
  try {
    const r = await Promise.race([reported, timeout]);
    assert.ok(r.ok, r.error);
    assert.equal(r.differ, 0, 'pixels that differ from the desktop picture');
    inOrder(r.spoken, ['GOURDFRAY', "What is your bean's name?"]);
    console.log(`ok: ${name} (sound: ${r.sound}${r.note ? '; ' + r.note : ''})`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED: ${name}\n${e.stack}`);
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => { if (child.exitCode !== null) resolve(); else child.once('exit', resolve); });
    host.close();
    rmSync(profile, { recursive: true, force: true });
  }
}
await inFirefox();

server.close();
rmSync(work, { recursive: true, force: true });
if (failures.length) process.exit(1);
