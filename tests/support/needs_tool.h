// The tests that drive another program (tmux, sox, Xvfb, lintian, ...) need
// it on the PATH. Where it is missing, as in a distribution's build chroot,
// such a test is skipped and says which package brings the program; in CI
// (CI=true), which installs every one, a missing program fails the test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace gourdfray::testing {

// Whether `program` is an executable file in one of PATH's folders.
inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

inline bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// Why the test cannot run: the first of `programs` (space-separated) that
// is not on the PATH, and the Debian packages that bring them.
inline std::optional<std::string> missingTool(const std::string& programs, const std::string& packages) {
    std::istringstream names(programs);
    for (std::string name; names >> name;)
        if (!onPath(name)) return name + " is not installed: the test needs " + programs + " (Debian: " + packages + ")";
    return std::nullopt;
}

}  // namespace gourdfray::testing

// In a test's body or its fixture's SetUp: skips the test, or fails it in
// CI, when one of PROGRAMS is missing.
#define GOURDFRAY_NEEDS_TOOL(programs, packages)                                            \
    do {                                                                                   \
        if (const auto whyNot = ::gourdfray::testing::missingTool((programs), (packages))) { \
            if (::gourdfray::testing::inCi()) FAIL() << *whyNot;                           \
            GTEST_SKIP() << *whyNot;                                                       \
        }                                                                                  \
    } while (false)
