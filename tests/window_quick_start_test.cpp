// What the window sets in its environment before SDL's video starts: no
// autolaunched session bus, and a compose cache of its own only where the
// user has none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/window/quick_start.h"

namespace gourdfray {
namespace {

namespace fs = std::filesystem;

// Stands in for the process environment with a map, so the tests neither read nor change the
// variables of the machine they run on. A test fills the map, passes get() and, where something
// may be written, set() to the function under test, then checks the map or the returned path. Only
// the cache folder tests touch the disk, inside a temporary directory made and removed around each
// one.
struct Environment {
    std::map<std::string, std::string> vars;
    std::function<const char*(const char*)> get() {
        // The lambda holds this, so the Environment must outlive it and stay in place. An unset
        // name gives nullptr, as getenv does, which keeps it distinct from one set to nothing.
        return [this](const char* n) -> const char* {
            const auto it = vars.find(n);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
    std::function<void(const char*, const std::string&)> set() {
        return [this](const char* n, const std::string& v) { vars[n] = v; };
    }
};

class QuickStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char t[] = "/tmp/gourdfray-quick-start.XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(QuickStartTest, TellsNoSessionBusOnlyWhenNoneIsNamed) {
    Environment none;
    prepareWindowEnvironment(none.get(), none.set(), "");
    EXPECT_EQ(none.vars["DBUS_SESSION_BUS_ADDRESS"], "disabled:");
    Environment named{{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}};
    prepareWindowEnvironment(named.get(), named.set(), "");
    EXPECT_EQ(named.vars["DBUS_SESSION_BUS_ADDRESS"], "unix:path=/run/user/1000/bus");
}

TEST_F(QuickStartTest, GivesXlibACacheFolderOnlyWhereTheUserHasNone) {
    const std::string cache = (dir / "cache" / "gourdfray" / "compose").string();
    Environment fresh{{{"HOME", dir.string()}}};
    prepareWindowEnvironment(fresh.get(), fresh.set(), cache);
    EXPECT_EQ(fresh.vars["XCOMPOSECACHE"], cache);
    ASSERT_TRUE(fs::is_directory(cache));
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all) << "the user's alone";

    Environment own{{{"HOME", dir.string()}, {"XCOMPOSECACHE", "/somewhere/else"}}};
    prepareWindowEnvironment(own.get(), own.set(), cache);
    EXPECT_EQ(own.vars["XCOMPOSECACHE"], "/somewhere/else");

    // Made only now: had it existed earlier, the fresh case above would have found a cache already
    // there.
    fs::create_directory(dir / ".compose-cache");
    Environment homeCache{{{"HOME", dir.string()}}};
    prepareWindowEnvironment(homeCache.get(), homeCache.set(), cache);
    // count() rather than [], which would insert the very name being checked for.
    EXPECT_EQ(homeCache.vars.count("XCOMPOSECACHE"), 0u) << "Xlib's own ~/.compose-cache is used";

    // /proc takes no new directories even from root, so creation fails whoever runs the tests.
    Environment unwritable{{{"HOME", "/proc"}}};
    prepareWindowEnvironment(unwritable.get(), unwritable.set(), "/proc/no/such/place");
    EXPECT_EQ(unwritable.vars.count("XCOMPOSECACHE"), 0u) << "no folder made: none named";
}

TEST(ComposeCacheFolder, FollowsTheCacheHomeThenHome) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::string folder;
    };
    // A relative XDG_CACHE_HOME is passed over for HOME, giving /h/.cache/gourdfray/compose; with
    // neither variable the folder is empty.
    for (const Case& c : {Case{{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/gourdfray/compose"},
                          Case{{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache/gourdfray/compose"},
                          Case{{{"HOME", "/h"}}, "/h/.cache/gourdfray/compose"},
                          Case{{}, ""}}) {
        Environment e{c.vars};
        EXPECT_EQ(composeCacheFolder(e.get()), c.folder);
    }
}

}  // namespace
}  // namespace gourdfray
