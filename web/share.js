// A fight as a link: the page's address with the game's recording (as
// --record writes it), deflated and base64url-encoded after "#r1." in the
// fragment, which never reaches a server. Opening such a link watches that
// fight at its own pace (the game's own replay, share.cpp), then offers to
// play. A recording file dropped on the page, or chosen with Watch, is
// watched the same way. page.js calls in at three places: before a game's
// main (beforeMain), when a game ends (ended), and for its status lines.
'use strict';
(function () {
  const prefix = 'r1.';
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
  const $ = (id) => document.getElementById(id);

  function base64url(bytes) {
    let out = '', bits = 0, held = 0;
    for (const b of bytes) {
      bits = (bits << 8 | b) & 0xFFFFFF; held += 8;
      while (held >= 6) { held -= 6; out += alphabet[(bits >> held) & 63]; }
    }
    if (held > 0) out += alphabet[(bits << (6 - held)) & 63];
    return out;
  }
  // Nothing for a character no link has, a digit too many, or bits past
  // the last byte that an encoder leaves 0.
  function fromBase64url(text) {
    const out = [];
    let bits = 0, held = 0, digits = 0;
    for (const ch of text.replace(/\s+/g, '')) {
      const v = alphabet.indexOf(ch);
      if (v < 0) return null;
      digits++;
      bits = (bits << 6 | v) & 0xFFFFFF; held += 6;
      if (held >= 8) { held -= 8; out.push((bits >> held) & 0xFF); }
    }
    if (digits % 4 === 1 || (held > 0 && (bits & ((1 << held) - 1)) !== 0)) return null;
    return new Uint8Array(out);
  }
  async function through(stream, bytes) {
    const piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Uint8Array(await new Response(piped).arrayBuffer());
  }
  const largest = 16 << 20;

  async function fragmentOf(recording) {
    return prefix + base64url(await through(new CompressionStream('deflate'), new TextEncoder().encode(recording)));
  }
  function pageAddress() { return location.href.split('#')[0]; }

  // The recording in a fragment, or a line that says what is wrong with it.
  async function recordingOf(fragment) {
    const m = /^r(\d+)\.(.*)$/s.exec(fragment);
    if (!m) return { error: 'This link holds no recording of a fight.' };
    if (m[1] !== '1')
      return { error: `This link's recording is of a newer format (r${m[1]}) than this page reads (r1).` };
    const packed = fromBase64url(m[2]);
    if (!packed) return { error: 'This link is damaged or cut short: its recording cannot be read.' };
    try {
      const bytes = await through(new DecompressionStream('deflate'), packed);
      if (bytes.length > largest) return { error: 'This link\'s recording is larger than a fight can be.' };
      return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
    } catch {
      return { error: 'This link is damaged or cut short: its recording does not unpack.' };
    }
  }

  const share = {
    lastLink: null,   // the last link made, for whoever looks (the tests do)
    replaying: false,
    replayLine: null,
    module: null,
  };
  window.gourdfrayShare = share;

  // The fragment of the address the page was opened with, read once.
  const opened = location.hash.length > 1 ? recordingOf(location.hash.slice(1)) : Promise.resolve(null);
  let openedUsed = false;

  function say(line) { const note = $('note'); if (note) note.textContent = line; }

  // Before the game's main: a link's recording replaces the first game.
  share.beforeMain = async (M) => {
    share.module = M;
    share.replaying = false;
    // At the name question after a fight: that fight's link is on offer.
    let fights = 0;
    const waiting = M.page.waiting;
    M.page.waiting = (kind) => {
      waiting(kind);
      if (kind !== 1 || share.replaying || M._gourdfray_fights_over() === fights) return;
      fights = M._gourdfray_fights_over();
      // Once the game has written this wait's check, before it waits.
      setTimeout(offerLink, 0);
    };
    if (openedUsed) return;
    openedUsed = true;
    const got = await opened;
    if (!got) return;
    if (got.error) { say(got.error); return; }
    const size = M.lengthBytesUTF8(got.text) + 1;
    const pointer = M._malloc(size);
    M.stringToUTF8(got.text, pointer, size);
    const ok = M._gourdfray_set_replay(pointer);
    M._free(pointer);
    if (!ok) { say(`This link's recording cannot be played: ${M.UTF8ToString(M._gourdfray_replay_error())}.`); return; }
    share.replaying = true;
    say('Watching a recorded fight at its own pace: Ctrl+C (Break) leaves it.');
  };

  // A game has ended: a replay says how, a game played offers its link.
  share.ended = (M) => {
    if (M !== share.module) return null;
    share.endedAtMs = M.page.nowMs();
    if (share.replaying) {
      share.replaying = false;
      const state = M._gourdfray_replay_state();
      share.replayLine = state === 5
        ? 'This fight does not play the same in this version of the game: the replay stops at the first screen that differs.'
        : state === 4 ? 'You left the recorded fight. Play again to fight yourself.'
          : state === 3 ? 'The recorded fight ends here. Play again to fight yourself.'
            : 'The recorded fight is over. Play again to fight yourself.';
      say(share.replayLine);
      return share.replayLine;
    }
    if (recordingNow()) offerLink();
    return null;
  };

  // The link made now, and said: its length, and the button that gives it.
  async function offerLink() {
    const link = await share.linkNow();
    if (!link) return;
    share.offered = link;
    say(`That fight can be watched again from a link of ${link.length} characters: press Share.`);
  }

  function recordingNow() {
    const M = share.module;
    return M && M._gourdfray_recording ? M.UTF8ToString(M._gourdfray_recording()) : '';
  }

  // The link of the game played (or watched) so far: shared where the
  // browser can, else on the clipboard, and always said on the page.
  async function shareNow() {
    const recording = recordingNow();
    let link;
    if (recording) link = `${pageAddress()}#${await fragmentOf(recording)}`;
    else if (location.hash.length > 1) link = location.href;
    else { say('Nothing to share yet: play first.'); return; }
    share.lastLink = link;
    try {
      if (navigator.share) {
        await navigator.share({ title: 'Gourdfray', text: 'A fight in Gourdfray', url: link });
        say(`Shared a link of ${link.length} characters.`);
        return;
      }
    } catch (e) {
      if (e?.name === 'AbortError') return;
    }
    try {
      await navigator.clipboard.writeText(link);
      say(`The link (${link.length} characters) is on the clipboard.`);
    } catch {
      say(`The link (${link.length} characters): ${link}`);
    }
  }
  share.linkNow = async () => {
    const recording = recordingNow();
    return recording ? `${pageAddress()}#${await fragmentOf(recording)}` : null;
  };

  // A recording from a file: the page opens its link, which watches it.
  async function watchFile(file) {
    if (!file) return;
    if (file.size > largest) { say(`${file.name} is larger than a recording can be.`); return; }
    const fragment = await fragmentOf(await file.text());
    // A new fragment reloads the page through hashchange; the same one here.
    if (location.hash === '#' + fragment) location.reload();
    else location.hash = fragment;
  }

  // The page's Share and Watch buttons (page.js makes them) call these.
  share.shareNow = shareNow;
  const chooser = $('recording-file');
  chooser?.addEventListener('change', () => watchFile(chooser.files[0]));
  addEventListener('dragover', (event) => { event.preventDefault(); });
  addEventListener('drop', (event) => {
    event.preventDefault();
    watchFile(event.dataTransfer?.files?.[0]);
  });
  // Another link opened in this tab (the address changed by hand): watch it.
  addEventListener('hashchange', () => { if (location.hash.startsWith('#' + prefix)) location.reload(); });
})();
