// A fight played in the page by keys, then its share link opened in a new
// tab: the replay comes to the same screen and sound at every wait (its
// recorded checks, each compared as it plays) and takes as long as the
// fight did, within 1%; the same recording checks on the desktop; a link
// with one character changed gives a line on the page, not a fight. The
// same recording kept as a file, chosen with Watch… or dropped on the
// page, replays the same way.
//
//   node share_test.mjs PAGE_DIR GOURDFRAY_BINARY
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Browser, serve } from './browser.mjs';

const [pageDir, binary] = process.argv.slice(2);
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
if (!existsSync(join(pageDir ?? '', 'gourdfray.wasm')) || !existsSync(chromium)) {
  console.log('skipped: the page or Chromium is not there');
  process.exit(process.env.CI === 'true' ? 1 : 77);
}
const work = mkdtempSync(join(tmpdir(), 'gourdfray-share-test-'));
const server = await serve({ '/': pageDir });
const browser = await Browser.launch(chromium);
const failures = [];
const loaded = 'window.gourdfray && gourdfray.shown.ready && gourdfray.audio';

async function check(name, body) {
  const page = await browser.newPage();
  try {
    await body(page);
    console.log(`ok: ${name}`);
  } catch (e) {
    failures.push(name);
    console.log(`FAILED: ${name}\n${e.stack}\npage console:\n${page.console.join('\n')}`);
  } finally {
    await page.send('Page.close').catch(() => {});
  }
}

