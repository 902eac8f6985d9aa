// The clip's headless run on Windows: the same command line as on POSIX,
// started with CreateProcess at a lower priority, no console of its own.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <fstream>

#include "platform/recording/script_text.h"
#include "platform/system/system.h"
#include "platform/window/clip.h"
#include "platform/window/screenshot.h"

namespace gourdfray {

namespace {

// UTF-8 to UTF-16 in two calls: the first, with no buffer, returns the length needed, the second
// fills the string. The size is passed, so no terminator is counted; an empty string stays empty.
std::wstring wide(const std::string& s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// One argument as the C runtime reads it back: in quotes, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    // Backslashes are held back until the next character shows whether they need doubling.
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote n backslashes become 2n + 1, the last one escaping the quote: one
        // backslash and a quote come out as three and the quote. Before any other character they
        // stay as they are, so C:\clips is unchanged.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

// child_ holds the process handle itself here, not a process id. Widening through intptr_t extends
// the sign, which restores a handle stored in a narrower integer.
HANDLE handleOf(pid_t child) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(child)); }

}  // namespace

ClipRecorder::ClipRecorder(const Options& options, std::string program, std::string folder)
    : options_(options), program_(std::move(program)), folder_(std::move(folder)) {}

ClipRecorder::~ClipRecorder() {
    // The clip is finished by its own process, also after the game has ended.
    if (!script_.empty() && child_ <= 0) ::DeleteFileW(wide(script_).c_str());
}

std::string ClipRecorder::toggle(Ticks now, const std::string& recording) {
    if (recording.empty()) return "no clip of a replay: make one with --headless --keys FILE --video FILE";
    if (!from_) {
        if (making()) return "a clip is still being made";
        from_ = now;
        return "recording a clip; Ctrl+Alt+F5 or Ctrl+Shift+F5 ends it";
    }
    // The end is at least one tick after the start, also when both presses have the same time.
    const Ticks from = *from_, to = std::max(now, from + 1);
    from_.reset();

    // The game up to now, its time moved on to the end of the clip.
    script_ = tempFolder() + "\\gourdfray-clip-" + std::to_string(::GetCurrentProcessId()) + "-" +
              std::to_string(::GetTickCount64()) + ".keys";
    const std::string script = recording + "{At " + secondsText(wholeMillisecondAtOrBefore(to)) + "}";
    const int fd = openForWriting(script_);
    bool written = false;
    if (fd >= 0) {
        // A file that could not be opened and a write cut short both leave this false and share
        // one notice.
        written = writeAt(fd, script.data(), script.size(), 0) == static_cast<long long>(script.size());
        ::_close(fd);
    }
    if (!written) {
        script_.clear();
        return "no clip: the recording could not be written to " + tempFolder();
    }
    messages_ = script_ + ".err";
    clip_ = screenshotPath(folder_, std::time(nullptr), ".mp4");

    // --video-to is rounded just as the script's last {At} is, so the replay runs to the video's
    // end.
    std::vector<std::string> args = {program_, "--headless", "--keys", script_, "--dump", nullDevice(),
                                     "--video", clip_, "--video-from", secondsText(wholeMillisecondAtOrBefore(from)),
                                     "--video-to", secondsText(wholeMillisecondAtOrBefore(to)),
                                     "--volume", std::to_string(options_.volume)};
    if (options_.squarePixels) args.push_back("--square-pixels");
    if (options_.fastBanner) args.push_back("--fast-banner");
    if (!options_.fontFile.empty()) args.insert(args.end(), {"--font", options_.fontFile});
    std::wstring line;
    // CreateProcess takes one string, not a list, so each argument is quoted and a blank put
    // between them; program_ comes first, as argv[0].
    for (const std::string& a : args) line += (line.empty() ? L"" : L" ") + quoted(wide(a));

    // TRUE makes the handles opened with it inheritable; without that the child could not use them
    // as its standard streams.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE err = ::CreateFileW(wide(messages_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null;
    start.hStdOutput = null;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into its command line, hence the mutable buffer of line. The TRUE
    // after the two null pointers lets the child inherit the handles above.
    const BOOL started = ::CreateProcessW(wide(program_).c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                                          &start, &child);
    // Read before the CloseHandle calls, which could replace the error.
    const DWORD why = ::GetLastError();
    // The child has its own copies of these. One left open here would keep finished() from
    // deleting the messages file, as it is not shared for deletion.
    if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
    if (null != INVALID_HANDLE_VALUE) ::CloseHandle(null);
    if (!started) return "no clip: the program could not be started (error " + std::to_string(why) + ")";
    ::CloseHandle(child.hThread);
    // The process handle stays open as child_: finished() waits on it and closes it.
    child_ = static_cast<pid_t>(reinterpret_cast<std::intptr_t>(child.hProcess));
    return "making the clip";
}

std::optional<std::string> ClipRecorder::finished() {
    if (child_ <= 0) return std::nullopt;
    // A wait of 0 milliseconds only asks: WAIT_TIMEOUT means the child still runs.
    if (::WaitForSingleObject(handleOf(child_), 0) == WAIT_TIMEOUT) return std::nullopt;
    ::CloseHandle(handleOf(child_));
    // With child_ and script_ cleared the result is told once, and the destructor has nothing left
    // to delete.
    child_ = -1;
    ::DeleteFileW(wide(script_).c_str());
    script_.clear();
    // The block closes the stream before the file is deleted; Windows does not delete a file held
    // open without delete sharing.
    std::string videoLine;
    {
        std::ifstream in(pathOf(messages_));
        std::string line;
        // The game waiting for a key at the clip's end is no fault; the video's own line is.
        while (std::getline(in, line))
            if (line.find("video") != std::string::npos) videoLine = line;
    }
    ::DeleteFileW(wide(messages_).c_str());
    // Saved only if the child had no complaint about the video and the file exists.
    if (videoLine.empty() && pathExists(clip_)) return "clip saved: " + clip_;
    // 11 is the length of "gourdfray: ", the prefix dropped from the notice.
    if (videoLine.rfind("gourdfray: ", 0) == 0) videoLine = videoLine.substr(11);
    return "no clip: " + (videoLine.empty() ? std::string("it could not be made") : videoLine);
}

std::string videosFolder(const char* (*variable)(const char*)) {
    return userFolder("XDG_VIDEOS_DIR", "Videos", variable);
}

}  // namespace gourdfray
