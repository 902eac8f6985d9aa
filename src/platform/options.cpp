/*
 * Turns the command line into an Options, or into one error message, and holds the text of --help.
 * parseOptions works in two passes: a loop takes the words one by one and checks each value by
 * itself, then a run of checks looks at how the options go together, so their order on the command
 * line does not matter there. Small parsers for sizes, seconds and volumes answer with an empty
 * optional on bad input, and parseOptions turns that into its message. Nothing here opens a file
 * or prints; the one thing read from outside is an environment variable, and only for --share.
 */
#include "platform/options.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/recording/time_of_day.h"
#include "platform/video/video_file.h"

namespace gourdfray {

namespace {

}  // namespace


// For 500M the letter gives shift 20 and the digits give 500, which is under the limit of
// 1,048,576 for that unit, so the result is 500 << 20 = 524,288,000. Signs, blanks and decimals
// are refused, since each character left after the unit must be a digit.
std::optional<std::uint64_t> parseSize(std::string_view s) {
    constexpr std::uint64_t largest = std::uint64_t{1} << 40;
    int shift = 0;
    // Only capital letters count as units. A lone K leaves an empty string here, which the next
    // check refuses.
    if (!s.empty() && (s.back() == 'K' || s.back() == 'M' || s.back() == 'G')) {
        shift = s.back() == 'K' ? 10 : s.back() == 'M' ? 20 : 30;
        s.remove_suffix(1);
    }
    // The largest size, 2^40 = 1,099,511,627,776, has 13 digits, so a longer number is refused
    // unread, leading zeros included. Thirteen digits cannot overflow the 64 bits of n.
    if (s.empty() || s.size() > 13) return std::nullopt;
    std::uint64_t n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + std::uint64_t(ch - '0');
    }
    // The limit is shifted down instead of n being shifted up, so the comparison itself cannot
    // overflow. With G the limit is 2^40 >> 30 = 1024: 1024G passes and 1025G does not.
    if (n == 0 || n > (largest >> shift)) return std::nullopt;
    return n << shift;
}

// Units are tried from the largest down, and the first that divides the size without remainder
// wins, so nothing is rounded: 1,572,864 is no whole number of G or M and gives 1536K, while 1536
// gives plain 1536. Zero divides by everything and gives 0G, which parseSize would not take back.
std::string sizeText(std::uint64_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}})
        if (bytes % (std::uint64_t{1} << shift) == 0) return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes);
}

namespace {

// Seconds as 12 or 12.5 (up to nine decimals), in timer ticks, rounded up.
std::optional<std::int64_t> seconds(std::string_view s) {
    // The fraction is kept as an integer over a power of ten, so no floating point is involved:
    // 12.5 becomes whole 12, fraction 5, scale 10.
    std::int64_t whole = 0, fraction = 0, scale = 1;
    std::size_t i = 0;
    // At most six digits are taken. A seventh stays unread and makes the end-of-text check below
    // refuse the whole value.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6; ++i) whole = whole * 10 + (s[i] - '0');
    // A digit is required before the point, so .5 is refused, and so is an empty value.
    if (i == 0) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        const std::size_t first = ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && i - first < 9; ++i)
            fraction = fraction * 10 + (s[i] - '0'), scale *= 10;
        // A point must be followed by at least one digit: 12. is refused.
        if (i == first) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    constexpr std::int64_t perSecond = 1'193'180;
    // Adding scale - 1 before dividing rounds the fraction up to a whole tick: 0.001 gives
    // (1,193,180 + 999) / 1000 = 1194, not 1193. With nine decimals the product stays near 1.2 *
    // 10^15, well inside 64 bits.
    return whole * perSecond + (fraction * perSecond + scale - 1) / scale;
}

std::optional<int> volume(std::string_view s) {
    // Only one to three characters go on to fixedNumber; an empty result from it is handed
    // straight back, and parseOptions reports it.
    if (s.empty() || s.size() > 3) return std::nullopt;
    return fixedNumber(s, s.size(), 100);
}

