// The game in a browser tab. The game runs on the page's own thread; every
// wait it makes (for a key, for the speaker, for a frame of the banner) is
// an asynchronous call into the page (library.js) that Asyncify unwinds and
// resumes, so the page goes on drawing and listening in between.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/sound.h"
#include "game/game_state.h"
#include "platform/picture/screen_picture.h"
#include "platform/picture/vga_font.h"
#include "platform/realtime/key_queue.h"
#include "platform/realtime/frame_clock.h"
#include "platform/realtime/sound_keys.h"
#include "platform/web/dom_keys.h"
#include "platform/web/spoken_lines.h"
#include "platform/picture/scaling.h"
#include "share.h"

extern "C" {
// library.js: the page's side.
void gourdfray_page_wait_key();             // returns once a key may be there
double gourdfray_page_now_ms();             // since the game's clock started
// Returns once the clock is there; `changed`: the screen is not what was
// last drawn.
void gourdfray_page_sleep_until(double ms, int changed);
int gourdfray_page_time_of_day();           // hundredths since midnight
void gourdfray_page_waiting(int kind);
void gourdfray_page_before_scroll();        // returns once the screen was shown
void gourdfray_page_bell();
// The speaker's level (0 to 100, 0 when muted), the setting, the tab's title.
void gourdfray_page_sound_setting(int level, int muted, int volume, const char* title);
void gourdfray_page_play(int kind, int frequencyHz, double lengthCounts, double startTicks,
                         double nowTicks);
void gourdfray_page_silence(double atTicks, double nowTicks);
void gourdfray_page_ended(int status, const char* message);
void gourdfray_page_speak(const char* lines);  // lines of text, each ended by \n
}

