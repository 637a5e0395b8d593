// Reading an input whole within the size limit: regular files around the
// sizes the reader treats apart (empty, its block, the limit) and a pipe,
// whose size is not known before it ends.
#include <gtest/gtest.h>

#include "scratch_directory.h"
#include <unistd.h>

#include <fstream>
#include <string>

#include "compiler/services/session.h"

namespace {

// Text of a known size goes into a scratch file or a pipe, vekc::readInputFile reads it back, and
// outcome and content are compared. The letters repeat every 26 bytes, so a lost or doubled block
// shows as a shift: 65536 bytes leave a remainder of 16. The size limit is shared by the whole
// process, so each file case sets its own and TearDown restores the default.
std::string textOfSize(std::size_t size) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

class ServicesInputsTest : public ::testing::Test {
protected:
    void TearDown() override { vekc::setInputSizeLimit(vekc::defaultInputSizeLimit); }
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // its path is returned. Each call overwrites the same file.
    std::string write(const std::string &text) {
        std::string path = scratch_.path() + "/input.idl";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    ScratchDirectory scratch_;
};

TEST_F(ServicesInputsTest, RegularFileIsReadWholeOrFoundTooLarge) {
    struct Case {
        std::size_t size;
        std::size_t limit;  // 0: none
        bool fits;
    } cases[] = {
        {0, 0, true},        {1, 0, true},           {5000, 0, true},      {65535, 0, true},
        {65536, 0, true},    {65537, 0, true},       {200000, 0, true},    {4096, 4096, true},
        {4097, 4096, false}, {200000, 65536, false}, {65536, 65536, true}, {1, 1, true},
    };
    // The limit itself still fits: 4096 bytes pass a limit of 4096, 4097 do not.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
        vekc::setInputSizeLimit(c.limit);
        std::string expected = textOfSize(c.size);
        // Old content must not survive: a read replaces it, and a refusal leaves the text empty.
        std::string text = "stale";
        vekc::InputRead read = vekc::readInputFile(write(expected), text);
        if (c.fits) {
            EXPECT_EQ(read.outcome, vekc::InputRead::read);
            EXPECT_EQ(text, expected);
        } else {
            EXPECT_EQ(read.outcome, vekc::InputRead::tooLarge);
            EXPECT_EQ(text, "");
        }
    }
}

TEST_F(ServicesInputsTest, PipeIsReadToItsEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Nothing reads until the write has returned, so the text must fit the pipe's buffer or the
    // test would hang.
    std::string expected = textOfSize(30000);
    // The leading :: is needed because the fixture's own write hides the system call.
    ASSERT_EQ(::write(ends[1], expected.data(), expected.size()),
              static_cast<ssize_t>(expected.size()));
    // The reader meets the end of the input only once the write end is closed.
    close(ends[1]);
    std::string text;
    // The path names the descriptor, so the read end stays open until the call returns.
    vekc::InputRead read = vekc::readInputFile("/dev/fd/" + std::to_string(ends[0]), text);
    close(ends[0]);
    EXPECT_EQ(read.outcome, vekc::InputRead::read);
    EXPECT_EQ(text, expected);
}

}  // namespace
