// What the player set in play and finds again at the next start: the
// volume, the mute, full screen and the window's size, kept in a small text
// file of `name = value` lines.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/options.h"

namespace gourdfray {

struct Settings {
    std::optional<int> volume;  // 0 to 100
    std::optional<bool> mute;
    std::optional<bool> fullScreen;
    std::optional<int> windowWidth, windowHeight;
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The file's text: nothing, with `error` saying which line is wrong and
// how, when a line is neither blank, a # comment, nor a known name with a
// good value. Names it does not know (a later version's) are passed over.
std::optional<Settings> parseSettings(std::string_view text, std::string& error);
std::string settingsText(const Settings& s);
// `changed` over `kept`: what it has, it sets.
Settings mergedSettings(Settings kept, const Settings& changed);

// The command line with the settings under it: what it says wins.
Options withSettings(Options o, const Settings& s);

// The folder the settings live in: $XDG_CONFIG_HOME/gourdfray, else
// ~/.config/gourdfray ($HOME); empty when there is none to use. The one
// place that knows where a system keeps them.
std::string settingsFolder(const char* (*variable)(const char*));
// The settings are left alone (neither read nor written) when this
// variable is set to anything but empty, as by --no-settings.
constexpr const char* noSettingsVariable = "GOURDFRAY_NO_SETTINGS";

// The file, read at start and written whenever a setting changes in play,
// from any thread. Nothing is ever refused: a file that cannot be read or
// parsed gives one warning and no settings, and a write that fails one
// warning for the whole run.
class SettingsFile {
public:
    // `path` empty: no file, nothing read or written.
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}
    // This user's file, or none with --no-settings or GOURDFRAY_NO_SETTINGS.
    static SettingsFile forThisUser(bool noSettings);

    const std::string& path() const { return path_; }
    // What the file says; `warning` is one line when it could not be used.
    Settings load(std::string& warning);
    // Writes what changed (with all that was kept) when it differs from the
    // file's; a window's size, which changes many times in one drag, only
    // when `now` (else at the next write or at flush).
    void change(const Settings& changed, bool now = true);
    void flush();
    // The warning of a write that failed, once; empty when none did.
    std::string takeWarning();

private:
    void write();  // with the lock held

    std::string path_;
    std::mutex mutex_;
    Settings kept_, written_;
    bool failed_ = false;
    std::string warning_;
};

}  // namespace gourdfray
