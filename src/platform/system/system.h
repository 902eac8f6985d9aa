// What the systems do differently, in one place: opening files, telling
// files apart, the null device, the folders the game writes to and its own,
// the local time, and the precision of sleeps. system_posix.cpp and
// system_windows.cpp are its two sides; nothing else asks which system
// this is. Paths and arguments are UTF-8 on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gourdfray {

// A UTF-8 path as the system's path, and back (on Windows fs::path holds
// UTF-16, and its string() is in the ANSI code page).
inline std::filesystem::path pathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// Before anything else in main: the arguments as UTF-8, standard input and
// output in binary mode, a reader that has gone ending in a failed write
// rather than a signal, and sleeps as sharp as the system gives.
std::vector<std::string> startProgram(int argc, char** argv);

// A file opened for writing (made or emptied) or reading, in binary mode,
// not passed on to programs started from here: a descriptor, or -1 with
// errno set.
int openForWriting(const std::string& path);
int openForReading(const std::string& path);
// Asking whether a file may be written, touching nothing: an existing file
// opened for writing as it is (not emptied, not made), and a new one made,
// failing with EEXIST when the name is taken (a dangling link included).
int openExistingForWriting(const std::string& path);
int openNewForWriting(const std::string& path);
// Where the next write to `fd` lands when it is a plain file (its end when
// it was opened to append), or -1 when it is not one.
std::int64_t writePosition(int fd);
// A plain file cut back to its first `size` bytes, the next write at its end.
void cutFile(int fd, std::int64_t size);
// The whole of `size` bytes at `offset`, leaving the file position alone
// where the system can: false on a failed write.
long long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset);
// std::fopen for a UTF-8 path, always binary.
std::FILE* openStream(const std::string& path, const char* mode);
// `from` renamed to `to`, which it replaces when it is there: errno on a failure.
bool replaceFile(const std::string& from, const std::string& to);
// A file removed: false when it could not be.
bool removeFile(const std::string& path);
// A new, empty file of a name made from `pattern` (ending in XXXXXX, which
// is replaced), readable as the user's files are; false with errno set.
bool makeTemporaryFile(std::string& pattern);
// A new, empty folder of a name made from `pattern` (ending in XXXXXX,
// which is replaced), the user's alone; false with errno set.
bool makeTemporaryFolder(std::string& pattern);
// Whether the path is a plain file (not a folder, a device or a pipe).
bool isPlainFile(const std::string& path);
// A folder made (true when it is there already).
bool makeFolder(const std::string& path);
// A folder that only its user may open (true when it is there already): on
// Windows the user's own folders are so by themselves.
bool makeOwnFolder(const std::string& path);
// Whether the name exists, a dangling link included.
bool pathExists(const std::string& path);
bool isFolder(const std::string& path);

// Which file a path or descriptor is: its volume and its index there
// (device and inode), and whether it is a folder or a device (the null
// device, a terminal) rather than a plain file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    enum Kind { file, folder, device } kind = file;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The file the path names, links followed; nothing when there is none.
std::optional<FileIdentity> identityOfPath(const std::string& path);
std::optional<FileIdentity> identityOfDescriptor(int fd);
bool isNullDevice(int fd);
bool isTerminal(int fd);
// "/dev/null", or "NUL".
const char* nullDevice();

// Local time of day: the calendar fields and the hundredths.
std::tm localTime(std::time_t when);
// Seconds since 1970 and the nanoseconds in that second, of the wall clock.
std::pair<std::time_t, long> wallClock();
// Asks the system to wake this thread close to the instants it sleeps to.
void sharpenSleepsOfThisThread();
// A short wait, for loops that look again now and then.
void pause(int milliseconds);

// A shared library of the system's form opened by its base name and major
// version ("avutil", 57: libavutil.so.57, avutil-57.dll beside the program
// or on PATH), or nullptr with `error` naming it; a symbol found in one.
void* openLibrary(const std::string& base, int major, std::string& error);
void* librarySymbol(void* library, const char* name);

// Whether the game was started from a terminal (or console) it can play
// in, rather than from a desktop's menu: a console that Windows made for
// this program alone does not count.
bool startedInTerminal();
// The window is playing and no terminal started us: let go of a console
// that was made for this program alone (nothing on POSIX).
void leaveOwnConsole();
// Whether a desktop is always there to open a window on (Windows), rather
// than named by DISPLAY or WAYLAND_DISPLAY.
bool desktopAlwaysThere();
// Whether the window stands in for the terminal when the terminal cannot
// show the game (on Windows it says why in one line and opens the window;
// a POSIX terminal only says why).
bool windowStandsInForTerminal();

// This program's own file, and its folder (where the zip and the installer
// put the PC's font).
std::string programPath();
std::string programFolder();
// A file that the game's own package keeps beside the program (the zip and
// the installer on Windows), named in full; empty where packages keep such
// files elsewhere (a POSIX install keeps them in share/).
std::string besideProgram(const char* name);
// The user's folder for pictures, videos or settings as the system itself
// names it (Windows' known folders: Pictures, Videos, the roaming
// application data), for XDG_PICTURES_DIR, XDG_VIDEOS_DIR or
// XDG_CONFIG_HOME; empty where the XDG variables and user-dirs.dirs are the
// system's way.
std::string knownUserFolder(const char* xdgName);
// The folder for temporary files.
std::string tempFolder();

}  // namespace gourdfray
