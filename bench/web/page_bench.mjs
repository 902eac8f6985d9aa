// The page's figures in headless Chromium, for one build or several side by
// side: the bytes of its files (and gzipped -9), the bytes a first visit
// transfers (the page's and its service worker's, once the offline copy is
// whole), load to the title screen, the CPU of the renderer, GPU and audio
// service processes and the page's wake-ups a second at a prompt with the
// cursor blinking, at a key wait with nothing blinking and during the
// showcase, and the showcase's length (RED's Enter to the name prompt) on
// the headless display and on displays of 60 and 120 Hz (animation frames
// at that rate). With --screenshots DIR, pictures of each page too;
// --no-length leaves out the showcase's lengths (a minute each).
//
//   node bench/web/page_bench.mjs [NAME=]DIR... [--screenshots DIR]
//   bench/web/side_by_side.sh builds main's page and this one and runs both
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Browser, serve } from '../../tests/web/browser.mjs';
import { countWakeUps, displayAt } from './wake_ups.mjs';

const args = process.argv.slice(2);
const shotsAt = args.indexOf('--screenshots');
const shotDir = shotsAt >= 0 ? args.splice(shotsAt, 2)[1] : null;
const lengthsAt = args.indexOf('--no-length');
const lengths = lengthsAt < 0;
if (!lengths) args.splice(lengthsAt, 1);
const builds = (args.length ? args : ['build-web']).map((a, i) => {
  const [name, dir] = a.includes('=') ? a.split('=') : [`page ${i + 1}`, a];
  return { name, dir };
});
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const results = builds.map(() => ({}));
const put = (i, what, value) => { results[i][what] = value; };


const browser = await Browser.launch();

async function open(url, hz = null) {
  const page = await browser.newPage({ fresh: true });
  if (hz) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: displayAt(hz) });
  await page.send('Page.addScriptToEvaluateOnNewDocument', { source: countWakeUps });
  await page.navigate(url);
  await page.waitFor('window.gourdfray && gourdfray.shown.firstPictureMs !== null && gourdfray.audio');
  return page;
}

// Chromium's audio service runs in a utility process of its own type.
const isAudio = (type) => type === 'utility' || /audio/i.test(type);

// CPU seconds of the renderer, GPU and audio service processes
// and the page's wake-ups, over `ms` of wall time, as % of one core and a second.
async function cpuOver(page, ms) {
  const cpu = async () => {
    const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
    const sum = (type) => processInfo.filter((p) => p.type === type).reduce((s, p) => s + p.cpuTime, 0);
    const audio = processInfo.filter((p) => isAudio(p.type)).reduce((s, p) => s + p.cpuTime, 0);
    return { renderer: sum('renderer'), gpu: sum('GPU'), utility: audio,
             wakeUps: await page.evaluate('wakeUps.frames + wakeUps.timers + wakeUps.messages') };
  };
  const before = await cpu();
  const t0 = Date.now();
  await sleep(ms);
  const after = await cpu();
  const wall = (Date.now() - t0) / 1000;
  const f = (k) => (k === 'wakeUps' ? 1 : 100) * (after[k] - before[k]) / wall;
  return { renderer: f('renderer'), gpu: f('gpu'), utility: f('utility'), wakeUps: f('wakeUps'),
           sum: f('renderer') + f('gpu') + f('utility') };
}

async function cpuFigures(i, page, what, windows) {
  const r = [];
  for (let w = 0; w < windows; ++w) r.push(await cpuOver(page, 3000));
  const m = (k) => median(r.map((x) => x[k]));
  put(i, `${what}: renderer % of a core`, m('renderer').toFixed(2));
  put(i, `${what}: GPU process %`, m('gpu').toFixed(2));
  put(i, `${what}: audio service %`, m('utility').toFixed(2));
  put(i, `${what}: renderer + GPU + audio %`, m('sum').toFixed(2));
  put(i, `${what}: page wake-ups a second`, m('wakeUps').toFixed(1));
}

async function shot(i, page, name) {
  if (!shotDir) return;
  mkdirSync(shotDir, { recursive: true });
  writeFileSync(join(shotDir, `${builds[i].name.replace(/\W+/g, '-')}-${name}.png`), await page.screenshot());
}

