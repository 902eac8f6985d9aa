// The system layer on Windows: UTF-8 paths through the wide calls, binary
// files, files told apart by volume serial number and file index.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <timeapi.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/system/system.h"

namespace gourdfray {

namespace {

// Both calls are given the length, so the result counts no terminating zero; callers that need one
// take it from c_str(). The empty string returns early because MultiByteToWideChar treats a length
// of 0 as an error.
std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// With size -1 the text must end in a zero, which the conversion then counts and which is popped
// again. With an explicit size no zero is counted. A size of 0 makes the first call fail, so the
// result is empty.
std::string narrow(const wchar_t* w, int size = -1) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(std::size_t(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, size, s.data(), n, nullptr, nullptr);
    if (size < 0) s.pop_back();  // the terminating zero
    return s;
}

// Character devices and pipes all get the same zero numbers, so two of them compare alike: callers
// must look at the kind before they trust volume and index. A disk file's index is joined from two
// halves: high 1 and low 2 give 0x100000002. An invalid handle has an unknown type and ends in
// nullopt.
std::optional<FileIdentity> identityOfHandle(HANDLE h) {
    switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
        return FileIdentity{0, 0, FileIdentity::device};
    case FILE_TYPE_DISK:
        break;
    default:
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        folder ? FileIdentity::folder : FileIdentity::file};
}

}  // namespace

std::vector<std::string> startProgram(int, char**) {
    // The arguments as typed, not squeezed through the ANSI code page.
    int n = 0;
    wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(narrow(w[i]));
    ::LocalFree(w);
    // In text mode the runtime would write each line feed as CR LF and take a Ctrl+Z byte as the
    // end of input, which would damage binary data sent through the standard streams.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    // DLLs (FFmpeg's, for --video) are not looked for in the current folder.
    ::SetDllDirectoryW(L"");
    // Sleeps end within a millisecond rather than the default 15.6 ms tick.
    ::timeBeginPeriod(1);
    return args;
}

