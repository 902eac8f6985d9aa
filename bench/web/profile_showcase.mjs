// Where the showcase's CPU goes in the page: the CPU of each thread of the
// renderer and GPU processes (from /proc), what the page did a second
// (animation frames, timers, messages on its ports, posts of records to the
// speaker, pictures drawn, scrolls) and, unless PROFILE=0, the DevTools
// protocol's sampling profiler: self time by function on the page's thread.
// (The profiler's own thread is gone when the threads are read again; its
// cost shows only in the renderer's total.)
//   node bench/web/profile_showcase.mjs DIR [SECONDS]
import { showcasePastFirstBanner } from './showcase.mjs';
import { countWakeUps } from './wake_ups.mjs';

const [dir = 'build-web', seconds = '5'] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { browser, server, page } = await showcasePastFirstBanner(dir, countWakeUps);
await page.send('Profiler.enable');
await page.send('Profiler.setSamplingInterval', { interval: 200 });
const counts = 'JSON.stringify({ ...wakeUps, pictures: gourdfray.shown.frames, scrolls: gourdfray.shown.scrolls })';
const before = JSON.parse(await page.evaluate(counts));
const cpu = async () => {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((s, p) => s + p.cpuTime, 0);
};
const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
// Per thread of the renderer: where the CPU goes outside the page's script.
const { readFileSync, readdirSync } = await import('node:fs');
const threads = () => {
  const t = new Map();
  for (const p of processInfo.filter((p) => p.type === 'renderer' || p.type === 'GPU'))
    for (const tid of readdirSync(`/proc/${p.id}/task`)) {
      try {
        const stat = readFileSync(`/proc/${p.id}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = `${p.type} ${name}`;
        t.set(key, (t.get(key) ?? 0) + Number(f[11]) + Number(f[12]));
      } catch { /* gone */ }
    }
  return t;
};
const th0 = threads();
const c0 = await cpu();
const profiling = process.env.PROFILE !== '0';
if (profiling) await page.send('Profiler.start');
const t0 = Date.now();
await sleep(Number(seconds) * 1000);
const { profile } = profiling ? await page.send('Profiler.stop') : { profile: { nodes: [], samples: [], timeDeltas: [] } };
const wall = (Date.now() - t0) / 1000;
const c1 = await cpu();
const th1 = threads();
for (const [k, v] of [...th1].map(([k, v]) => [k, v - (th0.get(k) ?? 0)]).sort((a, b) => b[1] - a[1]).slice(0, 12))
  console.log(`thread ${k}: ${(v / wall).toFixed(1)}% of a core`);
const after = JSON.parse(await page.evaluate(counts));
const self = new Map();
const dt = new Map(profile.nodes.map((n) => [n.id, 0]));
for (let i = 0; i < profile.samples.length; ++i) dt.set(profile.samples[i], dt.get(profile.samples[i]) + profile.timeDeltas[i]);
for (const n of profile.nodes) {
  const f = n.callFrame;
  const key = `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
  self.set(key, (self.get(key) ?? 0) + dt.get(n.id));
}
const total = [...self.values()].reduce((a, b) => a + b, 0);
console.log(`renderer ${(100 * (c1 - c0) / wall).toFixed(1)}% of a core over ${wall.toFixed(1)} s;`,
  Object.keys(after).map((k) => `${k} ${((after[k] - before[k]) / wall).toFixed(1)}/s`).join(', '));
for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30))
  console.log(`${(100 * v / total).toFixed(1).padStart(5)}%  ${(v / 1000 / wall).toFixed(1).padStart(6)} ms/s  ${k}`);
await browser.close();
server.close();