for (const [i, { dir }] of builds.entries()) {
  // The files, and what gzip -9 makes of them.
  let all = 0, allGz = 0;
  for (const f of readdirSync(dir).sort()) {
    const bytes = readFileSync(join(dir, f));
    const gz = gzipSync(bytes, { level: 9 }).length;
    put(i, `file ${f} (bytes / gzipped)`, `${bytes.length} / ${gz}`);
    if (f !== 'gourdfray.html') { all += bytes.length; allGz += gz; }
  }
  put(i, 'the folder, single file aside (bytes / gzipped)', `${all} / ${allGz}`);

  const server = await serve({ '/': dir }, { cacheControl: 'no-cache' });
  const url = `${server.url}/`;

  // A first visit: every response's bytes on the wire, the page's and its
  // service worker's, until the offline copy is whole.
  {
    const page = await browser.newPage({ fresh: true });
    let bytes = 0, requests = 0;
    const sessions = new Set([page.sessionId]);
    const listener = (m) => {
      if (m.method === 'Target.attachedToTarget' && m.params.targetInfo.type === 'service_worker') {
        sessions.add(m.params.sessionId);
        browser.send('Network.enable', {}, m.params.sessionId).catch(() => {});
        browser.send('Runtime.runIfWaitingForDebugger', {}, m.params.sessionId).catch(() => {});
      }
      if (sessions.has(m.sessionId) && m.method === 'Network.loadingFinished') {
        bytes += m.params.encodedDataLength;
        requests++;
      }
    };
    browser.listeners.push(listener);
    await browser.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
    await page.send('Network.enable');
    await page.navigate(url);
    await page.waitFor('window.gourdfray && gourdfray.shown.firstPictureMs !== null && gourdfray.audio');
    // The offline copy whole: the worker active, its cache filled.
    await page.waitFor(`navigator.serviceWorker.ready.then(async (r) => r.active?.state === 'activated' &&
      (await caches.keys()).length > 0)`, 20000, 'the offline copy');
    await sleep(500);
    await browser.send('Target.setAutoAttach', { autoAttach: false, waitForDebuggerOnStart: false, flatten: true });
    browser.listeners.splice(browser.listeners.indexOf(listener), 1);
    put(i, 'first visit: requests, bytes transferred (uncompressed host)', `${requests}, ${bytes}`);
    await page.close();
  }

  const loads = [];
  for (let k = 0; k < 7; ++k) {
    const page = await open(url);
    loads.push(await page.evaluate('gourdfray.shown.firstPictureMs'));
    await page.close();
  }
  put(i, 'load to the title screen, median of 7 (ms)', median(loads).toFixed(0));

  {
    const page = await open(url);
    await sleep(300);
    await shot(i, page, 'title-before-the-first-key');
    await page.click(100, 100);
    await page.waitFor('gourdfray.shown.idle');
    await sleep(1500);
    await shot(i, page, 'name-prompt');
    await cpuFigures(i, page, 'at the name prompt, cursor blinking', 3);
    await page.type('Bob\nBLUE\n');
    await page.waitFor('gourdfray.shown.idle && gourdfray.shown.waitKind === 0');
    await sleep(1500);
    await cpuFigures(i, page, 'at a key wait, nothing blinking', 3);
    await page.type('x');
    await page.waitFor('gourdfray.shown.idle');
    await sleep(300);
    await shot(i, page, 'battle');
    await page.close();
  }
  {
    const page = await open(url);
    await page.click(100, 100);
    await page.waitFor('gourdfray.shown.idle');
    await page.type('VIXOR\nRED\n');
    // The first banner: its 143 scrolls, each a frame of its own.
    await page.waitFor('gourdfray.shown.scrolls > 0');
    const t0 = Date.now();
    await page.waitFor('gourdfray.shown.scrolls >= 143');
    put(i, "the first banner's 143 scrolls (ms)", Date.now() - t0);
    await cpuFigures(i, page, 'during the showcase', 5);
    await shot(i, page, 'showcase');
    // Records that reached the speaker after their first sample was due.
    put(i, 'records heard late in the showcase so far', await page.evaluate(`new Promise((resolve) => {
      const port = gourdfray.audio.node.port;
      port.onmessage = (e) => resolve(e.data.lateRecords);
      port.postMessage([{ type: 'report' }]);
    })`));
    await page.close();
  }
  // The showcase from RED's Enter to the name prompt, on the page's clock.
  for (const hz of lengths ? [null, 60, 120] : []) {
    const page = await open(url, hz);
    await page.click(100, 100);
    await page.waitFor('gourdfray.shown.idle');
    await page.type('VIXOR\nRED');
    // Timed in the page: from the Enter to the first look that finds the
    // prompt back (looked for every 2 ms).
    await page.evaluate(`window.showcaseFrom = null; window.showcaseTo = null;
      addEventListener('keydown', (e) => {
        if (e.key !== 'Enter' || showcaseFrom !== null) return;
        showcaseFrom = performance.now();
        const look = () => {
          const s = gourdfray.shown;
          if (s.scrolls > 0 && s.waitKind === 1 && s.idle) showcaseTo = performance.now();
          else setTimeout(look, 2);
        };
        look();
      }, true)`);
    await page.type('\n');
    await page.waitFor('showcaseTo !== null', 180000, 'the name prompt again');
    const ms = await page.evaluate('showcaseTo - showcaseFrom');
    put(i, `the showcase, RED to the name prompt, ${hz ? `${hz} Hz display` : 'headless display'} (s)`,
        (ms / 1000).toFixed(2));
    await page.close();
  }
  server.close();
}
await browser.close();

// One row a figure, one column a build.
const rows = [...new Set(results.flatMap((r) => Object.keys(r)))];
const width = Math.max(...rows.map((r) => r.length));
console.log(['figure'.padEnd(width), ...builds.map((b) => b.name.padStart(18))].join(' | '));
for (const row of rows)
  console.log([row.padEnd(width), ...results.map((r) => String(r[row] ?? '-').padStart(18))].join(' | '));
