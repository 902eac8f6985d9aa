// The page's figures in headless Chromium: load to the title screen, the
// sizes of what is fetched (gzipped), and the tab's CPU at a prompt and
// during the showcase. With --screenshots DIR, also pictures of the page.
//
//   node bench/web/page_bench.mjs build-web [--screenshots DIR]
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Browser, serve } from '../../tests/web/browser.mjs';

const pageDir = process.argv[2] ?? 'build-web';
const shotsAt = process.argv.indexOf('--screenshots');
const shotDir = shotsAt > 0 ? process.argv[shotsAt + 1] : null;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

console.log('what the page fetches (bytes, and gzipped -9):');
let total = 0, totalGz = 0, gameGz = 0;
for (const f of readdirSync(pageDir).sort()) {
  const bytes = readFileSync(join(pageDir, f));
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length; totalGz += gz;
  if (f === 'gourdfray.wasm' || f === 'gourdfray.js') gameGz += gz;
  console.log(`  ${f.padEnd(20)} ${String(bytes.length).padStart(8)} ${String(gz).padStart(8)}`);
}
console.log(`  ${'all'.padEnd(20)} ${String(total).padStart(8)} ${String(totalGz).padStart(8)}`);
console.log(`  gourdfray.wasm + gourdfray.js gzipped: ${gameGz} bytes`);

const server = await serve({ '/': pageDir });
const browser = await Browser.launch();

async function open() {
  const page = await browser.newPage();
  await page.navigate(`${server.url}/`);
  await page.waitFor('window.gourdfray && gourdfray.shown.firstPictureMs !== null && gourdfray.audio');
  return page;
}

const loads = [];
for (let i = 0; i < 7; ++i) {
  const page = await open();
  loads.push(await page.evaluate('gourdfray.shown.firstPictureMs'));
  await page.send('Page.close');
}
console.log(`load to the title screen (from navigation, ${loads.length} loads): median ` +
            `${median(loads).toFixed(0)} ms, range ${Math.min(...loads).toFixed(0)} to ${Math.max(...loads).toFixed(0)} ms`);

// CPU seconds of every renderer process (the tab's main thread, its audio
// worklet, its compositor) and of the GPU process, over `ms` of wall time.
async function cpuOver(ms) {
  const cpu = async () => {
    const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
    const sum = (type) => processInfo.filter((p) => p.type === type).reduce((s, p) => s + p.cpuTime, 0);
    return { renderer: sum('renderer'), gpu: sum('GPU') };
  };
  const before = await cpu();
  const t0 = Date.now();
  await sleep(ms);
  const after = await cpu();
  const wall = (Date.now() - t0) / 1000;
  return { renderer: 100 * (after.renderer - before.renderer) / wall, gpu: 100 * (after.gpu - before.gpu) / wall };
}

async function cpuFigures(what, windows) {
  const r = [];
  for (let i = 0; i < windows; ++i) r.push(await cpuOver(3000));
  console.log(`CPU ${what} (${windows} windows of 3 s): renderer median ${median(r.map((x) => x.renderer)).toFixed(1)}%, ` +
              `GPU process median ${median(r.map((x) => x.gpu)).toFixed(1)}% of one core`);
}

async function shot(page, name) {
  if (!shotDir) return;
  mkdirSync(shotDir, { recursive: true });
  writeFileSync(join(shotDir, `${name}.png`), await page.screenshot());
}

{
  const page = await open();
  await sleep(300);
  await shot(page, 'title-before-the-first-key');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await shot(page, 'title');
  await cpuFigures('at the name prompt', 3);
  await page.type('Bob\nBLUE\n');
  await page.waitFor('gourdfray.shown.idle');
  await page.type('x');
  await page.waitFor('gourdfray.shown.idle');
  await sleep(300);
  await shot(page, 'battle');
  await page.send('Page.close');
}
{
  const page = await open();
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.type('VIXOR\nRED\n');
  // The first banner: its 143 scrolls, each a frame of its own.
  await page.waitFor('gourdfray.shown.scrolls > 0');
  const t0 = Date.now();
  await page.waitFor('gourdfray.shown.scrolls >= 143');
  const banner = Date.now() - t0;
  const refresh = await page.evaluate(`new Promise((resolve) => {
    const times = [];
    const f = (t) => { times.push(t); if (times.length < 31) requestAnimationFrame(f);
                       else resolve(30000 / (times[30] - times[0])); };
    requestAnimationFrame(f);
  })`);
  console.log(`the first banner's 143 scrolls took ${banner} ms (the page's frames at ${refresh.toFixed(0)} Hz)`);
  await sleep(200);
  await shot(page, 'showcase-banner');
  await cpuFigures('during the showcase', 5);
  await shot(page, 'showcase');
  const late = await page.evaluate(`new Promise((resolve) => {
    const port = gourdfray.audio.node.port;
    port.onmessage = (e) => resolve(e.data.lateRecords);
    port.postMessage([{ type: 'report' }]);
  })`);
  console.log(`records the speaker got too late to play whole, after 15 s of the showcase: ${late}`);
  await page.send('Page.close');
}

await browser.close();
server.close();
