#include "platform/file_clash.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace gourdfray {

namespace {

namespace fs = std::filesystem;

// Where a file is or would be: its volume and index, or, for one that does
// not exist yet, its folder's and its name.
struct Identity {
    FileIdentity where;
    std::string name;
    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(const std::optional<FileIdentity>& id, std::string name = {}) {
    if (!id || id->kind == FileIdentity::device) return std::nullopt;
    return Identity{*id, std::move(name)};
}

std::optional<Identity> whereIs(fs::path path) {
    // A dangling link creates its target: follow it by hand.
    for (int links = 0; !identityOfPath(utf8(path)); ++links) {
        std::error_code error;
        if (links == 8 || !fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    if (const std::optional<FileIdentity> id = identityOfPath(utf8(path))) return identityOf(id);
    // Not there yet: the file it would be is a name in a folder. A folder
    // that is not there either is told when the file is opened.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::optional<FileIdentity> id = identityOfPath(utf8(folder));
    if (!id) return std::nullopt;
    return identityOf(id, utf8(path.filename()));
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
    const std::optional<FileIdentity> folder = identityOfPath(dir);
    if (!folder) {
        if (path.empty()) return false;
        std::error_code error;
        const fs::path where = fs::weakly_canonical(fs::absolute(pathOf(path), error), error);
        return !error && isPictureName(utf8(where.filename())) &&
               where.parent_path() == fs::weakly_canonical(fs::absolute(pathOf(dir), error), error);
    }
    if (folder->kind != FileIdentity::folder || !file) return false;
    if (!file->name.empty() && file->where == *folder && isPictureName(file->name)) return true;
    std::error_code error;
    for (fs::directory_iterator entry(pathOf(dir), error), end; !error && entry != end; entry.increment(error)) {
        if (!isPictureName(utf8(entry->path().filename()))) continue;
        if (whereIs(entry->path()) == file) return true;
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

std::string findFileClash(const Options& options) {
    std::vector<NamedFile> files;
    auto add = [&](const char* option, const std::string& path, bool output) {
        if (!path.empty()) files.push_back({std::string(option) + " " + path, path, output, whereIs(pathOf(path))});
    };
    if (options.keysFile == "-")
        files.push_back({"--keys - (standard input)", {}, false, identityOf(identityOfDescriptor(0))});
    else
        add("--keys", options.keysFile, false);
    add("--replay", options.replayFile, false);
    if (options.headless && (options.dumpFile.empty() || options.dumpFile == "-"))
        files.push_back({"the dump (standard output)", {}, true, identityOf(identityOfDescriptor(1))});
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