namespace gourdfray {
namespace {

// Alt+M, Alt+- and Alt+=, as in the window and the terminal, from the
// setting the page kept (gourdfray_set_sound, before the game starts).
void soundChanged(const SoundSetting& s) {
    gourdfray_page_sound_setting(s.muted ? 0 : s.volume, s.muted ? 1 : 0, s.volume, soundTitle(s));
}
std::optional<SoundKeys> soundKeys;

// The keys wait in the KeyQueue every real keyboard uses (Break at once, 15
// typed ahead, the sound keys taken); the page only never blocks on it.
class PageKeys final : public KeySource {
public:
    std::optional<Key> nextKey() override {
        while (queue.waitingKeys() == 0 && !breakRequested()) gourdfray_page_wait_key();
        return queue.nextKey();
    }
    void waiting(WaitKind kind) override { queue.waiting(kind); }
    KeyQueue queue{true, {[](const Key& k) { return soundKeys && soundKeys->take(k); }, [] { gourdfray_page_bell(); }}};
};

Ticks ticksAt(double ms) { return static_cast<Ticks>(std::floor(ms * (ticksPerSecond / 1000.0))); }

// What the screen held when it was last drawn: a wait that changed nothing
// on it asks the page for no frame.
std::optional<ConsoleState> drawnScreen;
bool screenChanged() {
    const ConsoleState now = snapshotConsole();
    const ConsoleState* was = drawnScreen ? &*drawnScreen : nullptr;
    return !was || now.cells != was->cells || now.cursorShown != was->cursorShown ||
           (now.cursorShown && (now.cursorRow != was->cursorRow || now.cursorColumn != was->cursorColumn ||
                                now.insertMode != was->insertMode));
}

// The lines a screen reader hears: at a wait every row, at a sleep or a
// scroll (shows go on without the player) the rows the game has finished.
// The same screen, cursor row and hit points as the last time, asked the
// same way, have nothing new to say (a show's sleeps mostly change nothing).
SpokenLines spoken;
struct SpokenFrom {
    ConsoleState screen;
    bool complete = false;
    std::string beanName;
    int beanHp = 0, harryHp = 0;
};
std::optional<SpokenFrom> lastSpoken;
void speakNew(bool complete) {
    const ConsoleState screen = snapshotConsole();
    if (lastSpoken && lastSpoken->complete == complete && lastSpoken->screen.cursorRow == screen.cursorRow &&
        lastSpoken->beanHp == gameState.beanHp && lastSpoken->harryHp == gameState.harryHp &&
        lastSpoken->beanName == gameState.beanName && lastSpoken->screen.cells == screen.cells)
        return;
    lastSpoken = SpokenFrom{screen, complete, gameState.beanName, gameState.beanHp, gameState.harryHp};
    std::string text;
    const std::vector<Fighter> fighters{{gameState.beanName, gameState.beanHp},
                                        {"Harry the Evil Spleen", gameState.harryHp}};
    for (const std::string& line : spoken.next(screen, complete, fighters)) text += line + '\n';
    if (!text.empty()) gourdfray_page_speak(text.c_str());
}

class PageTime final : public TimeSource {
public:
    Ticks now() override { return ticksAt(gourdfray_page_now_ms()); }
    void sleepUntil(Ticks t) override {
        // The first tick at or after t, in milliseconds; the page sleeps
        // until its clock reads at least that.
        const double ms = double(t) * 1000.0 / double(ticksPerSecond);
        if (now() < t) speakNew(false);
        while (now() < t && !breakRequested()) gourdfray_page_sleep_until(ms, screenChanged() ? 1 : 0);
    }
    std::int32_t timeOfDayHundredths() override { return gourdfray_page_time_of_day(); }
};

class PageDisplay final : public Display {
public:
    void waiting(WaitKind kind) override {
        speakNew(true);
        gourdfray_page_waiting(static_cast<int>(kind));
    }
    void beforeScroll() override {
        if (fastBanner) return;
        speakNew(false);
        gourdfray_page_before_scroll();
    }
    void bell() override { gourdfray_page_bell(); }
    bool fastBanner = false;
};

class PageSound final : public SoundOutput {
public:
    explicit PageSound(TimeSource& time) : time_(time) {}
    void play(const SoundRecord& r) override {
        gourdfray_page_play(static_cast<int>(r.kind), r.frequencyHz, r.lengthCounts,
                            double(r.start), double(time_.now()));
    }
    void silence(Ticks at) override { gourdfray_page_silence(double(at), double(time_.now())); }

private:
    TimeSource& time_;
};

PageKeys pageKeys;
PageTime pageTime;
PageDisplay pageDisplay;
PageSound pageSound(pageTime);

std::optional<ScreenPicture> picture;
// The picture as the canvas takes it: RGBA, 720 x 400.
std::vector<std::uint8_t> canvasPixels(std::size_t(pictureWidth) * pictureHeight * 4, 0xFF);

}  // namespace
}  // namespace gourdfray

using namespace gourdfray;

