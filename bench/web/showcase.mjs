// The page built in DIR in a browser of its own, its showcase started and
// past its first banner's 143 scrolls: where the showcase's profiles begin.
// `source`, when given, runs in the page before the page's own scripts.
import { Browser, serve } from '../../tests/web/browser.mjs';

export async function showcasePastFirstBanner(dir, source) {
  const browser = await Browser.launch();
  const server = await serve({ '/': dir }, { cacheControl: 'no-cache' });
  const page = await browser.newPage();
  if (source) await page.send('Page.addScriptToEvaluateOnNewDocument', { source });
  await page.navigate(`${server.url}/`);
  await page.waitFor('window.gourdfray && gourdfray.shown.firstPictureMs !== null && gourdfray.audio');
  await page.click(100, 100);
  await page.waitFor('gourdfray.shown.idle');
  await page.type('VIXOR\nRED\n');
  await page.waitFor('gourdfray.shown.scrolls >= 143');
  return { browser, server, page };
}
