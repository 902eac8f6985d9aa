// --video: a headless run as a clip, checked by decoding it with FFmpeg's
// own tools against the run's --wav and --png; and the video's time line
// (each scroll of the banner a frame, a recording's instants kept) on a
// file that only counts frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/exit_status.h"
#include "platform/headless/headless.h"
#include "platform/picture/png.h"
#include "platform/picture/scaling.h"
#include "platform/picture/screen_picture.h"
#include "platform/picture/vga_font.h"
#include "platform/recording/script_parser.h"
#include "platform/video/video_file.h"
#include "platform/video/video_run.h"
#include "powers/powers.h"
#include "support/program.h"
#include "support/psf_fixture.h"
#include "support/shell.h"
#include "support/wav.h"

namespace gourdfray {
namespace {

using testing::shell;
using testing::shellQuoted;

// How long a video holds the run's last screen, in seconds.
constexpr double held = double(VideoRecorder::heldAtEnd) / ticksPerSecond;

class VideoTest : public testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (!videoBuiltIn()) GTEST_SKIP() << "built without FFmpeg's libraries";
        if (shell("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null && echo yes") != "yes\n")
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    std::string font() {
        const std::string path = (dir / "fixture.psf.gz").string();
        testing::writeGzip(path, testing::psfBytes({}));
        return path;
    }
    // One field of ffprobe for one stream ("v:0", "a:0") or the format.
    static std::string probe(const std::string& path, const std::string& stream, const std::string& entry) {
        const std::string select = stream.empty() ? "" : " -select_streams " + stream;
        std::string out = shell("ffprobe -v error" + select + " -show_entries " + entry +
                                " -of default=noprint_wrappers=1:nokey=1 " + shellQuoted(path));
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
    // The time of day of each dumped screen, in seconds after the start.
    static std::vector<double> screenTimes(const std::string& dump, std::vector<bool>* keyWaits = nullptr,
                                           std::vector<bool>* dithered = nullptr) {
        std::vector<double> times;
        std::istringstream in(dump);
        for (std::string line; std::getline(in, line);) {
            if (dithered && !dithered->empty() && line.front() == '|' &&
                (line.find("\u2591") != std::string::npos || line.find("\u2592") != std::string::npos ||
                 line.find("\u2593") != std::string::npos))
                dithered->back() = true;
            int h, m, s, c;
            char kind[8];
            if (std::sscanf(line.c_str(), "screen %*d %7s %d:%d:%d.%d", kind, &h, &m, &s, &c) == 5)
                times.push_back(((h * 60 + m) * 60 + s) + c / 100.0),
                    keyWaits ? keyWaits->push_back(std::string(kind) == "key") : void(),
                    dithered ? dithered->push_back(false) : void();
        }
        return times;
    }
};

double psnr(const RgbImage& a, const RgbImage& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double dr = a.pixels[i].red - b.pixels[i].red, dg = a.pixels[i].green - b.pixels[i].green,
                     db = a.pixels[i].blue - b.pixels[i].blue;
        squares += dr * dr + dg * dg + db * db;
    }
    const double mse = squares / (3.0 * double(a.pixels.size()));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Pearson's correlation of the two over their common length.
double correlation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sa += a[i], sb += b[i], saa += double(a[i]) * a[i], sbb += double(b[i]) * b[i], sab += double(a[i]) * b[i];
    }
    const double cov = sab - sa * sb / double(n), va = saa - sa * sa / double(n), vb = sbb - sb * sb / double(n);
    return cov / std::sqrt(va * vb);
}

// The title with its melody, the name and colour typed with pauses, the
// hit points held for two seconds, then QUIT.
constexpr const char* pausedGame = "{Wait 0.5}Bob{Wait 0.7}\nred{Wait 0.3}\n{Wait 2}x{Wait 1.5}y{Wait 0.5}quit\n";

