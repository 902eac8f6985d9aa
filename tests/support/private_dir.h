// A folder of one test's own (mkdtemp, or its twin on Windows), removed with it: tests that run at
// the same time, in one suite or in two, never share a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/system/system.h"

namespace gourdfray::testing {

class PrivateDir {
public:
    PrivateDir() {
        std::string pattern = ::testing::TempDir() + "gourdfray-test-XXXXXX";
        if (makeTemporaryFolder(pattern)) path_ = pathOf(pattern);
        else ADD_FAILURE() << "cannot make a folder like " << pattern;
    }
    ~PrivateDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return utf8(path_ / name); }

private:
    std::filesystem::path path_;
};

}  // namespace gourdfray::testing
