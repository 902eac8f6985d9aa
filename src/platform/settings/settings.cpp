/*
 * Reads the player's settings from a text file, lays them under the command line's options, and
 * writes them back when they change. SettingsFile holds two copies: kept_ is what should be on
 * disk, written_ what is known to be there, and a write happens only when they differ. The public
 * calls that touch this state take mutex_, and write relies on their holding it. Loading comes
 * before the first change, since load replaces kept_ and each write puts out the whole file from
 * it.
 */
#include "platform/settings/settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/system/system.h"

namespace gourdfray {

namespace {

// Strips a trailing '\r' as well, so files with CRLF line ends parse the same. The result is a
// view into the caller's text and lives no longer than that text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Digits only: a sign, an inner space or an empty string gives nothing, while leading zeros pass
// ("0080" is 80).
std::optional<int> number(std::string_view s, int least, int most) {
    // Five digits at most keep n at 99999 or below, so the sum cannot overflow before the range is
    // checked.
    if (s.empty() || s.size() > 5) return std::nullopt;
    int n = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    if (n < least || n > most) return std::nullopt;
    return n;
}

std::optional<bool> yesNo(std::string_view s) {
    if (s == "yes") return true;
    if (s == "no") return false;
    return std::nullopt;
}

}  // namespace

// The first bad line ends the parse, and the good lines before it are dropped with it. A name
// given twice keeps its last value.
std::optional<Settings> parseSettings(std::string_view text, std::string& error) {
    Settings s;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack its '\n'. Without the test for npos, end + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // the one an editor shows.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        };
        if (eq == std::string_view::npos) return fail("not a setting (name = value)");
        // Split at the first '=', then trimmed on both sides: "volume = 80" gives "volume" and
        // "80".
        const std::string_view name = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
        if (name == "volume") {
            if (!(s.volume = number(value, 0, 100))) return fail("the volume is a whole number from 0 to 100");
        } else if (name == "mute" || name == "full-screen") {
            const std::optional<bool> v = yesNo(value);
            if (!v) return fail(std::string(name) + " is yes or no");
            (name == "mute" ? s.mute : s.fullScreen) = v;
        } else if (name == "window") {
            // "1080x810" has its x at 4, giving 1080 and 810. "1080x" fails on the empty height,
            // and "1080 x 810" on the spaces, which number refuses.
            const std::size_t x = value.find('x');
            const auto w = x == std::string_view::npos ? std::nullopt : number(value.substr(0, x), 1, 32767);
            const auto h = x == std::string_view::npos ? std::nullopt : number(value.substr(x + 1), 1, 32767);
            if (!w || !h) return fail("the window is WIDTHxHEIGHT, such as 1080x810");
            s.windowWidth = w;
            s.windowHeight = h;
        }
    }
    return s;
}

// A setting without a value gets no line, so it stays unset when parseSettings reads the text
// back. The heading starts with '#', which the parser skips.
std::string settingsText(const Settings& s) {
    std::string text = "# Gourdfray's settings, kept as they were last changed in play.\n";
    if (s.volume) text += "volume = " + std::to_string(*s.volume) + "\n";
    if (s.mute) text += std::string("mute = ") + (*s.mute ? "yes" : "no") + "\n";
    if (s.fullScreen) text += std::string("full-screen = ") + (*s.fullScreen ? "yes" : "no") + "\n";
    if (s.windowWidth && s.windowHeight)
        text += "window = " + std::to_string(*s.windowWidth) + "x" + std::to_string(*s.windowHeight) + "\n";
    return text;
}

// What is tested is whether a value is present, not the value itself, so a mute of false still
// replaces a kept true. Width and height move only as a pair.
Settings mergedSettings(Settings kept, const Settings& changed) {
    if (changed.volume) kept.volume = changed.volume;
    if (changed.mute) kept.mute = changed.mute;
    if (changed.fullScreen) kept.fullScreen = changed.fullScreen;
    if (changed.windowWidth && changed.windowHeight) {
        kept.windowWidth = changed.windowWidth;
        kept.windowHeight = changed.windowHeight;
    }
    return kept;
}

Options withSettings(Options o, const Settings& s) {
    // The volume always holds some number, so volumeGiven is what tells one from the command line
    // from a default.
    if (s.volume && !o.volumeGiven) o.volume = *s.volume;
    // A mute already on in the options stays on, even when the file says no.
    if (s.mute && !o.mute) o.mute = *s.mute;
    if (s.fullScreen) o.fullScreen = *s.fullScreen;
    if (s.windowWidth && s.windowHeight) {
        o.windowWidth = *s.windowWidth;
        o.windowHeight = *s.windowHeight;
    }
    return o;
}