TEST_F(VideoTest, anMp4IsTheRunsPicturesAndSound) {
    const std::string keys = file("game.keys", pausedGame);
    const std::string dump = (dir / "game.dump").string(), wav = (dir / "game.wav").string(),
                      mp4 = (dir / "game.mp4").string(), pngs = (dir / "shots").string();
    // The PC's own font: the clip is to look as the window does.
    if (findSystemFont().empty()) GTEST_SKIP() << "the system has no VGA font (console-data)";
    const testing::Ran ran = run({"--headless", "--keys", keys, "--dump", dump, "--wav", wav, "--png", pngs,
                                  "--video", mp4, "--start-time", "12:00:00"});
    ASSERT_EQ(ran.status, exitStatusScriptUsedUp) << ran.err;

    EXPECT_EQ(probe(mp4, "v:0", "stream=codec_name,width,height,r_frame_rate"), "h264\n1440\n1080\n70/1");
    EXPECT_EQ(probe(mp4, "a:0", "stream=codec_name,sample_rate,channels"), "aac\n48000\n1");
    // The run, then its last screen held a moment.
    const double wavSeconds = double(testing::readWav(wav).samples.size()) / 48'000.0 + held;
    EXPECT_NEAR(std::stod(probe(mp4, "v:0", "stream=duration")), wavSeconds, 1.0 / 70);
    EXPECT_NEAR(std::stod(probe(mp4, "a:0", "stream=duration")), wavSeconds, 1.0 / 70);

    // Each screen the game waited at for a key, halfway through its wait,
    // is its PNG as the window shows it at the video's size (sharp-scaled:
    // the smoothing between rows is the picture's, not a loss), the fight's
    // ground dithered pixel by pixel too. The frame decoded as players do.
    std::vector<bool> keyWaits, dithered;
    const std::vector<double> times = screenTimes(contents(dump), &keyWaits, &dithered);
    int compared = 0, ditheredCompared = 0;
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        const double start = times[i] - 12 * 3600, held = times[i + 1] - times[i];
        // A line's screen changes with each key typed; a key's stays.
        if (held < 0.2 || !keyWaits[i]) continue;
        // Raw: a PNG of the frame would say BT.709's gamma, which a PNG
        // reader corrects for.
        const std::string frame = (dir / ("frame-" + std::to_string(i + 1) + ".rgb")).string();
        shell("ffmpeg -v error -y -ss " + std::to_string(start + held / 2) + " -i " + shellQuoted(mp4) +
              " -vf scale=in_color_matrix=bt709:in_range=tv -frames:v 1 -f rawvideo -pix_fmt rgb24 " + shellQuoted(frame));
        const std::string bytes = contents(frame);
        std::optional<RgbImage> got = RgbImage{1440, 1080, std::vector<Rgb>(bytes.size() / 3)};
        std::memcpy(got->pixels.data(), bytes.data(), got->pixels.size() * 3);
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04zu.png", i + 1);
        std::string error;
        const std::optional<RgbImage> screen = readPng(pngs + "/" + name, error);
        ASSERT_TRUE(screen) << error;
        ASSERT_EQ(screen->pixels.size(), std::size_t(pictureWidth) * pictureHeight);
        // A scaler of its own for each: one draws only what changed since its last.
        SharpScaler scaler;
        scaler.setLayout(layoutPicture(1440, 1080, false));
        std::vector<std::uint32_t> shown(std::size_t(1440) * 1080, 0);
        scaler.draw(screen->pixels.data(), 0, pictureHeight - 1, shown.data(), 1440, PixelFormat32{});
        RgbImage want{1440, 1080, {}};
        for (const std::uint32_t p : shown) want.pixels.push_back({std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        ASSERT_EQ(got->pixels.size(), want.pixels.size());
        EXPECT_GE(psnr(*got, want), 33.0) << name << " at " << start + held / 2 << " s" << (dithered[i] ? ", dithered" : "");
        ++compared;
        ditheredCompared += dithered[i];
    }
    EXPECT_GE(compared, 2);
    EXPECT_GE(ditheredCompared, 1);

    const std::string decoded = (dir / "sound.raw").string();
    shell("ffmpeg -v error -y -i " + shellQuoted(mp4) + " -f s16le -ac 1 -ar 48000 " + shellQuoted(decoded));
    const std::string raw = contents(decoded);
    std::vector<std::int16_t> track(raw.size() / 2);
    std::memcpy(track.data(), raw.data(), track.size() * 2);
    EXPECT_GE(correlation(track, testing::readWav(wav).samples), 0.98);
}

TEST_F(VideoTest, aGifHasOnlyTheSixteenColoursAndAWebmIsVp9WithOpus) {
    const std::string keys = file("game.keys", pausedGame);
    const std::string gif = (dir / "game.gif").string(), webm = (dir / "game.webm").string(),
                      wav = (dir / "game.wav").string();
    ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--video", gif, "--font", font(),
                   "--square-pixels"})
                  .status,
              exitStatusScriptUsedUp);
    ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--video", webm, "--wav", wav, "--font",
                   font()})
                  .status,
              exitStatusScriptUsedUp);

    EXPECT_EQ(probe(gif, "v:0", "stream=codec_name,width,height"), "gif\n720\n400");
    EXPECT_EQ(probe(gif, "a", "stream=codec_name"), "");
    // The last picture held to the end, in hundredths.
    EXPECT_NEAR(std::stod(probe(gif, "", "format=duration")), double(testing::readWav(wav).samples.size()) / 48'000.0 + held,
                0.03);
    // Each of the GIF's own frames once, not repeated to a steady rate.
    const std::string pixels =
        shell("ffmpeg -v error -i " + shellQuoted(gif) + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(pixels.size() % (std::size_t(pictureWidth) * pictureHeight * 3), 0u);
    ASSERT_GT(pixels.size(), 0u);
    std::map<std::uint32_t, int> paletteIndex;
    for (std::size_t i = 0; i < vgaPalette.size(); ++i)
        paletteIndex[std::uint32_t(vgaPalette[i].red) << 16 | std::uint32_t(vgaPalette[i].green) << 8 |
                     vgaPalette[i].blue] = int(i);
    std::map<std::uint32_t, std::size_t> colours;  // every colour decoded, and how often
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        ++colours[std::uint32_t(std::uint8_t(pixels[i])) << 16 | std::uint32_t(std::uint8_t(pixels[i + 1])) << 8 |
                  std::uint8_t(pixels[i + 2])];
    std::set<int> seen;
    for (const auto& [colour, count] : colours) {
        const auto at = paletteIndex.find(colour);
        EXPECT_NE(at, paletteIndex.end()) << std::hex << colour << " is not a VGA colour (" << std::dec << count
                                          << " pixels)";
        if (at != paletteIndex.end()) seen.insert(at->second);
    }
    // The title's black, magenta frame and yellow name, the bean's red and the white text.
    for (int colour : {0, 4, 5, 7, 14}) EXPECT_TRUE(seen.count(colour)) << colour;

    EXPECT_EQ(probe(webm, "v:0", "stream=codec_name,width,height"), "vp9\n1440\n1080");
    EXPECT_EQ(probe(webm, "a:0", "stream=codec_name,sample_rate"), "opus\n48000");
    EXPECT_NEAR(std::stod(probe(webm, "", "format=duration")),
                double(testing::readWav(wav).samples.size()) / 48'000.0 + held, 0.03);
}

// The page's test browser plays both: it decodes frames of the clip's size
// and knows its length.
TEST_F(VideoTest, chromiumPlaysTheMp4AndTheWebm) {
    if (shell("command -v chromium >/dev/null && echo yes") != "yes\n") GTEST_SKIP() << "chromium is not installed";
    const std::string keys = file("game.keys", "{Wait 1}quit\n");
    for (const char* name : {"clip.webm", "clip.mp4"}) {
        ASSERT_EQ(run({"--headless", "--keys", keys, "--dump", "/dev/null", "--video", (dir / name).string(),
                       "--font", font()})
                      .status,
                  exitStatusEnded);
        const std::string page = file("play.html", std::string("<video id=v src='") + name +
                                                       "' muted autoplay></video><pre id=out>nothing</pre><script>"
                                                       "const v = document.getElementById('v');"
                                                       "const out = document.getElementById('out');"
                                                       "v.onerror = () => out.textContent = 'error';"
                                                       "v.onplaying = () => setTimeout(() => out.textContent ="
                                                       " 'played ' + v.videoWidth + 'x' + v.videoHeight + ' ' +"
                                                       " v.duration.toFixed(1) + ' s ' +"
                                                       " (v.getVideoPlaybackQuality().totalVideoFrames > 0), 500);"
                                                       "</script>");
        const std::string dom = shell("timeout 60 chromium --headless --no-sandbox --disable-gpu "
                                      "--autoplay-policy=no-user-gesture-required --virtual-time-budget=3000 "
                                      "--dump-dom " +
                                      shellQuoted("file://" + page) + " 2>/dev/null");
        EXPECT_NE(dom.find("<pre id=\"out\">played 1440x1080 4.4 s true</pre>"), std::string::npos) << name << "\n" << dom;
    }
}

TEST_F(VideoTest, aVideoThatCannotBeWrittenEndsTheRunWithOneLine) {
    const std::string keys = file("game.keys", "{Wait 0.5}quit\n");
    std::filesystem::create_directory(dir / "folder.mp4");
    std::filesystem::create_symlink("/dev/full", dir / "full.mp4");
    struct Case {
        std::vector<std::string> args;
        std::string says;  // the one line; nothing is run
    };
    const std::string missing = (dir / "no" / "clip.mp4").string();
    const std::vector<Case> cases = {
        {{"--video", missing}, "gourdfray: cannot write the video " + missing + ": No such file or directory\n"},
        {{"--video", (dir / "folder.mp4").string()},
         "gourdfray: cannot write the video " + (dir / "folder.mp4").string() + ": it is a folder\n"},
        {{"--video", (dir / "full.mp4").string()},
         "gourdfray: writing the video " + (dir / "full.mp4").string() + " failed: No space left on device\n"},
        {{"--video", (dir / "clip.avi").string()}, "gourdfray: --video needs a file name ending in .mp4, .webm or .gif\n"},
        {{"--video", (dir / "clip.mp4").string(), "--video-from", "1,5"},
         "gourdfray: --video-from needs a number of seconds, such as 12.5\n"},
        {{"--video", (dir / "clip.mp4").string(), "--video-from", "2", "--video-to", "2"},
         "gourdfray: --video-to must come after --video-from\n"},
        {{"--video-to", "2"}, "gourdfray: --video-from and --video-to say which part of the run --video FILE shows\n"},
        {{"--video", (dir / "same.mp4").string(), "--wav", (dir / "same.mp4").string()},
         "gourdfray: --wav " + (dir / "same.mp4").string() + " and --video " + (dir / "same.mp4").string() +
             " are the same file; each needs a file of its own\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir / "dump");
        std::vector<std::string> args = {"--headless", "--keys", keys, "--dump", (dir / "dump").string(), "--font",
                                         font()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::Ran ran = run(args);
        EXPECT_EQ(ran.status, exitStatusBadInput) << c.says;
        EXPECT_EQ(ran.err, c.says);
        EXPECT_FALSE(std::filesystem::exists(dir / "dump")) << c.says;
    }
    // A disk that fills while the game plays (a file size limit here): the
    // run goes on to its end, then says so in one line, and the clip is gone.
    int status = 0;
    const std::string clip = (dir / "limited.mp4").string();
    const std::string err = shell("bash -c " +
                                      shellQuoted("trap '' XFSZ; ulimit -f 64; exec " GOURDFRAY_BINARY
                                                  " --headless --keys " +
                                                  shellQuoted(file("long.keys", "{Wait 0.5}Bob\nred\n{Wait 20}x\n")) +
                                                  " --dump /dev/null --font " + shellQuoted(font()) + " --video " +
                                                  shellQuoted(clip)) +
                                      " 2>&1 >/dev/null",
                                  &status);
    EXPECT_EQ(status, exitStatusBadInput);
    EXPECT_EQ(err, "gourdfray: writing the video " + clip + " failed: File too large\n"
                   "gourdfray: the key script ran out while the game waited for a key at screen 5 of the dump (the end screen)\n");
    EXPECT_FALSE(std::filesystem::exists(clip));

    // No half-written clip is left behind under its temporary name.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();

    const testing::Ran window = run({"--window", "--video", (dir / "clip.mp4").string()});
    EXPECT_EQ(window.status, exitStatusBadInput);
    EXPECT_NE(window.err.find("--video works only with --headless"), std::string::npos) << window.err;
}

// A file that keeps only how many frames came, and how many were new pictures.
struct CountedFrames final : VideoFile {
    int frames = 0, changed = 0;
    void frame(const Rgb*, int firstLine, int lastLine) override {
        ++frames;
        changed += firstLine <= lastLine;
    }
    void sound(const std::int16_t*, std::size_t) override {}
    bool finish(std::string&) override { return true; }
    const std::string& fault() const override { return none; }
    void abandon(const std::string& why) override { none = why; }
    std::string none;
};

// Counts the scrolls the game makes.
struct ScrollCounter final : Display {
    Display* inner = nullptr;
    int scrolls = 0;
    void waiting(WaitKind k) override { inner->waiting(k); }
    void beforeScroll() override {
        ++scrolls;
        inner->beforeScroll();
    }
};

void bannerThenKey() {
    clearScreen();
    flashBanner("SUGARLIPS");
    waitKey();
}

TEST(VideoTimeLine, eachScrollIsAFrameUnlessARecordingSaysHowLongTheyTook) {
    std::string fontError;
    const std::optional<VgaFont> font = parsePsfFont(testing::psfBytes({}), "fixture", fontError);
    ASSERT_TRUE(font) << fontError;
    struct Case {
        const char* script;
        bool paced;
        std::string what;
    };
    // The script's one key comes after a second's wait; the banner's
    // scrolls come first, at no time of the run's own.
    for (const Case& c : std::vector<Case>{{"{Wait 1}x", true, "paced, plain"},
                                           {"{Wait 1}x", false, "fast banner"},
                                           {"{Shown 3}{Wait 1}x", true, "recorded: 3 s after the start"}}) {
        ScriptError error;
        const std::optional<KeyScript> script = parseKeyScript(c.script, error);
        ASSERT_TRUE(script) << error.what;
        VirtualTime time;
        CountedFrames file;
        VideoRecorder recorder(file, *font, time, 40, c.paced);
        ScrollCounter counter;
        std::ostringstream dump;
        playHeadless(*script, time, dump, nullptr, bannerThenKey, nullptr, {}, nullptr, {}, [&](const Host& plain) {
            Host watched = recorder.wrap(plain);
            counter.inner = watched.display;
            watched.display = &counter;
            return watched;
        });
        recorder.end();
        ASSERT_GT(counter.scrolls, 100) << c.what;
        // A frame for each scroll, 70 for the wait, the frame the run ends
        // in, and its last screen held a second.
        if (c.what == "paced, plain") {
            EXPECT_NEAR(file.frames, counter.scrolls + 70 + 1 + 70, 1) << c.what;
            EXPECT_NEAR(double(recorder.offset()), double(videoFrameStart(counter.scrolls)), double(videoFrameStart(1)))
                << c.what;
            EXPECT_GE(file.changed, counter.scrolls) << c.what;
        } else if (c.what == "fast banner") {
            EXPECT_NEAR(file.frames, 70 + 1 + 70, 1) << c.what;
            EXPECT_EQ(recorder.offset(), 0) << c.what;
        } else {
            // The scrolls lie within the recorded 3 s: the clip is 4 s, as the recording.
            EXPECT_NEAR(file.frames, 4 * 70 + 1 + 70, 1) << c.what;
            EXPECT_EQ(recorder.offset(), 0) << c.what;
            EXPECT_GE(file.changed, counter.scrolls) << c.what;
        }
    }
}

}  // namespace
}  // namespace gourdfray
