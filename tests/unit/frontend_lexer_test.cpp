// The lexer: token kinds and texts, positions, escapes, and the reports of
// bytes that make no token.
#include <gtest/gtest.h>

#include "compilation_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/frontend/lexer.h"
#include "compiler/services/session.h"

namespace {

using namespace vekc::front;

// Feeds short source texts to the lexer and compares the tokens and diagnostics with tables of
// expected results. Tokens come back from lex(), while reports collect in the compilation's shared
// diagnostics list, which reported() flattens into one string. Tests that run a table with
// expected reports therefore call resetCompilation() before each input, or earlier reports would
// show up in later rows. Most tables compare whole strings, so an extra token or a follow-up
// report fails as surely as a missing one.
class LexerTest : public CompilationFixture {
protected:
    // The text is copied into the fixture first, so it stays in place after the local Lexer is
    // gone and the caller looks at the tokens. The next call overwrites it.
    std::vector<Token> lex(const std::string &text) {
        source_ = text;
        Lexer lexer("input.idl", source_, true);
        std::vector<Token> tokens;
        Token token;
        // next() needs this out-parameter, but its value is dropped here; the test of line starts
        // runs its own Lexer to read it.
        bool firstOnLine = false;
        while (lexer.next(token, firstOnLine)) tokens.push_back(token);
        return tokens;
    }

    // "kind:text" of every token, in order.
    static std::string describe(const std::vector<Token> &tokens) {
        // Indexed by the numeric value of the token's kind, so the order must match the
        // enumerators; a kind added in the middle would shift the names after it.
        static const char *const kinds[] = {"id", "int", "float", "str", "char", "punct", "end"};
        std::string text;
        for (const Token &token : tokens) {
            if (!text.empty()) text += " ";
            // The text is what the lexer stored, without quotes and with escapes resolved: the
            // source '\n' in single quotes is described as "char:" followed by a real newline.
            text += std::string(kinds[static_cast<int>(token.kind)]) + ":" + token.text;
        }
        return text;
    }

    // "line:column:number" of every diagnostic.
    static std::string reported() {
        // Stays empty when nothing was reported, which is why clean inputs are compared with "".
        std::string places;
        for (const vekc::Diagnostic &diagnostic : vekc::diagnostics()) {
            if (!places.empty()) places += " ";
            places += std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
                      ":" + std::to_string(diagnostic.number);
        }
        return places;
    }

