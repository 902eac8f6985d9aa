// The page in headless Chromium against the headless run of the same keys:
// the canvas pixel for pixel against the desktop renderer's picture (--png),
// the speaker's output for the title melody against --wav, and the end of
// the game on the page.
//
//   node page_test.mjs PAGE_DIR GOURDFRAY_BINARY
//
// Exits 77 (skipped) when the page or Chromium is not there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, serve } from './browser.mjs';

const [pageDir, binary] = process.argv.slice(2);
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
for (const [what, path] of [['the page', join(pageDir ?? '', 'gourdfray.wasm')], ['Chromium', chromium]]) {
  if (!existsSync(path)) {
    console.log(`skipped: ${what} is not there (${path})`);
    process.exit(77);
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

async function check(name, body) {
  const page = await browser.newPage();
  try {
    await page.navigate(`${server.url}/`);
    await page.waitFor('window.gourdfray && gourdfray.shown.ready && gourdfray.audio', 20000, 'the page');
    await body(page);
    console.log(`ok: ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED: ${name}\n${e.stack}\npage console:\n${page.console.join('\n')}`);
  } finally {
    await page.send('Page.close').catch(() => {});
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
    const canvas = document.getElementById('screen').getContext('2d');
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
  await page.press('m', { text: 'm', keyCode: 77, modifiers: 1 });
  assert.equal(await page.evaluate('document.title'), 'Gourdfray');
  assert.equal(await page.evaluate('gourdfray.shown.keys'), keys, 'keys the game got from F11 and Alt+M');
  // Ctrl+C at the prompt breaks; the next key ends the game.
  await page.press('c', { text: '\x03', keyCode: 67, modifiers: 2 });
  await page.waitFor('gourdfray.shown.idle');
  await page.type('x');
  await page.waitFor('gourdfray.shown.ended', 5000, 'the end');
  assert.equal(await page.evaluate('gourdfray.shown.endStatus'), 0);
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

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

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
await check("the oracle's motif after silences, twice: each burst as in --wav, the second turned down", async (page) => {
  headless('{Wait 1}Z\n7\n{Wait 1}x{Wait 1}', '--wav', join(work, 'oracle.wav'));
  const want = bursts(soundRuns(readWav(join(work, 'oracle.wav'))));
  assert.equal(want.length, 3, 'bursts in the headless run: the title melody and two motifs');
  await captureSound(page);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await pause(1000);
  await page.type('Z\n7\n');
  await page.waitFor('gourdfray.shown.idle');
  await pause(1000);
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

await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });
if (failures.length) process.exit(1);
