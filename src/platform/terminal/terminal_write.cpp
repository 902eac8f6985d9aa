#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal/ending_signals.h"
#include "platform/terminal/presenter.h"

namespace gourdfray {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // The program is ending and the signal's handler owns the terminal:
        // what is left is dropped, which is no failure of the terminal's.
        if (!beginTerminalWrite()) return true;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        endTerminalWrite();
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // A terminal that has stopped reading: wait, looking again now and
            // then whether the program is ending, and for how long it may.
            if (terminalWaitOver()) return true;
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace gourdfray