extern "C" {

// The font's bytes (a PSF file, gunzipped); 0 and a message on the page's
// console when they are not a font the picture can use.
EMSCRIPTEN_KEEPALIVE int gourdfray_set_font(const char* bytes, int length) {
    std::string error;
    const std::optional<VgaFont> font =
        parsePsfFont(std::string_view(bytes, std::size_t(length)), "the page's font", error);
    if (!font) {
        emscripten_log(EM_LOG_ERROR, "%s", error.c_str());
        return 0;
    }
    picture.emplace(*font);
    return 1;
}

// A key press from the page: 1 when it waits for the game, 2 for full
// screen, 3 for Break (the page cuts the game's sleep short), 4 when the
// keyboard took it for itself (a sound key) or had no room for it, 0 when
// it is not the game's. The page keeps the browser's own use away from all
// but 0.
EMSCRIPTEN_KEEPALIVE int gourdfray_key_down(const char* key, int ctrl, int alt, int shift, int meta) {
    const DomKey k = mapDomKey(key, {ctrl != 0, alt != 0, shift != 0, meta != 0});
    if (int use = 0; replayTakesKey(k, use)) return use;
    switch (k.use) {
        case DomKeyUse::Game: {
            const std::size_t before = pageKeys.queue.waitingKeys();
            pageKeys.queue.push({k.key});
            if (breakRequested()) return 3;
            return pageKeys.queue.waitingKeys() > before ? 1 : 4;
        }
        case DomKeyUse::FullScreen: return 2;
        case DomKeyUse::Browser: return 0;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* gourdfray_canvas_pixels() { return canvasPixels.data(); }

// Brings the canvas's pixels to the screen as it stands in this frame of
// the 70 Hz clock. Gives the rows of cells that changed and the phases, as
// (first * 32 + last) * 4 + blink * 2 + cursor; the rows are 0 when none did.
EMSCRIPTEN_KEEPALIVE int gourdfray_draw(double frame) {
    const auto f = static_cast<std::uint64_t>(frame);
    const bool blinkOn = blinkOnInFrame(f), cursorOn = cursorOnInFrame(f);
    const int phases = (blinkOn ? 2 : 0) | (cursorOn ? 1 : 0);
    if (!picture) return phases;
    drawnScreen = snapshotConsole();
    if (!picture->update(*drawnScreen, blinkOn, cursorOn)) return phases;
    const int first = picture->firstChangedRow(), last = picture->lastChangedRow();
    const std::size_t from = std::size_t(first - 1) * cellHeight * pictureWidth;
    const std::size_t to = std::size_t(last) * cellHeight * pictureWidth;
    const Rgb* in = picture->pixels() + from;
    std::uint8_t* out = canvasPixels.data() + from * 4;
    for (std::size_t i = from; i < to; ++i, ++in, out += 4) {
        out[0] = in->red;
        out[1] = in->green;
        out[2] = in->blue;
    }
    return (first * 32 + last) * 4 + phases;
}

// The next frame after `frame` in which the picture changes by itself: a
// change of the blink phase while a cell blinks, of the cursor's while it is
// shown; -1 when neither is on the screen, and nothing is due until the game
// changes it.
EMSCRIPTEN_KEEPALIVE double gourdfray_next_phase_change(double frame) {
    const ConsoleState screen = snapshotConsole();
    bool blinks = false;
    for (const auto& row : screen.cells)
        for (const Cell& c : row) blinks = blinks || attributeBlinks(c.attribute);
    if (!blinks && !screen.cursorShown) return -1;
    const auto f = static_cast<std::uint64_t>(frame);
    std::uint64_t next = f + 1;
    while ((!blinks || blinkOnInFrame(next) == blinkOnInFrame(f)) &&
           (!screen.cursorShown || cursorOnInFrame(next) == cursorOnInFrame(f)))
        ++next;
    return double(next);
}

// The window's sharp scaling for a canvas of w x h device pixels: where the
// picture goes and the whole multiple it is first copied to, as
// [x, y, w, h, wholeWidth, wholeHeight] in `out`.
EMSCRIPTEN_KEEPALIVE void gourdfray_layout(int w, int h, int* out) {
    const PictureLayout l = layoutPicture(w, h, false);
    const int values[] = {l.target.x, l.target.y, l.target.w, l.target.h, l.wholeWidth, l.wholeHeight};
    std::copy(std::begin(values), std::end(values), out);
}

EMSCRIPTEN_KEEPALIVE void gourdfray_set_fast_banner(int on) { pageDisplay.fastBanner = on != 0; }

// The sound setting the page kept from the last visit; the page hears it
// back at once, as after a sound key.
EMSCRIPTEN_KEEPALIVE void gourdfray_set_sound(int muted, int volume) {
    soundKeys.emplace(SoundSetting{std::clamp(volume, 0, 100), muted != 0}, soundChanged);
    soundChanged(soundKeys->setting());
}

}  // extern "C"

int main() {
    if (!soundKeys) soundKeys.emplace(SoundSetting{}, soundChanged);
    installHost(sharedHost({&pageKeys, &pageTime, &pageDisplay, &pageSound}));
    int status = 4;
    std::string message;
    try {
        gameLoop();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (status != 0) stopSound();
    pageDisplay.waiting(WaitKind::End);
    gourdfray_page_ended(status, message.c_str());
    return status;
}
