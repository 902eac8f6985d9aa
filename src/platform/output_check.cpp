#include "platform/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gourdfray {

namespace {

// Why `path` cannot be written, or empty when it can (or is no regular file).
std::string whyNotWritable(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return {};
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return {};
    }
    if (errno != ENOENT) return std::strerror(errno);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A link to nowhere: the opening itself makes its file, or says why not.
        if (errno == EEXIST) return {};
        return std::strerror(errno);
    }
    ::close(fd);
    ::unlink(path.c_str());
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
