#include "platform/window/quick_start.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace gourdfray {

namespace {

bool given(const char* v) { return v && *v; }

}  // namespace

std::string composeCacheFolder(const std::function<const char*(const char*)>& get) {
    if (const char* cache = get("XDG_CACHE_HOME"); given(cache) && cache[0] == '/')
        return (std::filesystem::path(cache) / "gourdfray" / "compose").string();
    if (const char* home = get("HOME"); given(home) && home[0] == '/')
        return (std::filesystem::path(home) / ".cache" / "gourdfray" / "compose").string();
    return {};
}

void prepareWindowEnvironment(const std::function<const char*(const char*)>& get,
                              const std::function<void(const char*, const std::string&)>& set,
                              const std::string& cacheFolder) {
    if (!given(get("DBUS_SESSION_BUS_ADDRESS"))) set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    if (given(get("XCOMPOSECACHE")) || cacheFolder.empty()) return;
    std::error_code e;
    if (const char* home = get("HOME"); given(home) && std::filesystem::is_directory(std::filesystem::path(home) / ".compose-cache", e))
        return;
    std::filesystem::create_directories(cacheFolder, e);
    if (!std::filesystem::is_directory(cacheFolder, e)) return;
    ::chmod(cacheFolder.c_str(), 0700);
    set("XCOMPOSECACHE", cacheFolder);
}

void prepareWindowEnvironment() {
    const auto get = [](const char* name) -> const char* { return std::getenv(name); };
    prepareWindowEnvironment(
        get, [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); },
        composeCacheFolder(get));
}

}  // namespace gourdfray