// A word of the command line as a message may show it: control bytes (a
// line feed, an escape sequence) as \xNN, so that the message stays one
// plain line on the terminal.
std::string shownWord(std::string_view word) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : word) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
        // As unsigned they are copied as they are, which keeps UTF-8 text readable.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            // The high half of the byte comes first, always as two digits: a line feed, 0x0A, is
            // shown as \x0A.
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string& error) {
    Options o;
    // These remember that an option was given where its value alone may not tell: --start-time
    // 00:00:00.00 leaves startHundredths at its default of 0, yet must still be refused without
    // --headless.
    bool keysGiven = false, startGiven = false, dumpGiven = false, maxOutputGiven = false, shareBaseGiven = false,
         videoSettingGiven = false;
    // Each refusal goes through here, so `error` is set whenever nothing is returned. On success
    // `error` keeps what the caller had in it.
    auto fail = [&](std::string what) {
        error = std::move(what);
        return std::nullopt;
    };

    // The program's own name at index 0 is skipped. The index also moves inside value(), which
    // takes the following word along with its option.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inlineValue;  // --name=value
        // The split is at the first =, so a value may hold further ones, as an address with a
        // query does. Words without the two dashes are left whole: -h=1 is an unknown option, not
        // -h.
        if (const auto eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const std::string name(arg);
        // The value of an option that takes one: after = or the next word.
        auto value = [&]() -> std::optional<std::string_view> {
            // An empty value after = still counts as present, so callers that need text test for
            // it themselves. The next word is taken whatever it looks like: this lets --keys -
            // work, and also makes --keys --mute name a file called --mute.
            if (inlineValue) return inlineValue;
            if (i + 1 < argc) return std::string_view(argv[++i]);
            return std::nullopt;
        };
        auto flag = [&](bool& field) {
            // A switch written with a value, such as --mute=1, is refused instead of being read as
            // on or off.
            if (inlineValue) return false;
            field = true;
            return true;
        };

        // clang-format off
        bool* const flagField = name == "--help" || name == "-h" ? &o.help
                              : name == "--version"       ? &o.version
                              : name == "--headless"      ? &o.headless
                              : name == "--mute"          ? &o.mute
                              : name == "--audio-check"   ? &o.audioCheck
                              : name == "--fast-banner"   ? &o.fastBanner
                              : name == "--no-type-ahead" ? &o.noTypeAhead
                              : name == "--verbose"       ? &o.verbose
                              : name == "--window"        ? &o.window
                              : name == "--terminal"      ? &o.terminal
                              : name == "--square-pixels" ? &o.squarePixels
                              : name == "--no-settings"   ? &o.noSettings
                                                          : nullptr;
        // At most one of the two tables yields a field, and options with a plain switch or a file
        // name are handled entirely through them. A new one needs a line here, and a line in
        // helpText.
        std::string* const fileField = name == "--keys"      ? &o.keysFile
                                     : name == "--dump"      ? &o.dumpFile
                                     : name == "--wav"       ? &o.wavFile
                                     : name == "--sound-log" ? &o.soundLogFile
                                     : name == "--font"      ? &o.fontFile
                                     : name == "--png"       ? &o.pngDir
                                     : name == "--video"     ? &o.videoFile
                                     : name == "--record"    ? &o.recordFile
                                     : name == "--replay"    ? &o.replayFile
                                     : name == "--share"     ? &o.shareFile
                                                             : nullptr;
        // clang-format on
        if (flagField) {
            if (!flag(*flagField)) return fail(name + " takes no value");
        } else if (fileField) {
            const auto v = value();
            // Refusing empty names lets the checks after the loop read an empty string in Options
            // as "not given". When an option is repeated, the last value stays.
            if (!v || v->empty()) return fail(name + (name == "--png" ? " needs a folder" : " needs a file name"));
            *fileField = std::string(*v);
            keysGiven |= name == "--keys";
            dumpGiven |= name == "--dump";
        } else if (name == "--share-base") {
            const auto v = value();
            if (!v || v->empty()) return fail("--share-base needs the page's address, such as https://example.org/gourdfray/");
            o.shareBase = std::string(*v);
            shareBaseGiven = true;
        } else if (name == "--start-time") {
            const auto v = value();
            const auto t = v ? parseTimeOfDay(*v) : std::nullopt;
            if (!t) return fail("--start-time needs a time of day as HH:MM:SS.hh, such as 12:00:00.55");
            o.startHundredths = *t;
            startGiven = true;
        } else if (name == "--max-output") {
            const auto v = value();
            const auto n = v ? parseSize(*v) : std::nullopt;
            if (!n) return fail("--max-output needs a size in bytes, or with K, M or G, such as 500M (at most 1024G)");
            o.maxOutputBytes = *n;
            maxOutputGiven = true;
        } else if (name == "--video-from" || name == "--video-to") {
            const auto v = value();
            const auto t = v ? seconds(*v) : std::nullopt;
            if (!t) return fail(name + " needs a number of seconds, such as 12.5");
            (name == "--video-from" ? o.videoFromTicks : o.videoToTicks) = *t;
        } else if (name == "--video-height" || name == "--video-fps") {
            const auto v = value();
            int n = 0;
            // A missing value, an empty one and one that is too long all start as false and end in
            // the same message.
            bool digits = v && !v->empty() && v->size() <= 5;
            // At most five digits: nothing else is taken, and the number cannot overflow.
            for (const char ch : v ? *v : std::string_view{}) {
                digits = digits && ch >= '0' && ch <= '9';
                if (!digits) break;
                n = n * 10 + (ch - '0');
            }
            // Zero is refused because a videoHeight of 0 already means the default. Other numbers
            // pass for now; videoSettingsProblem judges them after the loop, when --square-pixels
            // is known too.
            if (!digits || n == 0)
                return fail(name == "--video-height" ? "--video-height needs a number of lines, such as 1080 or 720"
                                                     : "--video-fps needs 70, 60 or 30");
            (name == "--video-height" ? o.videoHeight : o.videoFps) = n;
            videoSettingGiven = true;
        } else if (name == "--video-quality") {
            const auto v = value();
            // A missing value becomes an empty string, which matches none of the three words and
            // so is refused with the rest.
            const std::string q = v ? std::string(*v) : "";
            if (q != "small" && q != "good" && q != "best") return fail("--video-quality is small, good or best");
            o.videoQuality = q == "small" ? 0 : q == "good" ? 1 : 2;
            videoSettingGiven = true;
        } else if (name == "--volume") {
            const auto v = value();
            const auto n = v ? volume(*v) : std::nullopt;
            if (!n) return fail("--volume needs a whole number from 0 to 100");
            o.volume = *n;
            // Kept apart from the number, because --volume 40 equals the default and must still
            // win over the settings file.
            o.volumeGiven = true;
        } else if (name.substr(0, 1) == "-" && name != "-") {
            // Only words that matched no option are shown through shownWord; in the other messages
            // the name is one of the known spellings. A lone - is no option and falls to the
            // message below.
            return fail("unknown option " + shownWord(name) + "; see --help");
        } else {
            return fail("unexpected argument " + shownWord(name) + "; see --help");
        }
    }

    // Help and version skip the checks of combinations, so --headless --help works without --keys.
    // The loop has already run to its end, though: an unknown option beside --help is still an
    // error.
    if (o.help || o.version) return o;
    if (o.headless && !o.replayFile.empty())
        return fail("--replay and --headless do not go together: --replay watches a recording in the terminal or "
                    "the window; a headless run takes it as --keys FILE");
    // This comes before the check for --keys, so --share with --headless is told about the clash
    // and not about a key script.
    if (!o.shareFile.empty() && (o.headless || o.window || o.terminal || !o.replayFile.empty() || !o.recordFile.empty()))
        return fail("--share prints a recording's link and plays nothing: it goes only with --share-base");
    if (shareBaseGiven && o.shareFile.empty()) return fail("--share-base says where the link of --share FILE points");
    // The order is --share-base, then the environment, then the build's address. A variable that
    // is set but empty counts as not set.
    if (!o.shareFile.empty() && !shareBaseGiven) {
        const char* env = std::getenv("GOURDFRAY_SHARE_BASE");
        o.shareBase = env && *env ? env : defaultShareBase();
    }
    // The address is checked wherever it came from. Without --share it is empty here, since
    // --share-base alone has already been refused, and the loop does nothing.
    for (const char ch : o.shareBase)
        if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7F)
            return fail("the page's address for --share has a blank or a control character in it");
    if (o.headless && !keysGiven) return fail("--headless needs --keys FILE (or --keys - for standard input)");
    // From here on a headless run is known to have its keys; these four options would have no
    // effect in a game played live, so they are refused, not ignored.
    if (!o.headless) {
        if (keysGiven) return fail("--keys works only with --headless");
        if (startGiven) return fail("--start-time works only with --headless");
        if (dumpGiven) return fail("--dump works only with --headless");
        if (maxOutputGiven) return fail("--max-output works only with --headless");
    }
    if (o.headless && o.audioCheck) return fail("--audio-check does not go with --headless");
    if (o.mute && o.audioCheck) return fail("--audio-check plays a scale to be heard; it does not go with --mute");
    if (o.window && o.terminal) return fail("--window and --terminal do not go together");
    if (o.headless && (o.window || o.terminal)) return fail("--headless does not go with --window or --terminal");
    if (!o.headless && !o.pngDir.empty()) return fail("--png works only with --headless");
    if (!o.videoFile.empty() && !o.headless)
        return fail("--video works only with --headless; in the window Ctrl+Alt+F5 records a clip");
    if (!o.videoFile.empty() && !videoFormatOf(o.videoFile))
        return fail("--video needs a file name ending in .mp4, .webm or .gif");
    if (videoSettingGiven && o.videoFile.empty())
        return fail("--video-height, --video-fps and --video-quality say how --video FILE is made");
    {
        // The settings are judged together because the heights that fit depend on the pixel shape.
        // The result counts only when a video is made, as --square-pixels is also valid for the
        // window alone.
        VideoSettings s;
        s.squarePixels = o.squarePixels;
        s.height = o.videoHeight;
        s.framesPerSecond = o.videoFps;
        if (const std::string problem = videoSettingsProblem(s); !o.videoFile.empty() && !problem.empty())
            return fail(problem);
    }
    // The optionals are tested for being present, not for their value, so --video-from 0 counts as
    // given and needs --video.
    if ((o.videoFromTicks || o.videoToTicks) && o.videoFile.empty())
        return fail("--video-from and --video-to say which part of the run --video FILE shows");
    // The comparison is in whole ticks, after rounding up: 1.0000001 and 1.0000002 both become
    // 1,193,181 and are refused as an empty part.
    if (o.videoFromTicks && o.videoToTicks && *o.videoToTicks <= *o.videoFromTicks)
        return fail("--video-to must come after --video-from");
    // --record with --headless stays allowed: it writes the script again with its checks made
    // anew.
    if (!o.recordFile.empty() && !o.replayFile.empty()) return fail("--record and --replay do not go together");
    return o;
}

