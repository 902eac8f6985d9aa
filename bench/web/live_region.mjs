// What a screen reader hears of one whole fight that has a superpower in
// it: the page is played (any key at every key wait) until a fight ends,
// again from a fresh tab until one had a superpower, and every line given
// to the live region is printed, with the region's own last lines.
//   node bench/web/live_region.mjs [DIR] [TRIES]
import { Browser, serve } from '../../tests/web/browser.mjs';

const [dir = 'build-web', tries = '8'] = process.argv.slice(2);
const browser = await Browser.launch();
const server = await serve({ '/': dir });
const superpower = /^(EVIL )?SUPERPOWA!!!$/;
let fight = null;
for (let t = 1; t <= Number(tries) && !fight; ++t) {
  const page = await browser.newPage({ fresh: true });
  await page.navigate(`${server.url}/`);
  await page.waitFor('window.gourdfray && gourdfray.shown.ready && gourdfray.audio');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.type('Bob\nBLUE\n');
  // Any key at each key wait, until the name question comes back.
  for (;;) {
    await page.waitFor('gourdfray.shown.idle', 120000, 'the next wait');
    if (await page.evaluate('gourdfray.shown.waitKind') === 1) break;
    await page.type(' ');
  }
  const spoken = await page.evaluate('gourdfray.shown.spoken');
  const region = await page.evaluate(`[...document.getElementById('spoken').children].map((p) => p.textContent)`);
  console.log(`fight ${t}: ${spoken.length} lines, ${spoken.some((l) => superpower.test(l)) ? 'a superpower' : 'no superpower'}`);
  if (spoken.some((l) => superpower.test(l))) fight = { spoken, region };
  await page.close();
}
if (fight) {
  console.log('every line the live region was given, in order:');
  for (const line of fight.spoken) console.log(`  ${line}`);
  console.log(`the region's last ${fight.region.length} lines are the last given: ${
    JSON.stringify(fight.region) === JSON.stringify(fight.spoken.slice(-fight.region.length))}`);
}
await browser.close();
server.close();
process.exit(fight ? 0 : 1);