let link = null, fightMs = 0, recording = '';
await check('a fight played by keys to the next name question offers a link of under 1,000 characters', async (page) => {
  await page.navigate(`${server.url}/`);
  await page.waitFor(loaded, 20000, 'the page');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle', 20000, 'the name question');
  await page.type('Bob\n');
  await page.waitFor('gourdfray.shown.idle', 20000, 'the colour question');
  await page.type('BLUE\n');
  // A key at each wait, as a player gives them, until the fight is over
  // (the next name question).
  for (let i = 0; i < 100; ++i) {
    await page.waitFor('gourdfray.shown.idle', 30000, `wait ${i}`);
    if (await page.evaluate('gourdfray.shown.waitKind') === 1) break;
    await page.type(' ');
  }
  await page.waitFor('gourdfray.shown.idle && gourdfray.shown.waitKind === 1', 30000, 'the next name question');
  // The fight over, its link is on offer.
  await page.waitFor(`!!gourdfrayShare.offered && /watched again from a link/.test(document.getElementById('note').textContent)`,
                     30000, 'the offer of the link');
  fightMs = await page.evaluate('gourdfrayShare.module.page.nowMs()');
  recording = await page.evaluate('gourdfrayShare.module.UTF8ToString(gourdfrayShare.module._gourdfray_recording())');
  link = await page.evaluate('gourdfrayShare.linkNow()');
  assert.equal(await page.evaluate('gourdfrayShare.offered'), link);
  assert.ok(link.startsWith(`${server.url}/#r1.`), link.slice(0, 80));
  console.log(`  the fight: ${recording.length} bytes of recording, ${(fightMs / 1000).toFixed(2)} s, ` +
              `a link of ${link.length} characters (${link.length - link.indexOf('#') - 1} after #)`);
  // The fight is the browser's own (its time of day): its length varies. A
  // fight of the usual size (the example is 1,106 bytes) links in
  // under 1,000 characters, and any link packs its recording well.
  const fragment = link.length - link.indexOf('#') - 1;
  if (recording.length <= 1200) assert.ok(link.length < 1000, `a link of ${link.length} characters`);
  assert.ok(fragment < recording.length * 0.7, `${recording.length} bytes of recording in ${fragment} characters`);
  // The Share button puts it on the clipboard (or shares it) and says so.
  await page.evaluate(`document.getElementById('share').click()`);
  // The offer's line already says "link": wait for the Share button's own.
  await page.waitFor(`!!gourdfrayShare.lastLink && /(Shared a link|The link)/.test(document.getElementById('note').textContent)`,
                     30000, 'the line of the link');
  assert.equal(await page.evaluate('gourdfrayShare.lastLink'), link);
  // The desktop reads the same link and finds every check as recorded: the
  // recording runs out at the wait it was taken at (status 3), no check differs.
  let err = '';
  try {
    execFileSync(binary, ['--headless', '--keys', link, '--dump', '/dev/null'], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    assert.equal(e.status, 3, String(e.stderr));
    err = String(e.stderr);
  }
  assert.doesNotMatch(err, /not the one recorded/, err);
});

await check('the link in a new tab replays the fight to the same screens, as long within 1%, then offers to play', async (page) => {
  assert.ok(link, 'a link from the fight');
  await page.navigate(link);
  await page.waitFor(loaded, 20000, 'the page');
  await page.waitFor('gourdfrayShare.replaying', 10000, 'the replay to begin');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.ended', fightMs + 30000, 'the replay to end');
  const state = await page.evaluate('gourdfrayShare.module._gourdfray_replay_state()');
  assert.equal(state, 3, 'the replay ran out where the fight was shared, every check equal (5: a screen differed)');
  const replayMs = await page.evaluate('gourdfrayShare.endedAtMs');
  console.log(`  replayed in ${(replayMs / 1000).toFixed(2)} s against ${(fightMs / 1000).toFixed(2)} s played`);
  assert.ok(Math.abs(replayMs - fightMs) <= fightMs * 0.01, `${replayMs} ms against ${fightMs} ms`);
  assert.match(await page.evaluate(`document.getElementById('status').textContent`), /Play again/);
  assert.equal(await page.evaluate(`document.getElementById('again').hidden`), false);
});

// Evaluated until true, through the page loading itself again (its
// context goes in the middle of that).
async function waitAcrossReload(page, expression, ms, what) {
  const until = Date.now() + ms;
  for (;;) {
    try {
      if (await page.evaluate(expression)) return;
    } catch {}
    if (Date.now() > until) throw new Error(`waited ${ms} ms for ${what}\npage console:\n${page.console.join('\n')}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The fight's recording as a file a player kept, given to the page as its
// file chooser gives it (DevTools sets the Watch… button's input) or
// dropped on it.
const recordingFile = join(work, 'fight.txt');
const givings = [
  ['chosen with Watch\u2026', async (page) => {
    const { result } = await page.send('Runtime.evaluate', { expression: `document.getElementById('recording-file')` });
    assert.ok(result.objectId, 'the page has the Watch button\'s file input');
    await page.send('DOM.setFileInputFiles', { files: [recordingFile], objectId: result.objectId });
  }],
  ['dropped on the page', async (page) => {
    await page.evaluate(`(() => {
      const data = new DataTransfer();
      data.items.add(new File([${JSON.stringify(recording)}], 'fight.txt', { type: 'text/plain' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      return true;
    })()`);
  }],
];
for (const [how, give] of givings) {
  await check(`a recording file ${how} replays the fight to the same screens`, async (page) => {
    assert.ok(recording && link, 'a recording from the fight');
    writeFileSync(recordingFile, recording);
    await page.navigate(`${server.url}/`);
    await page.waitFor(loaded, 20000, 'the page');
    await page.evaluate('window.beforeTheFile = true');
    await give(page);
    // The page opens the recording's link, which loads it again to watch it.
    await waitAcrossReload(page, `!window.beforeTheFile && !!(${loaded}) && gourdfrayShare.replaying`, 30000,
                           'the replay to begin');
    assert.equal(await page.evaluate('location.hash'), link.slice(link.indexOf('#')), 'the link of that recording');
    await page.click(100, 100);
    await page.waitFor('gourdfray.shown.ended', fightMs + 30000, 'the replay to end');
    const state = await page.evaluate('gourdfrayShare.module._gourdfray_replay_state()');
    assert.equal(state, 3, 'the replay ran out where the fight was kept, every check equal (5: a screen differed)');
    assert.match(await page.evaluate(`document.getElementById('status').textContent`), /Play again/);
  });
}

await check('a link with one character changed gives a line, and the game to play, not a fight', async (page) => {
  assert.ok(link, 'a link from the fight');
  const at = link.indexOf('#') + 4 + Math.floor((link.length - link.indexOf('#') - 4) / 2);
  const changed = link.slice(0, at) + (link[at] === 'A' ? 'B' : 'A') + link.slice(at + 1);
  await page.navigate(changed);
  await page.waitFor(loaded, 20000, 'the page');
  await page.waitFor(`/damaged/.test(document.getElementById('note').textContent)`, 10000, 'the line');
  assert.equal(await page.evaluate('gourdfrayShare.replaying'), false);
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle && gourdfray.shown.waitKind === 1', 20000, 'the name question of a game');
});

await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });
if (failures.length) {
  console.log(`${failures.length} failed: ${failures.join('; ')}`);
  process.exit(1);
}
