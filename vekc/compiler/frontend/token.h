// The tokens of IDL source and the place each comes from: the lexer makes
// them, the preprocessor passes them on and the parser reads them; the
// syntax tree and the reports name the same places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Every token and every node of the syntax tree carries one, so the column
// and the flag share a word: 16 bytes in all.
struct SourceLocation {
    const char *file = "";        // interned path, as it was opened
    int line = 0;                 // 1-based
    int column : 31 = 0;          // 1-based, in bytes; at most maximumColumn
    bool inMainFile : 1 = false;  // false in included (and base) files
};

// Columns past it (on a line longer than a gigabyte) are reported as it.
inline constexpr int maximumColumn = (1 << 30) - 1;

// The keywords of the language and its punctuation, numbered: the lexer
// gives each identifier and punctuation token the number of its text, so
// that the parser compares one byte where it looks for a word. Every other
// token is Word::none. The numbers are the indexes in wordTexts.
enum class Word : unsigned char { none = 0 };

inline constexpr std::string_view wordTexts[] = {
    "",
    // Keywords, and the words of the implementation section.
    "module", "interface", "typedef", "struct", "union", "switch", "case", "default", "enum",
    "const", "exception", "attribute", "readonly", "oneway", "in", "out", "inout", "raises",
    "context", "void", "short", "long", "unsigned", "float", "double", "char", "boolean", "octet",
    "any", "string", "sequence", "TRUE", "FALSE", "implementation", "releaseorder", "passthru",
    // Punctuation, as the lexer splits it.
    "::", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "##", "{", "}", "(", ")", "[", "]", "<",
    ">", ";", ":", ",", "=", "+", "-", "*", "/", "%", "&", "|", "^", "~", "!", "?", ".", "#"};

namespace detail {

// The words in an open-addressed table, built at compile time.
inline constexpr std::size_t wordSlots = 256;

constexpr std::size_t wordHash(std::string_view text) {
    return (text.size() * 7 + static_cast<unsigned char>(text.front()) * 31 +
            static_cast<unsigned char>(text.back())) %
           wordSlots;
}

constexpr std::array<unsigned char, wordSlots> makeWordTable() {
    std::array<unsigned char, wordSlots> slots{};
    for (std::size_t index = 1; index < std::size(wordTexts); ++index) {
        std::size_t slot = wordHash(wordTexts[index]);
        while (slots[slot] != 0) slot = (slot + 1) % wordSlots;
        slots[slot] = static_cast<unsigned char>(index);
    }
    return slots;
}

inline constexpr std::array<unsigned char, wordSlots> wordTable = makeWordTable();

}  // namespace detail

namespace detail {

constexpr std::size_t longestWord() {
    std::size_t longest = 0;
    for (std::string_view text : wordTexts) longest = text.size() > longest ? text.size() : longest;
    return longest;
}

// Compared in place: the words are short, and most names the lexer asks
// about differ from the word of their slot in the length or the first byte.
constexpr bool sameWord(std::string_view word, std::string_view text) {
    if (word.size() != text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (word[i] != text[i]) return false;
    return true;
}

// Per first byte, the lengths of the words that start with it (bit n:
// a word of n bytes): most names are no word, and fail this one look.
constexpr std::array<std::uint16_t, 256> makeWordShapes() {
    static_assert(longestWord() < 16);
    std::array<std::uint16_t, 256> shapes{};
    for (std::size_t index = 1; index < std::size(wordTexts); ++index) {
        std::string_view text = wordTexts[index];
        shapes[static_cast<unsigned char>(text.front())] |=
            static_cast<std::uint16_t>(1u << text.size());
    }
    return shapes;
}

inline constexpr std::array<std::uint16_t, 256> wordShapes = makeWordShapes();

}  // namespace detail

// The number of a word's text; Word::none for any other text.
constexpr Word wordOf(std::string_view text) {
    if (text.empty() || text.size() > detail::longestWord() ||
        !(detail::wordShapes[static_cast<unsigned char>(text.front())] >> text.size() & 1u))
        return Word::none;
    for (std::size_t slot = detail::wordHash(text);; slot = (slot + 1) % detail::wordSlots) {
        unsigned char index = detail::wordTable[slot];
        if (index == 0) return Word::none;
        if (detail::sameWord(wordTexts[index], text)) return static_cast<Word>(index);
    }
}

constexpr std::string_view wordText(Word word) {
    return wordTexts[static_cast<unsigned char>(word)];
}

// Tokens are the largest structure of a run (one per word of every input),
// so the kind and the word take the padding at the end of the location.
struct Token {
    std::string text;
    [[no_unique_address]] SourceLocation location;
    TokenKind kind = TokenKind::endOfFile;
    Word word = Word::none;
};

// Where the parser takes its tokens from, one at a time as it goes, so that
// the tokens of a large input never exist all at once. The last token is
// endOfFile; the source is not asked again after it.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    // Overwrites every field of `token`: its text's storage is reused.
    virtual void next(Token &token) = 0;
};

}  // namespace vekc::front
