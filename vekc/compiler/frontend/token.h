// The tokens of IDL source and the place each comes from: the lexer makes
// them, the preprocessor passes them on and the parser reads them; the
// syntax tree and the reports name the same places.
#pragma once

#include <string>

namespace vekc::front {

enum class TokenKind : unsigned char {
    identifier,
    integer,      // 42, 0x2A, 017
    floating,     // 1.5, 2e10
    string,       // "text": `text` holds the value, escapes resolved
    character,    // 'c': `text` holds the value
    punctuation,  // { } ( ) [ ] < > ; : :: , = + - * / % & | ^ ~ ! ...
    endOfFile,
};

struct SourceLocation {
    const char *file = "";    // interned path, as it was opened
    int line = 0;             // 1-based
    int column = 0;           // 1-based, in bytes
    bool inMainFile = false;  // false in included (and base) files
};

// Tokens are the largest structure of a run (one per word of every input),
// so the kind takes the padding at the end of the location.
struct Token {
    std::string text;
    [[no_unique_address]] SourceLocation location;
    TokenKind kind = TokenKind::endOfFile;
};

}  // namespace vekc::front