// An existing file is emptied as it is opened. _O_NOINHERIT, here and in the opens below, keeps
// the descriptor out of child processes, which would otherwise hold the file open.
int openForWriting(const std::string& path) {
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

int openForReading(const std::string& path) {
    return ::_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// With neither _O_CREAT nor _O_TRUNC a missing file is an error, and the bytes already there stay
// until they are written over.
int openExistingForWriting(const std::string& path) {
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

// _O_EXCL makes the test for the name and the creation one step: a name already taken fails with
// EEXIST, and its file is left untouched.
int openNewForWriting(const std::string& path) {
    return ::_wopen(wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

// Gives -1 for whatever has no dependable position: pipes, consoles, folders, bad descriptors and
// files whose volume reports index 0. The kind is checked first because a seek on a device need
// not fail.
std::int64_t writePosition(int fd) {
    const std::optional<FileIdentity> id = identityOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    if (!id || id->kind != FileIdentity::file || id->index == 0) return -1;
    return ::_lseeki64(fd, 0, SEEK_CUR);
}

// The position is moved to the new end, so the next plain write goes on from there and leaves no
// gap after a cut.
void cutFile(int fd, std::int64_t size) {
    ::_chsize_s(fd, size);
    ::_lseeki64(fd, 0, SEEK_END);
}

long long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
    // A write at the offset moves the handle's position: it is put back, as
    // pwrite leaves it.
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // Negative for a handle that cannot seek, in which case nothing is put back below.
    const long long position = ::_lseeki64(fd, 0, SEEK_CUR);
    OVERLAPPED at{};
    // The offset travels in two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(std::uint64_t(offset) >> 32);
    DWORD written = 0;
    // WriteFile counts in 32 bits, so one call writes at most 1 GiB. A request for 3 GiB returns 1
    // GiB written, and the caller has to go on from there.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
    const BOOL wrote = ::WriteFile(h, data, chunk, &written, &at);
    // Read before the seek below, which may replace the thread's last error.
    const DWORD why = ::GetLastError();
    if (position >= 0) ::_lseeki64(fd, position, SEEK_SET);
    if (!wrote) {
        errno = why == ERROR_DISK_FULL || why == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return written;
}

std::FILE* openStream(const std::string& path, const char* mode) {
    std::string m = mode;
    // Without the 'b' the stream would translate line ends: "r+" becomes "r+b", while "wb" stays
    // as it is.
    if (m.find('b') == std::string::npos) m += 'b';
    return ::_wfopen(wide(path).c_str(), wide(m).c_str());
}

// Copying is not allowed for, so a move to another volume fails instead of turning into a slow
// copy that could be seen half done.
bool replaceFile(const std::string& from, const std::string& to) {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool removeFile(const std::string& path) { return ::DeleteFileW(wide(path).c_str()); }

namespace {

// The pattern's XXXXXX made into a name that may not be taken yet.
std::string nameFromPattern(const std::string& pattern, int tries) {
    char suffix[7];
    // The mask keeps the number to six hex digits, padded with zeros, so 0x2a gives "00002a" and
    // the buffer holds it with its final zero. Adding `tries` gives a different name for each
    // attempt within the same clock tick. The pattern must have at least six characters, and its
    // last six are replaced unread.
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  static_cast<unsigned long>((::GetTickCount64() * 2654435761u + ::GetCurrentProcessId() + tries) &
                                             0xFFFFFF));
    return pattern.substr(0, pattern.size() - 6) + suffix;
}

}  // namespace

// `pattern` changes only on success, so after a failure the caller still holds the original.
bool makeTemporaryFolder(std::string& pattern) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = nameFromPattern(pattern, tries);
        if (::CreateDirectoryW(wide(name).c_str(), nullptr)) {
            pattern = name;
            return true;
        }
        // Only a name already taken is worth another try; a missing parent or a refusal would fail
        // the same way a hundred times.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            errno = EACCES;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// The file is created and closed at once: it stays on disk, empty, and so keeps the name taken
// until the caller opens it again. After a failure errno is the one _wopen left.
bool makeTemporaryFile(std::string& pattern) {
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = nameFromPattern(pattern, tries);
        const int fd = ::_wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            ::_close(fd);
            pattern = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool isPlainFile(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Attributes alone do not tell a device from a file, so the path is opened and its handle's
    // type asked for.
    const std::optional<FileIdentity> id = identityOfPath(path);
    return id && id->kind == FileIdentity::file;
}

// Only the last folder of the path is made: a missing parent makes the call fail.
bool makeFolder(const std::string& path) {
    return ::CreateDirectoryW(wide(path).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

bool makeOwnFolder(const std::string& path) { return makeFolder(path); }

bool pathExists(const std::string& path) {
    return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder(const std::string& path) {
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first or a missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Access 0 asks only for the attributes, and sharing everything lets the open succeed beside other
// users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
std::optional<FileIdentity> identityOfPath(const std::string& path) {
    // NUL, CON and the like are devices whatever folder they are named in.
    const HANDLE h = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> id = identityOfHandle(h);
    ::CloseHandle(h);
    return id;
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
    const intptr_t h = ::_get_osfhandle(fd);
    if (h == -1) return std::nullopt;
    return identityOfHandle(reinterpret_cast<HANDLE>(h));
}

bool isNullDevice(int fd) {
    // NUL is a character device that is no console.
    const intptr_t h = ::_get_osfhandle(fd);
    DWORD mode = 0;
    return h != -1 && ::GetFileType(reinterpret_cast<HANDLE>(h)) == FILE_TYPE_CHAR &&
           !::GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode);
}

bool isTerminal(int fd) {
    const intptr_t h = ::_get_osfhandle(fd);
    DWORD mode = 0;
    return h != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode);
}

const char* nullDevice() { return "NUL"; }

std::tm localTime(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

// Whole seconds and the nanoseconds left over: 12.345 s after the epoch gives 12 and 345000000.
std::pair<std::time_t, long> wallClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now);
    return {std::time_t(s.count()), long(std::chrono::duration_cast<std::chrono::nanoseconds>(now - s).count())};
}

void sharpenSleepsOfThisThread() {}  // timeBeginPeriod in startProgram holds for every thread

void pause(int milliseconds) { ::Sleep(DWORD(milliseconds)); }

// A base of "name" and major 3 look for name-3.dll. `error` is written only when both searches
// fail.
void* openLibrary(const std::string& base, int major, std::string& error) {
    // Beside the exe first, then the system's folders and PATH (never the
    // current folder: startProgram takes it out of the search).
    const std::string name = base + "-" + std::to_string(major) + ".dll";
    // Given a full path, the altered search looks for the library's own dependencies in that
    // library's folder, so DLLs that need each other can lie together beside the exe.
    HMODULE library = ::LoadLibraryExW(wide(besideProgram(name.c_str())).c_str(), nullptr,
                                       LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) library = ::LoadLibraryW(wide(name).c_str());
    if (!library) error = name + " is neither beside " + programPath() + " nor on PATH";
    return reinterpret_cast<void*>(library);
}

void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {

// Started from Explorer or the Start menu, a console program gets a console
// of its own, with no other process in it.
bool consoleIsOurOwn() {
    // Two slots are enough: a shell and this program already make 2, and with more processes the
    // call returns the number needed, which is not 1 either. Without a console it returns 0.
    DWORD processes[2];
    return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

bool startedInTerminal() { return isTerminal(0) && !consoleIsOurOwn(); }

void leaveOwnConsole() {
    if (consoleIsOurOwn()) ::FreeConsole();
}

bool desktopAlwaysThere() { return true; }

bool windowStandsInForTerminal() { return true; }

// A path that does not fit is cut and the buffer's size returned, so only a smaller n is a whole
// path; otherwise the buffer doubles, from 260 to 520 and on. A failed call returns 0, which gives
// an empty string.
std::string programPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) return narrow(path.data(), int(n));
        path.resize(path.size() * 2);
    }
}

std::string programFolder() {
    const std::string self = programPath();
    const auto slash = self.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string besideProgram(const char* name) { return programFolder() + "\\" + name; }

std::string knownUserFolder(const char* xdgName) {
    const std::string name = xdgName;
    // A name outside these three leaves id null, and the result is empty, just as when the system
    // cannot tell the folder.
    const KNOWNFOLDERID* id = name == "XDG_PICTURES_DIR" ? &FOLDERID_Pictures
                              : name == "XDG_VIDEOS_DIR" ? &FOLDERID_Videos
                              : name == "XDG_CONFIG_HOME" ? &FOLDERID_RoamingAppData
                                                         : nullptr;
    PWSTR path = nullptr;
    if (!id || ::SHGetKnownFolderPath(*id, 0, nullptr, &path) != S_OK) return {};
    std::string folder = narrow(path);
    ::CoTaskMemFree(path);
    return folder;
}

std::string tempFolder() {
    wchar_t path[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, path);
    if (n == 0) return ".";
    return narrow(path, int(n > 1 && path[n - 1] == L'\\' ? n - 1 : n));
}

}  // namespace gourdfray
