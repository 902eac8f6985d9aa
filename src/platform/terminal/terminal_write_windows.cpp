#include <io.h>
#include <windows.h>

#include <algorithm>

#include "platform/terminal/presenter.h"

namespace gourdfray {

// The console takes a whole frame in one call; a write that fails is a
// console that has gone.
bool writeAll(int fd, std::string_view bytes) {
    const auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (out == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(out, bytes.data(), size, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace gourdfray