// The build says (CMake's GOURDFRAY_SHARE_BASE).
std::string defaultShareBase() { return GOURDFRAY_SHARE_BASE; }

// The defaults named in this text are written by hand and must follow Options: volume 40, 4G of
// output, 70 frames a second, quality good. The option names must likewise match those
// parseOptions compares with.
std::string helpText() {
    return "Usage: gourdfray [OPTION]...\n"
           "Name a bean, pick its colour and fight Harry the Evil Spleen: any key rolls.\n"
           "To leave, answer the name question with QUIT or EXIT; Ctrl+C leaves at any time.\n"
           "With no options the game plays in the terminal it is started from.\n"
           "\n"
           "  --headless              play with no terminal, from a key script\n"
           "  --keys FILE             the key script of a headless run (-: standard input)\n"
           "  --start-time HH:MM:SS.hh  the time of day a headless run starts at\n"
           "                          (default 00:00:00.00)\n"
           "  --dump FILE             where a headless run writes its screens\n"
           "                          (default standard output)\n"
           "  --max-output SIZE       the most a headless run's dump, its PNG pictures\n"
           "                          and its video may hold, each (default 4G; K, M, G)\n"
           "  --wav FILE              record everything played as a 16-bit 48 kHz mono WAV\n"
           "  --sound-log FILE        write one line for every tone, rest and gap played\n"
           "  --volume 0-100          loudness of the speaker (default 40)\n"
           "  --mute                  play no sound; the game keeps its pace\n"
           "  --audio-check           play a short scale and name the audio device used,\n"
           "                          or say why there is no sound\n"
           "  --fast-banner           print the superpower banner as fast as the machine can\n"
           "  --no-type-ahead         drop keys pressed while the game is not waiting\n"
           "                          (otherwise up to 15 wait, as on the PC)\n"
           "  --verbose               say more: the audio libraries' own messages, and the\n"
           "                          speaker's figures at the end\n"
           "  --window                play in a window of its own, the PC's text mode\n"
           "  --terminal              play in the terminal, even when a window could open\n"
           "  --square-pixels         in the window and the video, 720 x 400 without the\n"
           "                          4:3 stretch\n"
           "  --font FILE             for the window and --png, a PSF font of 8 or 9 by 16\n"
           "  --png DIR               a headless run also writes each screen as a PNG in DIR\n"
           "  --video FILE            a headless run also makes a video of itself, with its\n"
           "                          sound: FILE.mp4, FILE.webm or FILE.gif (no sound)\n"
           "  --video-height LINES    the video's height (default 1080; 720, 480, ...; with\n"
           "                          --square-pixels 400, 800, 1200 or 1600)\n"
           "  --video-fps 70|60|30    the video's frames a second (default 70, the VGA rate)\n"
           "  --video-quality Q       small, good (the default) or best\n"
           "  --video-from SECONDS    the video starts this far into the run\n"
           "  --video-to SECONDS      the video ends this far into the run\n"
           "  --record FILE           write the game as a key script that replays it exactly\n"
           "                          (with --headless: the script again, checks made anew)\n"
           "  --replay FILE           watch a recorded game at its own pace (FILE may be a\n"
           "                          link that --share printed, or its part after #)\n"
           "  --share FILE            print a link that replays the recording in a browser\n"
           "  --share-base URL        the page the link opens (default GOURDFRAY_SHARE_BASE\n"
           "                          from the environment, else the build's own)\n"
           "  --no-settings           neither read nor write the settings file\n"
           "  -h, --help              show this help and stop\n"
           "  --version               show the version and stop\n"
           "\n"
           "Keys while playing:\n"
           "  any key                 roll, read the outcome and go on\n"
           "  letters, digits and the other printable keys\n"
           "                          type the answers at the name and colour questions;\n"
           "                          Enter gives the answer\n"
           "  Left, Right, Home, End, Ctrl+Left, Ctrl+Right\n"
           "                          move along the answer\n"
           "  Backspace, Del, Ctrl+End, Esc\n"
           "                          delete the character before or under the cursor,\n"
           "                          the rest of the answer, or all of it\n"
           "  Ins                     switch between typing over and inserting\n"
           "  Ctrl+C, Ctrl+Break      Break: at any moment the game stops where it is,\n"
           "                          shows *Break*, and ends after one more key\n"
           "  Ctrl+Z                  in the terminal, suspend the game\n"
           "  Alt+M                   turn the sound off and on\n"
           "  Alt+-, Alt+=            turn the sound down or up, in steps of 10\n"
           "  Alt+Enter, F11          in the window, full screen and back\n"
           "  Ctrl+F5                 in the window, save a screenshot\n"
           "  Ctrl+Alt+F5, Ctrl+Shift+F5\n"
           "                          in the window, start a video clip, and end it\n"
           "\n"
           "Without a terminal but on a desktop the game opens its window by itself;\n"
           "closing the window ends the game as QUIT does. The volume, the mute, full\n"
           "screen and the window's size are kept in $XDG_CONFIG_HOME/gourdfray/settings.\n"
           "\n"
           "Exit status: 0 after QUIT, EXIT or Break (in the window also after closing it,\n"
           "SIGTERM or SIGHUP); 2 for a bad command line, key script\n"
           "or file (nothing is run); 3 when a key script runs out while the game waits;\n"
           "4 when the program stops on a fault of its own.\n";
}

}  // namespace gourdfray
