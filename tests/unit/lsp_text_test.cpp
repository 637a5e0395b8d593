// The language server's text handling: positions in the client's encoding
// against byte columns, incremental edits, the framing of messages and the
// options file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lsp/check_options.h"
#include "lsp/message_stream.h"
#include "lsp/text_document.h"

namespace {

using vekc::lsp::PositionEncoding;

// "é" is two bytes and one UTF-16 unit, "😀" four bytes and two units.
TEST(LspTextTest, CharacterOffsetsCountTheClientsUnits) {
    struct Case {
        std::string line;
        std::size_t bytes;
        int utf16;
    } cases[] = {
        {"abc", 2, 2}, {"é = x", 3, 2},       // after "é "
        {"😀x", 4, 2},                         // after the emoji: a surrogate pair
        {"😀x", 5, 3},  {"\xff\xfe x", 2, 2},  // bytes that are not UTF-8 count one each
        {"ab", 10, 2},                        // past the end: the end
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vekc::lsp::charactersBefore(c.line, c.bytes, PositionEncoding::utf16), c.utf16)
            << c.line;
        EXPECT_EQ(vekc::lsp::bytesBefore(c.line, c.utf16, PositionEncoding::utf16),
                  std::min(c.bytes, c.line.size()))
            << c.line;
        EXPECT_EQ(vekc::lsp::charactersBefore(c.line, c.bytes, PositionEncoding::utf8),
                  static_cast<int>(std::min(c.bytes, c.line.size())));
    }
    // An offset inside a surrogate pair stands before the character.
    EXPECT_EQ(vekc::lsp::bytesBefore("😀x", 1, PositionEncoding::utf16), 0u);
}

TEST(LspTextTest, IncrementalEditsReplaceTheirRange) {
    vekc::lsp::TextDocument document("é long a;\r\nshort b;\n", 1);
    // UTF-16 positions: "long" starts at character 2 of line 0.
    document.replace({0, 2}, {0, 6}, "double", PositionEncoding::utf16);
    EXPECT_EQ(document.text(), "é double a;\r\nshort b;\n");
    // A range across the line end, and an insertion at the very end.
    document.replace({0, 10}, {1, 5}, "", PositionEncoding::utf16);
    EXPECT_EQ(document.text(), "é double a b;\n");
    document.replace({1, 0}, {1, 0}, "x\ny", PositionEncoding::utf16);
    EXPECT_EQ(document.text(), "é double a b;\nx\ny");
    EXPECT_EQ(document.lines().lineCount(), 3);
    EXPECT_EQ(document.lines().line(document.text(), 2), "y");
    // Positions past the text are its end; a reversed range is empty.
    document.replace({9, 0}, {9, 4}, "!", PositionEncoding::utf16);
    document.replace({0, 4}, {0, 2}, "_", PositionEncoding::utf16);
    EXPECT_EQ(document.text(), "é do_uble a b;\nx\ny!");
}

// Messages are read whole whatever pieces the pipe brings them in.
TEST(LspTextTest, MessagesAreFramedByTheirLength) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::string input =
        "Content-Length: 7\r\n\r\n{\"a\":1}content-length:2\r\nContent-Type: x\r\n\r\n{}";
    ASSERT_EQ(write(pipeEnds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipeEnds[1]);
    vekc::lsp::MessageReader reader(pipeEnds[0]);
    EXPECT_TRUE(reader.messageWaiting());
    EXPECT_EQ(reader.next(), "{\"a\":1}");
    EXPECT_EQ(reader.next(), "{}");
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.error(), "");
    close(pipeEnds[0]);

    for (std::string broken : {"Content-Length: -1\r\n\r\n", "Content-Length: 99999999999\r\n\r\n",
                               "Content-Length: 10\r\n\r\n{}"}) {
        ASSERT_EQ(pipe(pipeEnds), 0);
        ASSERT_EQ(write(pipeEnds[1], broken.data(), broken.size()),
                  static_cast<ssize_t>(broken.size()));
        close(pipeEnds[1]);
        vekc::lsp::MessageReader brokenReader(pipeEnds[0]);
        EXPECT_EQ(brokenReader.next(), std::nullopt) << broken;
        EXPECT_NE(brokenReader.error(), "") << broken;
        close(pipeEnds[0]);
    }
}

TEST(LspTextTest, TheOptionsFileTakesVekcsOptionsOneALine) {
    vekc::lsp::CheckOptions options;
    std::vector<std::string> errors;
    vekc::lsp::addOptionsFileText(
        options,
        "# include path\n-I idl\n-I/abs\n\n-DLEVEL=2\n-D FLAG\n-U OLD\r\n-m csc\n"
        "-o out\n-I\n",
        "/root", errors);
    EXPECT_EQ(options.includeDirectories, (std::vector<std::string>{"/root/idl", "/abs"}));
    ASSERT_EQ(options.macros.size(), 3u);
    EXPECT_EQ(options.macros[0].name, "LEVEL");
    EXPECT_EQ(options.macros[0].value, "2");
    EXPECT_EQ(options.macros[1].name, "FLAG");
    EXPECT_FALSE(options.macros[1].value);
    EXPECT_TRUE(options.macros[2].undefine);
    ASSERT_EQ(options.globalModifiers.size(), 1u);
    EXPECT_EQ(options.globalModifiers[0].first, "csc");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "line 9: unknown option \"-o\" (a check takes -I, -D, -U and -m)");
    EXPECT_EQ(errors[1], "line 10: option \"-I\" needs an argument");
}

}  // namespace