    std::string source_;
};

// Plain C strings are enough here because no input in this table holds a NUL byte; ErrorCase needs
// std::string for that.
struct KindCase {
    const char *input;
    const char *tokens;
};

TEST_F(LexerTest, TokenKindsAndTexts) {
    // The longest match wins: "::" and "<<" are single tokens. In the row of single characters, &
    // stands before | and : before a comma, so no neighbours join into a longer one.
    const KindCase cases[] = {
        {"abc _x9 A_B", "id:abc id:_x9 id:A_B"},
        {"42 0x2A 0XfF 017 0 10UL 7ll 3u",
         "int:42 int:0x2A int:0XfF int:017 int:0 int:10UL int:7ll int:3u"},
        {"1.5 2e10 .5 3. 1.5e-3 6E+2 2.0f",
         "float:1.5 float:2e10 float:.5 float:3. float:1.5e-3 float:6E+2 float:2.0f"},
        {"\"ab\" \"cd\"", "str:ab str:cd"},
        {"\"\"", "str:"},
        {"'c' '\\n'", "char:c char:\n"},
        {"a::b ::c", "id:a punct::: id:b punct::: id:c"},
        {"x<<2>>y", "id:x punct:<< int:2 punct:>> id:y"},
        {"<= >= == != && || < > =",
         "punct:<= punct:>= punct:== punct:!= punct:&& punct:|| punct:< punct:> punct:="},
        {"{}()[];:,+-*/%&|^~!?.",
         "punct:{ punct:} punct:( punct:) punct:[ punct:] punct:; punct:: punct:, "
         "punct:+ punct:- punct:* punct:/ punct:% punct:& punct:| punct:^ punct:~ "
         "punct:! punct:? punct:."},
        {"sequence<long,10>", "id:sequence punct:< id:long punct:, int:10 punct:>"},
        {"a // line comment\nb /* block */ c", "id:a id:b id:c"},
        {"a/**/b /* * / ** */ c", "id:a id:b id:c"},
        {"x", "id:x"},  // no final newline
        {"", ""},
        {"\n\r\n  \t\n", ""},
        {"\"é ü\" // ünïcödé\n/* 日本 */ z", "str:é ü id:z"},
    };
    for (const KindCase &c : cases) {
        vekc::resetCompilation();
        EXPECT_EQ(describe(lex(c.input)), c.tokens) << c.input;
        EXPECT_EQ(reported(), "") << c.input;
    }
}

// Every keyword and punctuation token carries its word's number; a name
// that is no word, however close, carries none.
TEST_F(LexerTest, WordsAreNumberedAndOtherNamesAreNot) {
    // Entry 0 of wordTexts is skipped. For the rest, the position in the table must equal the Word
    // value, so the table and the enumeration have to be changed together.
    for (std::size_t index = 1; index < std::size(wordTexts); ++index) {
        std::string text(wordTexts[index]);
        std::vector<Token> tokens = lex(text);
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(tokens[0].word, static_cast<Word>(index)) << text;
        // The direct lookup has to agree with the number the lexer put on the token.
        EXPECT_EQ(wordOf(text), static_cast<Word>(index)) << text;
    }
    // Near misses: words cut short, lengthened by a letter or underscore, or written in another
    // case, so a match on a prefix or one that ignores case would fail.
    for (const char *name : {"i", "ins", "In", "inout_", "lon", "longs", "implementations",
                             "releaseorders", "Module", "TRUEx", "op1", "_"}) {
        std::vector<Token> tokens = lex(name);
        ASSERT_EQ(tokens.size(), 1u) << name;
        EXPECT_EQ(tokens[0].word, Word::none) << name;
    }
}

TEST_F(LexerTest, EscapesAreResolved) {
    // The expected values are std::string with a given length where a NUL occurs: \101, \60, \0
    // and x give the four bytes 'A', '0', NUL, 'x'. In "\1234" the escape stops after \123, which
    // is 83 or 'S', and the 4 remains text.
    const std::pair<const char *, std::string> cases[] = {
        {R"("\n\t\v\b\r\f\a")", "\n\t\v\b\r\f\a"},
        {R"("\\ \" \' \?")", "\\ \" ' ?"},
        {R"("\x41\x4a\x4B")", "AJK"},
        {R"("\101\60\0x")", std::string("A0\0x", 4)},
        {R"("\1234")", "S4"},  // at most three octal digits
        {R"('\'')", "'"},
        {R"('\x7f')", "\x7f"},
    };
    for (const auto &[input, value] : cases) {
        vekc::resetCompilation();
        std::vector<Token> tokens = lex(input);
        ASSERT_EQ(tokens.size(), 1u) << input;
        EXPECT_EQ(tokens[0].text, value) << input;
        EXPECT_EQ(reported(), "") << input;
    }
}

TEST_F(LexerTest, LinesAndColumnsCountBytes) {
    // CRLF ends one line; columns count bytes, so the two-byte "é" counts 2;
    // a comment spanning lines moves the line on.
    std::vector<Token> tokens = lex("a\n  bb\r\n\tc /* x\r\ny */ d\n\"é\" e\r\n\r\nf");
    struct Place {
        const char *text;
        int line;
        int column;
    };
    const Place expected[] = {{"a", 1, 1}, {"bb", 2, 3}, {"c", 3, 2}, {"d", 4, 6},
                              {"é", 5, 1}, {"e", 5, 6},  {"f", 7, 1}};
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].text, expected[i].text);
        EXPECT_EQ(tokens[i].location.line, expected[i].line) << expected[i].text;
        EXPECT_EQ(tokens[i].location.column, expected[i].column) << expected[i].text;
        EXPECT_STREQ(tokens[i].location.file, "input.idl");
        EXPECT_TRUE(tokens[i].location.inMainFile);
    }
}

TEST_F(LexerTest, FirstOnLineIgnoresCommentsAndBlanks) {
    // A comment that spans lines keeps the state of the line it opened on.
    source_ = "  # a\n/* c */ #\nx #\n/* one\ntwo */ #\ny /*\n*/ #";
    Lexer lexer("input.idl", source_, false);
    Token token;
    bool firstOnLine = false;
    std::vector<bool> firsts;
    while (lexer.next(token, firstOnLine)) firsts.push_back(firstOnLine);
    // In order: # and a; # after a comment; x and #; # after a comment opened at the line's start;
    // y and #. The last # is false although it follows only a comment's end on its own line,
    // because that comment opened after y.
    EXPECT_EQ(firsts, (std::vector<bool>{true, false, true, true, false, true, true, false}));
}

// The input is a std::string built with an explicit length where it contains a NUL byte, which
// would otherwise cut the text short.
struct ErrorCase {
    std::string input;
    const char *reports;  // "line:column:number ..."
};

