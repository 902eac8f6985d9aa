// The command line from any words (the input split at zero bytes): either
// options, which written out again as a command line parse to the same
// options, or one line that says what is wrong. Nothing in between.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/options.h"
#include "support.h"

namespace gourdfray::fuzz {
namespace {

// Ties references, not copies, so both Options must outlive the comparison. A field left out here
// goes uncompared: a new option needs a place both here and in commandLine.
auto fields(const Options& o) {
    return std::tie(o.help, o.version, o.headless, o.keysFile, o.startHundredths, o.dumpFile, o.volume, o.mute,
                    o.audioCheck, o.wavFile, o.soundLogFile, o.fastBanner, o.noTypeAhead, o.verbose, o.window,
                    o.terminal, o.squarePixels, o.fontFile, o.pngDir, o.recordFile, o.replayFile);
}

// Takes 0 to 99: 7 gives "07", while 100 would put a character past '9' first.
std::string twoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

// The options as the words of a command line, each given in its long form.
std::vector<std::string> commandLine(const Options& o) {
    std::vector<std::string> words{"gourdfray"};
    auto flag = [&](bool on, const char* name) {
        if (on) words.push_back(name);
    };
    // The value goes in as a word of its own after the name. An empty value counts as not given,
    // so the option is left out.
    auto file = [&](const std::string& value, const char* name) {
        if (!value.empty()) words.insert(words.end(), {name, value});
    };
    flag(o.help, "--help");
    flag(o.version, "--version");
    flag(o.headless, "--headless");
    file(o.keysFile, "--keys");
    // Hundredths since midnight, taken apart unit by unit: 4,530,512 gives hour 12, minute 755 %
    // 60 = 35, second 45,305 % 60 = 5 and 12 hundredths, so 12:35:05.12. Zero is left out.
    if (o.startHundredths != 0) {
        const int h = o.startHundredths;
        words.push_back("--start-time=" + twoDigits(h / 360'000) + ":" + twoDigits(h / 6'000 % 60) + ":" +
                        twoDigits(h / 100 % 60) + "." + twoDigits(h % 100));
    }
    file(o.dumpFile, "--dump");
    // Left out at 40, so the round trip relies on a command line without --volume parsing to 40.
    if (o.volume != 40) words.insert(words.end(), {"--volume", std::to_string(o.volume)});
    flag(o.mute, "--mute");
    flag(o.audioCheck, "--audio-check");
    file(o.wavFile, "--wav");
    file(o.soundLogFile, "--sound-log");
    flag(o.fastBanner, "--fast-banner");
    flag(o.noTypeAhead, "--no-type-ahead");
    flag(o.verbose, "--verbose");
    flag(o.window, "--window");
    flag(o.terminal, "--terminal");
    flag(o.squarePixels, "--square-pixels");
    file(o.fontFile, "--font");
    file(o.pngDir, "--png");
    file(o.recordFile, "--record");
    file(o.replayFile, "--replay");
    return words;
}

// The pointers borrow from words, which must stay unchanged during the call. The closing null is
// not counted, as with the argv of main.
std::optional<Options> parse(const std::vector<std::string>& words, std::string& error) {
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(words.size()), argv.data(), error);
}

}  // namespace
}  // namespace gourdfray::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gourdfray;
    using namespace gourdfray::fuzz;
    std::vector<std::string> words{"gourdfray"};
    std::string word;
    // Stops at 64 words, the program name included; the rest of the input is dropped. Two zero
    // bytes in a row make an empty word.
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    // The last word has no zero byte after it; input that ends in one gives an empty last word.
    if (size > 0 && words.size() < 64) words.push_back(word);

    std::string error;
    const std::optional<Options> options = parse(words, error);
    if (!options) {
        check(!error.empty(), "refused with nothing to say");
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass instead of comparing as
        // negative.
        for (unsigned char b : error)
            check(b >= 0x20 && b != 0x7F, "the message is not one plain line: " + error);
        return 0;
    }
    check(options->volume >= 0 && options->volume <= 100, "volume " + std::to_string(options->volume));
    // A day is 24 * 360,000 hundredths; the bound also keeps the hours within twoDigits.
    check(options->startHundredths >= 0 && options->startHundredths < 8'640'000, "a start time past midnight");
    // --help and --version stop at once; what else was given is not checked.
    if (options->help || options->version) return 0;

    std::string againError;
    const std::vector<std::string> again = commandLine(*options);
    const std::optional<Options> reparsed = parse(again, againError);
    // The comparison below dereferences reparsed, so broken must not return.
    if (!reparsed) broken("the options written out are refused: " + againError);
    check(fields(*reparsed) == fields(*options), "the options written out parse to other options");
    return 0;
}
