// Where the renderer's and GPU process's threads spend the showcase, from a
// Chromium trace: the top-level events of each thread by self time (time
// not inside a child event on the same thread), as ms a second of wall time.
//   node bench/web/trace_showcase.mjs DIR [SECONDS]
import { showcasePastFirstBanner } from './showcase.mjs';

const [dir = 'build-web', seconds = '4'] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const { browser, server, page } = await showcasePastFirstBanner(dir);

const events = [];
let complete;
const done = new Promise((r) => { complete = r; });
browser.listeners.push((m) => {
  if (m.method === 'Tracing.dataCollected') events.push(...m.params.value);
  if (m.method === 'Tracing.tracingComplete') complete();
});
await browser.send('Tracing.start', {
  transferMode: 'ReportEvents',
  traceConfig: { includedCategories: ['toplevel', 'blink', 'cc', 'gpu', 'viz', 'v8', 'devtools.timeline',
    'disabled-by-default-devtools.timeline', 'blink.user_timing', 'renderer.scheduler', 'audio', 'webaudio'] },
});
await sleep(Number(seconds) * 1000);
await browser.send('Tracing.end');
await done;

const names = new Map();
for (const e of events)
  if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
  else if (e.ph === 'M' && e.name === 'process_name') names.set(`${e.pid}`, e.args.name);
const wall = Number(seconds);
// Complete events (X) and begin/end pairs, nested per thread: self times.
const byThread = new Map();
for (const e of events) {
  const k = `${e.pid}:${e.tid}`;
  if (!byThread.has(k)) byThread.set(k, []);
  if (e.ph === 'X') byThread.get(k).push({ name: e.name, ts: e.ts, end: e.ts + (e.dur ?? 0) });
}
for (const [k, list] of byThread) {
  const proc = names.get(k.split(':')[0]) ?? '?';
  if (!/Renderer|GPU/i.test(proc)) continue;
  list.sort((a, b) => a.ts - b.ts || b.end - a.end);
  const self = new Map();
  let busy = 0;
  const stack = [];
  for (const e of list) {
    while (stack.length && stack.at(-1).end <= e.ts) stack.pop();
    if (stack.length) stack.at(-1).child += Math.min(e.end, stack.at(-1).end) - e.ts;
    else busy += e.end - e.ts;
    e.child = 0;
    stack.push(e);
  }
  for (const e of list) self.set(e.name, (self.get(e.name) ?? 0) + (e.end - e.ts - e.child));
  if (busy / 1000 / wall < 2) continue;
  console.log(`${proc} ${names.get(k) ?? k}: busy ${(busy / 1000 / wall).toFixed(1)} ms/s`);
  for (const [n, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 14))
    console.log(`   ${(v / 1000 / wall).toFixed(2).padStart(7)} ms/s  ${n}`);
}
await browser.close();
server.close();