TEST_F(LexerTest, BadInputIsReportedAtItsPosition) {
    // Malformed numbers are reported once, at their first character: 12abc is one bad number, not
    // 12 and a name. Bad escapes are reported at the backslash, but empty or overlong character
    // literals at the opening quote. Both \x100 (256) and \777 (511) exceed the 255 that a byte
    // can hold, and a quoted é is too long because it has two bytes.
    const ErrorCase cases[] = {
        // Unterminated texts: reported where they open.
        {"x \"abc", "1:3:111"},
        {"\"abc\ny", "1:1:111"},
        {"x 'a", "1:3:112"},
        {"a /* open\n\n", "1:3:110"},
        {"/*", "1:1:110"},
        // A NUL byte anywhere: between tokens, in comments and in strings.
        {std::string("a\0b", 3), "1:2:113"},
        {std::string("// x\0\n\"y\0\"", 10), "1:5:113 2:3:113"},
        // Bytes that are not UTF-8, and valid UTF-8 outside comments and strings.
        {"a \xC3( b", "1:3:114"},
        {"\xFF", "1:1:114"},
        {"\x80\x80\x80 \xE2\x82", "1:1:114 1:5:114"},  // a stray run, a cut sequence
        {"// \xC0\xAF overlong", "1:4:114"},
        {"\"\xED\xA0\x80\" surrogate", "1:2:114"},
        {"/* \xF4\x90\x80\x80 too large */", "1:4:114"},
        {"x \xC3\xA9", "1:3:115"},
        // Characters that no token starts with.
        {"@ $ `", "1:1:115 1:3:115 1:5:115"},
        {"\x01", "1:1:115"},
        // Numbers.
        {"089", "1:1:116"},
        {"0x", "1:1:116"},
        {"0x1G", "1:1:116"},
        {"1e", "1:1:116"},
        {"12abc", "1:1:116"},
        {"1lL", "1:1:116"},
        {"1.2.3", "1:1:116"},
        // Escapes and character literals.
        {"\"a\\qb\"", "1:3:117"},
        {"\"\\x\"", "1:2:117"},
        {"'\\x100'", "1:2:123"},
        {"\"\\777\"", "1:2:123"},
        {"''", "1:1:118"},
        {"'ab'", "1:1:118"},
        {"'\xC3\xA9'", "1:1:118"},
    };
    for (const ErrorCase &c : cases) {
        vekc::resetCompilation();
        lex(c.input);
        // PrintToString keeps NUL and other unprintable bytes readable in the failure message.
        EXPECT_EQ(reported(), c.reports) << testing::PrintToString(c.input);
    }
}

TEST_F(LexerTest, LexingGoesOnAfterAnError) {
    std::vector<Token> tokens = lex("a @ b\n\"open\nc\n");
    // The @ yields no token, while the unterminated string still yields one with the text up to
    // the line's end, so c on the next line is lexed normally.
    EXPECT_EQ(describe(tokens), "id:a id:b str:open id:c");
    EXPECT_EQ(reported(), "1:3:115 2:1:111");
}

TEST_F(LexerTest, HundredThousandCharacterIdentifier) {
    std::string name(100000, 'n');
    name[0] = '_';
    std::vector<Token> tokens = lex(name + " next");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, name);
    // The name fills columns 1 to 100000 and the blank is at 100001, so the next token starts at
    // 100002.
    EXPECT_EQ(tokens[1].location.column, 100002);
}

TEST_F(LexerTest, Utf8SequenceLengths) {
    // A length of 0 means that no valid sequence starts there. The overlong forms sit just below
    // what their length is for: C1 BF would be U+007F, E0 9F BF U+07FF and F0 8F BF BF U+FFFF. ED
    // A0 80 would be the first surrogate, U+D800, and F4 90 80 80 would be U+110000.
    const std::pair<std::string, std::size_t> cases[] = {
        {"a", 1},
        {"\xC2\x80", 2},
        {"\xC1\xBF", 0},  // overlong two-byte form
        {"\xDF\xBF", 2},
        {"\xC2", 0},  // cut short
        {"\xE0\xA0\x80", 3},
        {"\xE0\x9F\xBF", 0},  // overlong three-byte form
        {"\xED\x9F\xBF", 3},
        {"\xED\xA0\x80", 0},  // a surrogate
        {"\xEF\xBF\xBF", 3},
        {"\xE2\x82", 0},
        {"\xF0\x90\x80\x80", 4},
        {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte form
        {"\xF4\x8F\xBF\xBF", 4},
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},  // a continuation byte alone
        {"\xC3\x28", 0},
    };
    for (const auto &[bytes, length] : cases) {
        EXPECT_EQ(utf8SequenceLength(bytes, 0), length) << testing::PrintToString(bytes);
    }
}

}  // namespace
