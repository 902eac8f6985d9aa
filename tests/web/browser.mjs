// Headless Chromium for the page's tests and benchmarks, driven through the
// DevTools protocol on a pipe (no browser download, no npm package), and a
// static server for the page's folder on a free port of localhost.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.psf': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves each of `roots` (url prefix -> folder) on 127.0.0.1; `typeOf`
// may change the content type a file is served with, and `onPost` is given
// the path and body of each POST.
// `cacheControl` is what the browser is told about keeping the files; each
// has an ETag, so that a browser that asks again is answered 304.
export async function serve(roots, { typeOf = (file, type) => type, onPost = null, cacheControl = 'no-store' } = {}) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    if (request.method === 'POST' && onPost) {
      let body = '';
      request.on('data', (d) => { body += d; });
      request.on('end', () => { onPost(path, body); response.writeHead(204); response.end(); });
      return;
    }
    for (const [prefix, folder] of Object.entries(roots)) {
      if (!path.startsWith(prefix)) continue;
      const file = normalize(join(folder, path.slice(prefix.length) || 'index.html'));
      if (!file.startsWith(normalize(folder))) break;
      try {
        const stat = statSync(file);
        if (!stat.isFile()) break;
        const etag = `"${stat.size}-${stat.mtimeMs}"`;
        const headers = { 'content-type': typeOf(file, types[extname(file)] ?? 'application/octet-stream'),
                          'cache-control': cacheControl, etag };
        if (request.headers['if-none-match'] === etag) {
          response.writeHead(304, headers);
          response.end();
          return;
        }
        response.writeHead(200, headers);
        response.end(readFileSync(file));
        return;
      } catch { break; }
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`,
           close: () => { server.close(); server.closeAllConnections(); } };
}

export class Browser {
  static async launch(executable = process.env.CHROMIUM ?? '/usr/bin/chromium') {
    const profile = mkdtempSync(join(tmpdir(), 'gourdfray-chromium-'));
    const child = spawn(executable, [
      '--headless=new', '--no-sandbox', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
      '--no-first-run', '--no-default-browser-check', '--disable-extensions',
      '--disable-background-networking', '--disable-component-update', '--mute-audio',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--window-size=1024,800', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const browser = new Browser(child, profile, () => stderr);
    await new Promise((resolve, reject) => {
      child.once('spawn', resolve);
      child.once('error', reject);
    });
    return browser;
  }

  constructor(child, profile, stderr) {
    this.child = child;
    this.profile = profile;
    this.stderr = stderr;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += chunk;
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id && this.pending.has(message.id)) {
          const { resolve, reject, method } = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else resolve(message.result);
        } else {
          for (const l of this.listeners) l(message);
        }
      }
    });
    child.once('exit', () => {
      for (const { reject, method } of this.pending.values())
        reject(new Error(`${method}: Chromium ended\n${this.stderr()}`));
      this.pending.clear();
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      // A call the browser never answers fails the check instead of the run.
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer from Chromium in 30 s`));
      }, 30000);
      const settle = (f) => (value) => { clearTimeout(timer); f(value); };
      this.pending.set(id, { resolve: settle(resolve), reject: settle(reject), method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // A tab; `fresh`: in a browser context of its own, as a first visit
  // (nothing kept by the tabs before it: storage, caches, service workers).
  async newPage({ fresh = false } = {}) {
    const context = fresh ? (await this.send('Target.createBrowserContext')).browserContextId : undefined;
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', browserContextId: context });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    page.context = context;
    // Input goes only to the tab in front.
    await page.send('Page.bringToFront');
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    try { await this.send('Browser.close'); } catch { /* gone already */ }
    await new Promise((resolve) => {
      if (this.child.exitCode !== null) resolve();
      else { this.child.once('exit', resolve); setTimeout(() => this.child.kill('SIGKILL'), 5000); }
    });
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled')
        this.console.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      if (m.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + (m.params.exceptionDetails.exception?.description ??
                                           m.params.exceptionDetails.text));
    });
  }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  // Closes the tab, and its browser context if it had one of its own.
  // (Disposing of the context closes its tabs without asking them first.)
  async close() {
    if (this.context) await this.browser.send('Target.disposeBrowserContext', { browserContextId: this.context }).catch(() => {});
    else await this.send('Page.close').catch(() => {});
  }

  async navigate(url) {
    const loaded = new Promise((resolve) => {
      const l = (m) => {
        if (m.sessionId === this.sessionId && m.method === 'Page.loadEventFired') {
          this.browser.listeners.splice(this.browser.listeners.indexOf(l), 1);
          resolve();
        }
      };
      this.browser.listeners.push(l);
    });
    await this.send('Page.navigate', { url });
    await loaded;
  }

  // The value of an expression (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails)
      throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Polls until the expression is true; fails after `ms` with what it saw.
  async waitFor(expression, ms = 20000, what = expression) {
    const until = Date.now() + ms;
    for (;;) {
      if (await this.evaluate(expression)) return;
      if (Date.now() > until)
        throw new Error(`waited ${ms} ms for ${what}\npage console:\n${this.console.join('\n')}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // One key as a keyboard gives it: key down (with its text) and up.
  async press(key, { text, code, keyCode, modifiers = 0 } = {}) {
    const down = { type: text ? 'keyDown' : 'rawKeyDown', key, code, modifiers,
                   windowsVirtualKeyCode: keyCode, text };
    await this.send('Input.dispatchKeyEvent', down);
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, modifiers,
                                                windowsVirtualKeyCode: keyCode });
  }

  // Typed text, a character at a time; "\n" is Enter.
  async type(text) {
    for (const c of text) {
      if (c === '\n') await this.press('Enter', { text: '\r', code: 'Enter', keyCode: 13 });
      else await this.press(c, { text: c, keyCode: c.toUpperCase().charCodeAt(0) });
    }
  }

  // A finger's tap on a touch screen.
  async tap(x, y) {
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  // Text as a phone's keyboard inserts it into the focused field.
  async insertText(text) { await this.send('Input.insertText', { text }); }

  // The page as a phone of this size shows it: touch, no mouse, `scale`
  // device pixels to a CSS pixel.
  async emulatePhone(width, height, scale = 3) {
    await this.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: scale, mobile: true,
        screenOrientation: width > height ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 } });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
