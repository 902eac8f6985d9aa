/*
 * Points the window's libraries at settings that spare them start-up work, setting a variable only
 * where it is missing or empty. The environment is reached only through the callbacks passed in,
 * so both functions work on a plain table too. An empty result from composeCacheFolder, given as
 * the cache folder, leaves the compose cache unset.
 */
#include "platform/window/quick_start.h"

#include <filesystem>
#include <system_error>

namespace gourdfray {

namespace {

bool given(const char* v) { return v && *v; }

}  // namespace

std::string composeCacheFolder(const std::function<const char*(const char*)>& get) {
    // A relative path counts as unset and falls through to HOME, so the cache never depends on the
    // current folder.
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
    // The error is not looked at here: the check below decides, whether the folder is new or was
    // there before.
    std::filesystem::create_directories(cacheFolder, e);
    if (!std::filesystem::is_directory(cacheFolder, e)) return;
    std::filesystem::permissions(cacheFolder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, e);
    set("XCOMPOSECACHE", cacheFolder);
}

}  // namespace gourdfray
