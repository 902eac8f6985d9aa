// The page's own wake-ups, counted by a script that runs before the page's:
// animation frames, timers (the scheduler's delayed tasks among them) and
// messages on its ports (the page's task queue), and the posts of records to the speaker with the records they
// carry. The counts are in window.wakeUps.
export const countWakeUps = `(() => {
  const n = window.wakeUps = { frames: 0, timers: 0, messages: 0, posts: 0, records: 0 };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (f) => raf((t) => { n.frames++; f(t); });
  const timeout = window.setTimeout.bind(window);
  window.setTimeout = (f, ms, ...a) => timeout(() => { n.timers++; f(...a); }, ms);
  if (window.scheduler?.postTask) {
    const postTask = scheduler.postTask.bind(scheduler);
    scheduler.postTask = (f, options) => postTask(() => { n.timers++; return f(); }, options);
  }
  const onmessage = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');
  Object.defineProperty(MessagePort.prototype, 'onmessage', {
    get() { return onmessage.get.call(this); },
    set(f) { onmessage.set.call(this, (e) => { n.messages++; f(e); }); },
  });
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (m, ...a) {
    if (Array.isArray(m)) { n.posts++; n.records += m.length; }
    return post.call(this, m, ...a);
  };
})();`;

// A display of `hz` frames a second, as far as the page can tell: its
// animation frames come at that rate, each with its frame's start as the
// time (a script that runs before the page's, and before countWakeUps).
export const displayAt = (hz) => `(() => {
  const period = 1000 / ${hz};
  const timeout = window.setTimeout.bind(window);
  let waiting = [], timer = null;
  const tick = () => {
    timer = null;
    const t = Math.floor(performance.now() / period) * period;
    const now = waiting;
    waiting = [];
    for (const f of now) { try { f(t); } catch (e) { timeout(() => { throw e; }); } }
  };
  window.requestAnimationFrame = (f) => {
    waiting.push(f);
    if (timer === null) timer = timeout(tick, period - (performance.now() % period));
    return waiting.length;
  };
})();`;
