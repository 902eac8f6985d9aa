// The system layer on Linux and the other POSIX systems.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/system/system.h"

#if __has_include(<sys/prctl.h>)
#include <sys/prctl.h>
#endif

namespace gourdfray {

std::vector<std::string> startProgram(int argc, char** argv) {
    // A reader that has gone (`| head`) is a failed write like any other,
    // told and ended with status 2, not a silent death.
    ::signal(SIGPIPE, SIG_IGN);
    // argv + argc leaves out the null pointer that ends argv.
    return std::vector<std::string>(argv, argv + argc);
}

int openForWriting(const std::string& path) {
    // The mode 0666 is cut down by the user's umask, and matters only when the file is made.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int openExistingForWriting(const std::string& path) {
    // Without O_CREAT or O_TRUNC the open changes nothing in the file. O_NOCTTY keeps a terminal
    // named here from becoming the process's controlling terminal.
    return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

int openNewForWriting(const std::string& path) {
    // O_EXCL makes the test for the name and the making of the file one step, and it does not
    // follow a link in the last place.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
}

std::int64_t writePosition(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    // Appending writes go to the end whatever the current offset is, so the size is the answer for
    // them.
    return flags >= 0 && (flags & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
}

void cutFile(int fd, std::int64_t size) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(size));
    // ftruncate does not move the offset. Left beyond the new end, the next write would leave a
    // gap of zeros before it.
    [[maybe_unused]] const off_t end = ::lseek(fd, 0, SEEK_END);
}

long long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
    return ::pwrite(fd, data, size, offset);
}

std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool replaceFile(const std::string& from, const std::string& to) {
    // rename swaps the name in one step, so a reader finds either the old file or the new one.
    // Both paths must be on the same file system, which is why settings are first written beside
    // their file.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool makeTemporaryFile(std::string& pattern) {
    // The XXXXXX is overwritten in the caller's string, which then holds the real name.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp makes the file with mode 0600. This gives it what an ordinary new file would have:
    // a umask of 022 leads to 0644.
    [[maybe_unused]] const int chmodded = ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    return true;
}

bool makeTemporaryFolder(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

bool isPlainFile(const std::string& path) {
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// Makes the last folder of the path only; a missing parent is a failure.
bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// The mode applies only to a folder made here; one that exists keeps its own.
bool makeOwnFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

bool pathExists(const std::string& path) {
    struct stat s{};
    // lstat looks at the link itself, so one that points nowhere still counts as existing.
    return ::lstat(path.c_str(), &s) == 0;
}

bool isFolder(const std::string& path) {
    struct stat s{};
    return !path.empty() && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

namespace {

FileIdentity identityOf(const struct stat& st) {
    const FileIdentity::Kind kind = S_ISDIR(st.st_mode)   ? FileIdentity::folder
                                    : S_ISCHR(st.st_mode) ? FileIdentity::device
                                                          : FileIdentity::file;
    // An inode number is unique only within its device, so both are needed to tell two files
    // apart.
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), kind};
}

}  // namespace

std::optional<FileIdentity> identityOfPath(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identityOf(st);
}

bool isNullDevice(int fd) {
    struct stat st{}, null{};
    // Compares the device number (st_rdev), not the inode, so another node for the same device is
    // recognised too.
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

const char* nullDevice() { return "/dev/null"; }

std::tm localTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

std::pair<std::time_t, long> wallClock() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // This clock can be set forwards or back while the game runs, so differences between two
    // readings are not reliable durations.
    return {ts.tv_sec, ts.tv_nsec};
}

void sharpenSleepsOfThisThread() {
#ifdef PR_SET_TIMERSLACK
    // The game's sleeps end on the release instants of its tones, some only
    // 5 ms apart: ask the kernel to wake this thread within a microsecond
    // rather than its usual 50.
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void* openLibrary(const std::string& base, int major, std::string& error) {
    const std::string name = "lib" + base + ".so." + std::to_string(major);
    // RTLD_NOW makes a library with unresolved symbols fail here, where error can report it, not
    // at a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) error = ::dlerror();
    return library;
}

void* librarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

bool startedInTerminal() { return ::isatty(STDIN_FILENO) == 1; }

void leaveOwnConsole() {}

bool desktopAlwaysThere() { return false; }

bool windowStandsInForTerminal() { return false; }

// The link to the program itself, which stays right when the file is moved.
std::string programPath() { return "/proc/self/exe"; }

std::string programFolder() {
    std::error_code error;
    // With an error_code a failed read of the link gives an empty folder instead of an exception.
    const std::filesystem::path self = std::filesystem::read_symlink(programPath(), error);
    return error ? std::string() : self.parent_path().string();
}

std::string besideProgram(const char*) { return {}; }

// Empty sends SettingsFile::forThisUser on to settingsFolder and the XDG rules.
std::string knownUserFolder(const char*) { return {}; }

std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    return t && *t ? t : "/tmp";
}

}  // namespace gourdfray