// The lookup is passed in, so the choice of folder does not depend on the real environment. With
// only HOME=/home/player set, the answer is /home/player/.config/gourdfray.
std::string settingsFolder(const char* (*variable)(const char*)) {
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
    if (const char* config = variable("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::string(config) + "/gourdfray";
    if (const char* home = variable("HOME"); home && home[0] == '/') return std::string(home) + "/.config/gourdfray";
    return "";
}

SettingsFile SettingsFile::forThisUser(bool noSettings) {
    const char* off = std::getenv(noSettingsVariable);
    // An empty path switches the object off: load returns no settings and write returns at once.
    if (noSettings || (off && *off)) return SettingsFile("");
    // Where the system names a folder for the user's settings (Windows'
    // roaming application data), there; else by the XDG rules.
    std::string folder = knownUserFolder("XDG_CONFIG_HOME");
    // The lambda is needed because std::getenv returns char*, so its own type does not match the
    // parameter's.
    folder = folder.empty() ? settingsFolder([](const char* n) -> const char* { return std::getenv(n); })
                            : folder + "/gourdfray";
    return SettingsFile(folder.empty() ? "" : folder + "/settings");
}

Settings SettingsFile::load(std::string& warning) {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return {};
    const int fd = openForReading(path_);
    // No file yet is the usual first start, and no fault.
    if (fd < 0 && errno == ENOENT) return {};
    std::string text;
    // Errors are carried in readErrno because the close below may change errno.
    int readErrno = fd < 0 ? errno : 0;
    for (char buffer[4096]; fd >= 0 && !readErrno;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        // An interrupted read leaves readErrno at 0, so the loop simply reads again.
        if (n < 0 && errno != EINTR) readErrno = errno;
        if (n > 0) text.append(buffer, std::size_t(n));
        // A settings file is a few lines: anything much larger is not one.
        if (text.size() > 65536) readErrno = EFBIG;
    }
    if (fd >= 0) ::close(fd);
    if (readErrno) {
        warning = "cannot read the settings in " + path_ + ": " + std::strerror(readErrno) +
                  "; the game starts with its defaults";
        return {};
    }
    std::string error;
    const std::optional<Settings> s = parseSettings(text, error);
    if (!s) {
        warning = "the settings in " + path_ + " are not understood (" + error + "); the game starts with its defaults";
        return {};
    }
    // Both copies start equal, so a change that sets what the file already says writes nothing.
    kept_ = written_ = *s;
    return *s;
}

void SettingsFile::change(const Settings& changed, bool now) {
    std::lock_guard lock(mutex_);
    // Merged even when not written now, so the next write or flush takes it along.
    kept_ = mergedSettings(kept_, changed);
    if (now) write();
}

void SettingsFile::flush() {
    std::lock_guard lock(mutex_);
    write();
}

std::string SettingsFile::takeWarning() {
    std::lock_guard lock(mutex_);
    return std::exchange(warning_, std::string());
}

void SettingsFile::write() {
    // After one failure failed_ stays set, so a broken folder costs one attempt and one warning,
    // not one for each change.
    if (path_.empty() || failed_ || kept_ == written_) return;
    const std::string folder = path_.substr(0, path_.rfind('/'));
    // For /home/player/.config/gourdfray/settings, folder ends in gourdfray and config in .config.
    // The outer one is made first because makeOwnFolder makes a single level.
    const std::string config = folder.substr(0, folder.rfind('/'));
    // The folders as a user's configuration folders are made: the user's own.
    makeOwnFolder(config);
    makeOwnFolder(folder);
    // Written whole beside it, then put in its place: never half a file.
    std::string temporary = path_ + ".XXXXXX";
    const int fd = makeTemporaryFile(temporary) ? openForWriting(temporary) : -1;
    const std::string text = settingsText(kept_);
    // A short write counts as a failure, so a truncated text is never renamed over the good file.
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int writeErrno = errno;
    // The close stands first in the condition so that it runs even after a failed write. An error
    // it reports also stops the replacement.
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    if (ok) ok = replaceFile(temporary, path_);
    if (!ok) {
        const int e = fd < 0 ? writeErrno : errno ? errno : writeErrno;
        if (fd >= 0) removeFile(temporary);
        failed_ = true;
        warning_ = "cannot keep the settings in " + path_ + ": " + std::strerror(e) + "; they are lost when the game ends";
        return;
    }
    written_ = kept_;
}

}  // namespace gourdfray
