// The page's folder made whole after the build: the manifest, the service
// worker with its build digest and file list, and gourdfray.html, the
// single-file copy (the scripts, the game's and the speaker's modules and the
// font inlined) that plays from a file:// address or a download.
//   node assemble.mjs SOURCE_DIR PAGE_DIR
import { createHash } from 'node:crypto';
import { gzipSync } from 'node:zlib';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [source, page] = process.argv.slice(2);
const read = (name) => readFileSync(join(page, name));
const icons = [192, 512].filter((n) => existsSync(join(page, `icon-${n}.png`)));

const manifest = {
  name: 'Gourdfray',
  short_name: 'Gourdfray',
  description: 'One bean against Harry the Evil Spleen, in blocks and beeps.',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'any',
  background_color: '#000000',
  theme_color: '#000000',
  icons: icons.map((n) => ({ src: `icon-${n}.png`, sizes: `${n}x${n}`, type: 'image/png', purpose: 'any' })),
};
writeFileSync(join(page, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// What the offline copy keeps: everything the page fetches ("./" is how the
// folder itself is asked for, and index.html is that same page: fetched
// once, kept once).
const files = ['index.html', 'page.js', 'share.js', 'gourdfray.js', 'gourdfray.wasm', 'speaker-worklet.js', 'speaker.wasm',
  'vga-font.psf', 'manifest.webmanifest', ...['32', '192', '512'].map((n) => `icon-${n}.png`)]
  .filter((f) => existsSync(join(page, f)));
const digest = createHash('sha256');
for (const f of files) digest.update(f).update('\0').update(read(f));
const build = digest.digest('hex').slice(0, 16);
const worker = readFileSync(join(source, 'sw.js'), 'utf8')
  .replace('@BUILD@', build)
  .replace('@FILES@', JSON.stringify(['./', ...files.filter((f) => f !== 'index.html')]));
writeFileSync(join(page, 'sw.js'), worker);

// The single file: the same page, its scripts in place, its files as data.
const script = (text) => `<script>${text.replace(/<\/script/gi, '<\\/script')}</script>`;
const carried = {
  'gourdfray.wasm': read('gourdfray.wasm').toString('base64'),
  'speaker.wasm': read('speaker.wasm').toString('base64'),
  'vga-font.psf': read('vga-font.psf').toString('base64'),
  'speaker-worklet.js': read('speaker-worklet.js').toString('utf8'),
};
let html = read('index.html').toString('utf8')
  .replace(/<link rel="manifest"[^>]*>\n/, '')
  .replace(/<link rel="apple-touch-icon"[^>]*>\n/, '')
  .replace(/<link rel="preload"[^>]*>\n/g, '');
if (existsSync(join(page, 'icon-32.png')))
  html = html.replace('href="icon-32.png"', `href="data:image/png;base64,${read('icon-32.png').toString('base64')}"`);
else
  html = html.replace(/<link rel="icon"[^>]*>\n/, '');
const scripts = [
  script(`window.gourdfrayFiles = ${JSON.stringify(carried)};`),
  script(read('gourdfray.js').toString('utf8')),
  script(read('share.js').toString('utf8')),
  script(read('page.js').toString('utf8')),
].join('\n');
const tags = '<script src="gourdfray.js"></script>\n<script src="share.js"></script>\n<script src="page.js"></script>';
if (!html.includes(tags)) throw new Error('index.html: the script tags are not where assemble.mjs looks');
html = html.replace(tags, () => scripts);
writeFileSync(join(page, 'gourdfray.html'), html);

// The sizes the README points to, measured on what was built: each file's
// bytes and what gzip -9 makes of it.
const sized = [...files, 'sw.js', 'gourdfray.html'].sort();
const sizes = sized.map((f) => {
  const bytes = read(f);
  return `${f}\t${bytes.length}\t${gzipSync(bytes, { level: 9 }).length}`;
});
writeFileSync(join(page, 'sizes.txt'), `file\tbytes\tgzipped\n${sizes.join('\n')}\n`);
console.log(`assembled ${page}: build ${build}, ${files.length} files kept offline, gourdfray.html ${html.length} bytes`);
