#include "platform/file_clash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace gourdfray {

namespace {

namespace fs = std::filesystem;

// Where a file is or would be: its device and inode, or, for one that does
// not exist yet, its folder's and its name.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(const struct stat& st, std::string name = {}) {
    if (S_ISCHR(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, std::move(name)};
}

std::optional<Identity> identityOfDescriptor(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return identityOf(st);
}

std::optional<Identity> identityOfPath(fs::path path) {
    struct stat st{};
    // A dangling link creates its target: follow it by hand.
    for (int links = 0; ::stat(path.c_str(), &st) != 0; ++links) {
        std::error_code error;
        if (links == 8 || !fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    if (::stat(path.c_str(), &st) == 0) return identityOf(st);
    // Not there yet: the file it would be is a name in a folder. A folder
    // that is not there either is told when the file is opened.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    return identityOf(st, path.filename().string());
}

// What --png DIR writes there: screen-NNNN.png, and that name with .part
// while a picture is being written.
bool isPictureName(std::string_view name) {
    if (!name.starts_with("screen-")) return false;
    name.remove_prefix(7);
    if (name.ends_with(".part")) name.remove_suffix(5);
    if (!name.ends_with(".png")) return false;
    name.remove_suffix(4);
    return name.size() >= 4 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `file` is one that the PNG folder `dir` would write or replace: a
// picture there yet to be made, or one there already (by any name: a link,
// standard input). A folder yet to be made is known by its path.
bool picturesWrite(const std::string& dir, const std::string& path, const std::optional<Identity>& file) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        if (path.empty()) return false;
        std::error_code error;
        const fs::path where = fs::weakly_canonical(fs::absolute(path, error), error);
        return !error && isPictureName(where.filename().string()) &&
               where.parent_path() == fs::weakly_canonical(fs::absolute(dir, error), error);
    }
    if (!S_ISDIR(st.st_mode) || !file) return false;
    if (!file->name.empty() && file->device == st.st_dev && file->inode == st.st_ino && isPictureName(file->name))
        return true;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        if (!isPictureName(entry->path().filename().string())) continue;
        if (identityOfPath(entry->path()) == file) return true;
    }
    return false;
}

struct NamedFile {
    std::string what;  // as the user gave it: "--wav out.wav"
    std::string path;  // empty for standard input and output
    bool output;
    std::optional<Identity> identity;
};

}  // namespace

bool isNullDevice(int fd) {
    struct stat st{}, null{};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

std::string findFileClash(const Options& options) {
    std::vector<NamedFile> files;
    auto add = [&](const char* option, const std::string& path, bool output) {
        if (!path.empty()) files.push_back({std::string(option) + " " + path, path, output, identityOfPath(path)});
    };
    if (options.keysFile == "-")
        files.push_back({"--keys - (standard input)", {}, false, identityOfDescriptor(STDIN_FILENO)});
    else
        add("--keys", options.keysFile, false);
    add("--replay", options.replayFile, false);
    if (options.headless && (options.dumpFile.empty() || options.dumpFile == "-"))
        files.push_back({"the dump (standard output)", {}, true, identityOfDescriptor(STDOUT_FILENO)});
    else
        add("--dump", options.dumpFile, true);
    add("--wav", options.wavFile, true);
    add("--sound-log", options.soundLogFile, true);
    add("--record", options.recordFile, true);
    add("--video", options.videoFile, true);

    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            const NamedFile &a = files[i], &b = files[j];
            if ((a.output || b.output) && a.identity && a.identity == b.identity)
                return "gourdfray: " + a.what + " and " + b.what +
                       " are the same file; each needs a file of its own";
        }
    if (!options.pngDir.empty())
        for (const NamedFile& f : files) {
            // The folder itself named as a file: one would be made where the other goes.
            std::error_code error;
            if (!f.path.empty() && fs::weakly_canonical(fs::absolute(f.path, error), error) ==
                                       fs::weakly_canonical(fs::absolute(options.pngDir, error), error) &&
                !error)
                return "gourdfray: --png " + options.pngDir + " and " + f.what +
                       " are the same name; each needs a name of its own";
            if (picturesWrite(options.pngDir, f.path, f.identity))
                return "gourdfray: --png " + options.pngDir + " would write over " + f.what +
                       "; each needs a file of its own";
        }
    return {};
}

}  // namespace gourdfray
