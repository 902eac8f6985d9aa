#include "platform/output_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/system.h"

namespace gourdfray {

namespace {

// Why `path` cannot be written, or empty when it can (or is no plain file
// nor folder: a device, a pipe, which are not to be opened to ask).
std::string whyNotWritable(const std::string& path) {
    if (isPlainFile(path) || isFolder(path)) {
        const int fd = openExistingForWriting(path);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return {};
    }
    if (identityOfPath(path)) return {};
    const int fd = openNewForWriting(path);
    if (fd < 0) {
        // A link to nowhere: the opening itself makes its file, or says why not.
        if (errno == EEXIST) return {};
        return std::strerror(errno);
    }
    ::close(fd);
    removeFile(path);
    return {};
}

}  // namespace

std::string findUnwritableOutput(const Options& options) {
    // In the order the run opens them, each told as its opening tells it.
    struct Output {
        std::string path;
        const char* what;
    };
    const bool dumpToFile = options.headless && !options.dumpFile.empty() && options.dumpFile != "-";
    const Output outputs[] = {
        {options.recordFile, "the recording "},
        {dumpToFile ? options.dumpFile : std::string(), "the dump file "},
        {options.wavFile, ""},
        {options.soundLogFile, ""},
    };
    for (const Output& o : outputs) {
        if (o.path.empty()) continue;
        if (const std::string why = whyNotWritable(o.path); !why.empty())
            return "gourdfray: cannot write " + std::string(o.what) + o.path + ": " + why;
    }
    return {};
}

}  // namespace gourdfray
