// The lexer: turns the bytes of one file into tokens. The preprocessor
// drives it line by line, because directives are lines: it asks whether a
// token is the first of its line, reads a directive's tokens up to the line
// end, and skips the lines of groups that are not compiled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "compiler/frontend/token.h"

namespace vekc::front {

class Lexer {
public:
    // `file` is the interned path that locations carry; `text` must outlive
    // the lexer.
    Lexer(const char *file, std::string_view text, bool inMainFile);

    // The next token of the file; false at its end. `firstOnLine` is true
    // when no other token precedes it on its line (comments do not count).
    bool next(Token &token, bool &firstOnLine);
    // The next token of the current line; false at the line end, which is
    // left for skipLine.
    bool nextOnLine(Token &token);
    // True when the next byte, with no blank before it, is `c`.
    bool nextByteIs(char c) const;
    // The file name of an #include line: "f" or <f>, read raw (no escapes).
    // False when the line holds neither form. `at` is where the name starts.
    bool headerName(std::string &name, bool &angled, SourceLocation &at);
    // The rest of the current line as written, blanks trimmed at both ends.
    std::string restOfLine();
    // Skips the rest of the current line and its line end. Comments that
    // begin on it are skipped whole; quoted texts are skipped leniently,
    // since lines of groups that are not compiled need not be valid tokens.
    void skipLine();
    // Skips blanks, comments and line ends; true when a directive ("#" first
    // on its line) comes next. Used on lines that are not compiled.
    bool directiveAhead();
    bool atEnd() const { return position_ >= text_.size(); }

    SourceLocation here() const { return locationAt(position_); }
    // #line: the line after the directive's line gets number `line`; a
    // non-null `file` replaces the name that locations carry. Lines that
    // would count past maximumLineNumber are reported at `directive`.
    void renumber(int line, const char *file, const SourceLocation &directive);

private:
    char peek(std::size_t offset = 0) const {
        return position_ + offset < text_.size() ? text_[position_ + offset] : '\0';
    }
    bool atLineEnd() const {
        char c = peek();
        return c == '\n' || (c == '\r' && peek(1) == '\n');
    }
    void consumeLineEnd();
    // Skips blanks and comments; line ends too when `crossLines`.
    void skipBlanks(bool crossLines);
    void skipBlockComment();
    void skipLineComment();
    // Checks the byte at the position inside a comment or literal: a NUL
    // or a malformed UTF-8 sequence is reported. Returns the bytes to skip.
    std::size_t checkedLength();
    // One token at the current (non-blank) position; false when the bytes
    // there make no token (they have been reported and skipped).
    bool scanToken(Token &token);
    // Kept apart from scanToken, whose every call would otherwise pay for
    // the report's frame.
    [[gnu::cold]] void rejectByte(const SourceLocation &at);
    void scanIdentifier(Token &token);
    void scanNumber(Token &token);
    void scanQuoted(Token &token, char quote);
    // One escape sequence after the backslash; appends its value.
    void scanEscape(std::string &value);

    SourceLocation locationAt(std::size_t position) const {
        std::size_t column = position - lineStart_ + 1;
        if (column > maximumColumn) column = maximumColumn;
        return SourceLocation{file_, line_, static_cast<int>(column), inMainFile_};
    }

    const char *file_;
    std::string_view text_;
    bool inMainFile_;
    std::size_t position_ = 0;
    std::size_t lineStart_ = 0;  // offset of the current line's first byte
    int line_ = 1;
    bool lineHasToken_ = false;
    SourceLocation renumberedAt_;  // the last #line directive, if any
    bool lineNumbersExhausted_ = false;
};

// The length of the valid UTF-8 sequence that starts at `position` (1 for
// an ASCII byte), or 0 when the bytes there are not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF are not valid).
std::size_t utf8SequenceLength(std::string_view text, std::size_t position);

}  // namespace vekc::front
