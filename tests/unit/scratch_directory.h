// A directory of the running test's own under the test framework's
// temporary directory (TEST_TMPDIR or /tmp), removed with everything in it
// when the test ends. ctest runs the tests in parallel, and several builds'
// tests may run at once: each directory's name is made unique.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
public:
    ScratchDirectory() {
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test != nullptr ? test->name() : "test";
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        std::string pattern = ::testing::TempDir() + "vekc-" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    // "" when the directory could not be made.
    const std::string &path() const { return path_; }

private:
    std::string path_;
};
