/*
 * Turns source text into tokens in one forward pass over position_, with no backtracking. next and
 * nextOnLine skip blanks and hand over to scanToken, which picks a scanner by the first byte; a
 * bad byte is reported, stepped over and followed by another try. Line number, column base and the
 * "line has a token" flag change together in consumeLineEnd, so a line end has to be passed
 * through it. The constexpr tables classify a byte with one lookup, and the scanners for numbers
 * and quoted texts report a fault yet still give a token, so the caller can go on.
 */
#include "compiler/frontend/lexer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "compiler/services/identifier_characters.h"
#include "compiler/frontend/lexer_messages.h"
#include "compiler/frontend/report.h"

namespace vekc::front {

namespace {

// Plain comparisons, unlike the <cctype> functions, are defined for a negative char, which a byte
// from 0x80 up may be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
// Needs a byte that isHexDigit accepts; anything else falls through to the last line and gives a
// meaningless number. 'b' gives 1 + 10 = 11.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::string hexByte(unsigned char byte) {
    // Two digits and the terminating NUL; a small byte keeps its leading zero, so 10 gives "0A".
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// A malformed sequence is reported once: its first byte and the
// continuation bytes after it, as far as a sequence could reach.
std::size_t malformedLength(std::string_view text, std::size_t position) {
    // The bytes F0 80 80 20 give 3: the first byte and two continuation bytes, ending at 20. The
    // result is at least 1, so a caller that adds it always moves on.
    std::size_t length = 1;
    while (length < 4 && position + length < text.size() &&
           (static_cast<unsigned char>(text[position + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// Longest match first: every two-byte operator before the one-byte ones.
constexpr std::array<std::string_view, 10> twoBytePunctuation = {
    "::", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "##"};
constexpr std::string_view oneBytePunctuation = "{}()[]<>;:,=+-*/%&|^~!?.#";

// Per byte: the punctuation it may start and the word of the one-byte
// token, so that a byte that starts none is known at one look and a
// punctuation token needs no search of the words.
struct PunctuationStarts {
    // scanToken reads Word::none here as "starts no one-byte token", so entries that
    // makePunctuationStarts does not fill must compare equal to it.
    std::array<Word, 256> oneByte{};
    std::array<bool, 256> twoBytes{};
    std::array<Word, std::size(twoBytePunctuation)> twoByteWords{};
};

constexpr PunctuationStarts makePunctuationStarts() {
    PunctuationStarts starts;
    for (char c : oneBytePunctuation)
        starts.oneByte[static_cast<unsigned char>(c)] = wordOf(std::string_view(&c, 1));
    // twoByteWords shares its index with twoBytePunctuation; scanToken finds the text at i and
    // takes the word at the same i.
    for (std::size_t i = 0; i < std::size(twoBytePunctuation); ++i) {
        starts.twoBytes[static_cast<unsigned char>(twoBytePunctuation[i][0])] = true;
        starts.twoByteWords[i] = wordOf(twoBytePunctuation[i]);
    }
    return starts;
}

constexpr PunctuationStarts punctuationStarts = makePunctuationStarts();

// The bytes that skipBlanks has to look at (blanks, line ends, the
// backslash of a continued line, the slash of a comment): any other byte
// starts a token, and is known at one look.
constexpr std::array<bool, 256> makeBlankStarts() {
    std::array<bool, 256> bytes{};
    for (char c : std::string_view(" \t\f\v\r\n\\/")) bytes[static_cast<unsigned char>(c)] = true;
    return bytes;
}

constexpr std::array<bool, 256> blankStarts = makeBlankStarts();

// The bytes of identifiers, as a table: names are most of the input.
constexpr std::array<bool, 256> makeIdentifierBytes() {
    std::array<bool, 256> bytes{};
    for (int c = 0; c < 256; ++c) bytes[c] = isIdentifierCharacter(static_cast<char>(c));
    return bytes;
}

constexpr std::array<bool, 256> identifierBytes = makeIdentifierBytes();

// An integer is decimal, octal (leading 0) or hexadecimal, with an
// optional C suffix of u/U and l/L/ll/LL.
bool validInteger(std::string_view text) {
    std::size_t position = 0;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        position = 2;
        std::size_t digits = position;
        while (position < text.size() && isHexDigit(text[position])) ++position;
        // "0x" with no digit after it is no number.
        if (position == digits) return false;
    } else if (text[0] == '0') {
        while (position < text.size() && isOctalDigit(text[position])) ++position;
    } else {
        while (position < text.size() && isDigit(text[position])) ++position;
    }
    static constexpr std::array<std::string_view, 23> suffixes = {
        "",    "u",   "U",   "l",  "L",  "ll", "LL", "ul",  "uL",  "Ul",  "UL", "ull",
        "uLL", "Ull", "ULL", "lu", "lU", "Lu", "LU", "llu", "llU", "LLu", "LLU"};
    // Whatever the digit loop did not take must be a listed suffix. For "08" the octal loop stops
    // at the 8, and "8" is no suffix, so the text is refused; for "0" the rest is empty, which the
    // first entry allows.
    std::string_view suffix = text.substr(position);
    for (std::string_view candidate : suffixes) {
        if (suffix == candidate) return true;
    }
    return false;
}

// digits [. digits] [e [+-] digits] [f F l L], with a digit before or after
// the point.
bool validFloating(std::string_view text) {
    std::size_t position = 0;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass with one digit
    // each.
    std::size_t digits = 0;
    while (position < text.size() && isDigit(text[position])) ++position, ++digits;
    if (position < text.size() && text[position] == '.') {
        ++position;
        while (position < text.size() && isDigit(text[position])) ++position, ++digits;
    }
    if (digits == 0) return false;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        ++position;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) ++position;
        std::size_t exponentStart = position;
        while (position < text.size() && isDigit(text[position])) ++position;
        // An "e" needs at least one digit after its optional sign: "1e+" is refused.
        if (position == exponentStart) return false;
    }
    if (position < text.size() && (text[position] == 'f' || text[position] == 'F' ||
                                   text[position] == 'l' || text[position] == 'L')) {
        ++position;
    }
    // Anything left over, such as the second point of "1.2.3", makes the text invalid.
    return position == text.size();
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t position) {
    // Reads past the end give 0, which lies outside every continuation range, so a sequence cut
    // off by the end of the text comes out as invalid without a separate length test.
    auto byte = [&](std::size_t offset) -> unsigned {
        return position + offset < text.size() ? static_cast<unsigned char>(text[position + offset])
                                               : 0u;
    };
    unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The smallest value that needs three bytes is U+0800, written E0 A0 80; a lower second
        // byte would spell a value that fits in two.
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        // Continuation bytes with no lead, C0 and C1 (which could only start overlong forms) and
        // F5 and above end here.
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

Lexer::Lexer(const char *file, std::string_view text, bool inMainFile)
    : file_(file), text_(text), inMainFile_(inMainFile) {}

void Lexer::renumber(int line, const char *file, const SourceLocation &directive) {
    // The directive's own line end is still ahead and will count one.
    line_ = line - 1;
    renumberedAt_ = directive;
    if (file != nullptr) file_ = file;
}

void Lexer::consumeLineEnd() {
    // The caller must stand on a line end: "\r\n" is two bytes and "\n" is one. A "\r" without
    // "\n" is a blank to skipBlanks and must not arrive here.
    position_ += peek() == '\r' ? 2 : 1;
    // At the limit the number stays put instead of overflowing the int. The report comes once, and
    // only if text follows that would need a higher number.
    if (line_ < maximumLineNumber) {
        ++line_;
    } else if (!atEnd() && !lineNumbersExhausted_) {
        // The lines that follow keep the largest number; the #line that led
        // here is at fault (without one, the file's length is).
        lineNumbersExhausted_ = true;
        reportError(renumberedAt_.line > 0 ? renumberedAt_ : here(), diag::line_numbers_exhausted,
                    {std::to_string(maximumLineNumber)});
    }
    // Columns are counted from lineStart_. Callers for whom the logical line goes on, after a
    // backslash or inside a block comment, save lineHasToken_ before this call and put it back.
    lineStart_ = position_;
    lineHasToken_ = false;
}

std::size_t Lexer::checkedLength() {
    // Reads text_ directly, so the caller must have ruled out the end. position_ is not moved
    // here; the caller adds the result, which is at least 1.
    unsigned char byte = static_cast<unsigned char>(text_[position_]);
    if (byte == 0) {
        reportError(here(), diag::nul_byte, {});
        return 1;
    }
    if (byte < 0x80) return 1;
    std::size_t length = utf8SequenceLength(text_, position_);
    if (length == 0) {
        reportError(here(), diag::invalid_utf8, {hexByte(byte)});
        return malformedLength(text_, position_);
    }
    return length;
}

void Lexer::skipBlockComment() {
    SourceLocation opening = here();
    position_ += 2;
    while (!atEnd()) {
        if (peek() == '*' && peek(1) == '/') {
            position_ += 2;
            return;
        }
        if (atLineEnd()) {
            // A comment keeps its line's directive going, so the line-start
            // state survives it.
            bool hadToken = lineHasToken_;
            consumeLineEnd();
            lineHasToken_ = hadToken;
            continue;
        }
        position_ += checkedLength();
    }
    reportError(opening, diag::unterminated_comment, {});
}

void Lexer::skipLineComment() {
    position_ += 2;
    while (!atEnd() && !atLineEnd()) position_ += checkedLength();
}

void Lexer::skipBlanks(bool crossLines) {
    while (!atEnd()) {
        char c = peek();
        if (!blankStarts[static_cast<unsigned char>(c)]) return;
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || (c == '\r' && peek(1) != '\n')) {
            ++position_;
        } else if (atLineEnd()) {
            // The line end stays unread for the caller. Even so, a block comment or a continued
            // line can carry the position to a later physical line.
            if (!crossLines) return;
            consumeLineEnd();
        } else if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            // A backslash at the line end continues the line.
            ++position_;
            bool hadToken = lineHasToken_;
            consumeLineEnd();
            lineHasToken_ = hadToken;
        } else if (c == '/' && peek(1) == '*') {
            skipBlockComment();
        } else if (c == '/' && peek(1) == '/') {
            skipLineComment();
        } else {
            // A slash or backslash that begins neither a comment nor a continued line is left for
            // scanToken.
            return;
        }
    }
}

// The caller has checked the first byte. word is set on each call, so next can come straight here
// without the reset that scanToken makes.
inline void Lexer::scanIdentifier(Token &token) {
    std::size_t start = position_;
    std::size_t end = position_ + 1;  // the first byte starts an identifier
    while (end < text_.size() && identifierBytes[static_cast<unsigned char>(text_[end])]) ++end;
    position_ = end;
    token.kind = TokenKind::identifier;
    std::string_view name = text_.substr(start, position_ - start);
    token.text.assign(name);
    token.word = wordOf(name);
}

bool Lexer::next(Token &token, bool &firstOnLine) {
    for (;;) {
        // Tokens on a line are most often one space apart: those spaces,
        // and a name after them, take no call.
        while (position_ < text_.size() && text_[position_] == ' ') ++position_;
        if (position_ < text_.size() && blankStarts[static_cast<unsigned char>(text_[position_])])
            skipBlanks(true);
        if (atEnd()) return false;
        // Must be read before the flag is set. If scanToken then rejects a byte, the flag is
        // already true, so a "#" after a stray byte is not first on its line.
        firstOnLine = !lineHasToken_;
        lineHasToken_ = true;
        if (isIdentifierStart(peek())) {
            token.location = here();
            scanIdentifier(token);
            return true;
        }
        if (scanToken(token)) return true;
    }
}

bool Lexer::nextOnLine(Token &token) {
    for (;;) {
        skipBlanks(false);
        if (atEnd() || atLineEnd()) return false;
        lineHasToken_ = true;
        if (scanToken(token)) return true;
    }
}

// peek gives '\0' at the end of the text, so without the atEnd test a question about '\0' would be
// answered true there.
bool Lexer::nextByteIs(char c) const { return !atEnd() && peek() == c; }

bool Lexer::headerName(std::string &name, bool &angled, SourceLocation &at) {
    skipBlanks(false);
    at = here();
    char opening = peek();
    if (atEnd() || (opening != '"' && opening != '<')) return false;
    angled = opening == '<';
    char closing = angled ? '>' : '"';
    std::size_t start = position_ + 1;
    std::size_t end = start;
    // The name must close on its own line. If it does not, position_ is still at the opening byte
    // and the caller can read the line in another way.
    while (end < text_.size() && text_[end] != closing && text_[end] != '\n' &&
           !(text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n')) {
        ++end;
    }
    if (end >= text_.size() || text_[end] != closing) return false;
    name.assign(text_.substr(start, end - start));
    position_ = end + 1;
    return true;
}

std::string Lexer::restOfLine() {
    skipBlanks(false);
    std::size_t start = position_;
    while (!atEnd() && !atLineEnd()) position_ += checkedLength();
    std::size_t end = position_;
    // A comment later in the line belongs to the text; only the blanks at the end go, so "abc \t"
    // gives "abc".
    while (end > start &&
           (text_[end - 1] == ' ' || text_[end - 1] == '\t' || text_[end - 1] == '\r')) {
        --end;
    }
    return std::string(text_.substr(start, end - start));
}

void Lexer::skipLine() {
    while (!atEnd()) {
        char c = peek();
        if (atLineEnd()) {
            consumeLineEnd();
            return;
        }
        if (c == '/' && peek(1) == '*') {
            skipBlockComment();
        } else if (c == '/' && peek(1) == '/') {
            skipLineComment();
        } else if (c == '"' || c == '\'') {
            // Skipped leniently: to the closing quote or the line end.
            ++position_;
            while (!atEnd() && !atLineEnd() && peek() != c) {
                // Steps over the backslash here and the byte after it below, so an escaped quote
                // does not end the text. A backslash at the line end is not paired, which leaves
                // the line end for the loop test.
                if (peek() == '\\' && position_ + 1 < text_.size() &&
                    text_[position_ + 1] != '\n' && text_[position_ + 1] != '\r') {
                    ++position_;
                }
                position_ += checkedLength();
            }
            if (peek() == c) ++position_;
        } else {
            position_ += checkedLength();
        }
    }
}

bool Lexer::directiveAhead() {
    skipBlanks(true);
    return !atEnd() && !lineHasToken_ && peek() == '#';
}

bool Lexer::scanToken(Token &token) {
    char c = peek();
    token.location = here();
    // Numbers and quoted texts keep this value, so a string that holds "struct" is never taken for
    // the keyword.
    token.word = Word::none;
    if (isIdentifierStart(c)) {
        scanIdentifier(token);
        return true;
    }
    // Comes before the punctuation, because "." is a token by itself: ".5" is a number and ".x"
    // starts with a point.
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) {
        scanNumber(token);
        return true;
    }
    if (c == '"' || c == '\'') {
        scanQuoted(token, c);
        return true;
    }
    token.kind = TokenKind::punctuation;
    unsigned char lead = static_cast<unsigned char>(c);
    // Two bytes are tried first, or "<<" would come out as two "<" tokens.
    if (punctuationStarts.twoBytes[lead]) {
        char second = peek(1);
        for (std::size_t i = 0; i < std::size(twoBytePunctuation); ++i) {
            std::string_view candidate = twoBytePunctuation[i];
            if (c == candidate[0] && second == candidate[1]) {
                token.text.assign(candidate);
                token.word = punctuationStarts.twoByteWords[i];
                position_ += 2;
                return true;
            }
        }
    }
    if (Word word = punctuationStarts.oneByte[lead]; word != Word::none) {
        token.text.assign(1, c);
        token.word = word;
        ++position_;
        return true;
    }
    rejectByte(token.location);
    return false;
}

// Not a token: reports the byte (or the character it starts) and goes on.
void Lexer::rejectByte(const SourceLocation &at) {
    char c = peek();
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) {
        reportError(at, diag::nul_byte, {});
        ++position_;
    } else if (byte >= 0x80) {
        // A valid character outside ASCII is shown and skipped as a whole, which gives one report
        // instead of one for each of its bytes.
        std::size_t length = utf8SequenceLength(text_, position_);
        if (length == 0) {
            reportError(at, diag::invalid_utf8, {hexByte(byte)});
            length = malformedLength(text_, position_);
        } else {
            reportError(at, diag::unexpected_character,
                        {"\"" + std::string(text_.substr(position_, length)) + "\""});
        }
        position_ += length;
    } else {
        // Control bytes and DEL are shown by number, such as 0x01, since they would not be visible
        // in a message.
        std::string shown =
            byte < 0x20 || byte == 0x7F ? "0x" + hexByte(byte) : "\"" + std::string(1, c) + "\"";
        reportError(at, diag::unexpected_character, {shown});
        ++position_;
    }
}

void Lexer::scanNumber(Token &token) {
    // Read the whole number-like run first (as C's preprocessing numbers
    // do), so that "0x1G" or "08" is one bad number rather than two tokens.
    std::size_t start = position_;
    // In a hexadecimal number "E" is a digit, so a sign after it ends the run: "0x1E+2" is three
    // tokens, while "1e+2" is one. For the same reason the "E" does not make the number floating.
    bool hex = peek() == '0' && (peek(1) == 'x' || peek(1) == 'X');
    while (!atEnd()) {
        char c = peek();
        if (isIdentifierCharacter(c) || c == '.') {
            ++position_;
        } else if ((c == '+' || c == '-') && !hex &&
                   (text_[position_ - 1] == 'e' || text_[position_ - 1] == 'E')) {
            ++position_;
        } else {
            break;
        }
    }
    std::string_view text = text_.substr(start, position_ - start);
    bool floating = !hex && text.find_first_of(".eE") != std::string_view::npos;
    token.kind = floating ? TokenKind::floating : TokenKind::integer;
    token.text.assign(text);
    // A bad number is reported but stays a token with its text as written, so the caller still
    // sees a number in its place.
    if (!(floating ? validFloating(text) : validInteger(text))) {
        reportError(token.location, diag::invalid_number, {token.text});
    }
}

void Lexer::scanEscape(std::string &value) {
    SourceLocation where = here();
    ++position_;  // the backslash
    char c = peek();
    switch (c) {
    case 'n':
        value += '\n';
        break;
    case 't':
        value += '\t';
        break;
    case 'v':
        value += '\v';
        break;
    case 'b':
        value += '\b';
        break;
    case 'r':
        value += '\r';
        break;
    case 'f':
        value += '\f';
        break;
    case 'a':
        value += '\a';
        break;
    case '\\':
        value += '\\';
        break;
    case '?':
        value += '?';
        break;
    case '\'':
        value += '\'';
        break;
    case '"':
        value += '"';
        break;
    // Takes as many hex digits as follow. Past 0xFF the code is held at 0xFF, which keeps a long
    // run from overflowing: the next step is at most 255 * 16 + 15 = 4095, and it is held again.
    case 'x': {
        ++position_;
        std::size_t start = position_;
        unsigned code = 0;
        bool tooLarge = false;
        while (!atEnd() && isHexDigit(peek())) {
            code = code * 16 + static_cast<unsigned>(hexValue(peek()));
            if (code > 0xFF) {
                tooLarge = true;
                code = 0xFF;
            }
            ++position_;
        }
        // start - 1 is the "x", so the message shows it together with the digits.
        std::string written(text_.substr(start - 1, position_ - start + 1));
        if (position_ == start) {
            reportError(where, diag::unknown_escape, {written});
        } else if (tooLarge) {
            reportError(where, diag::escape_out_of_range, {written});
        }
        value += static_cast<char>(code);
        return;
    }
    default:
        if (isOctalDigit(c)) {
            std::size_t start = position_;
            unsigned code = 0;
            // At most three digits: "\1234" is the byte 83 (octal 123) followed by the character
            // "4".
            while (position_ - start < 3 && !atEnd() && isOctalDigit(peek())) {
                code = code * 8 + static_cast<unsigned>(peek() - '0');
                ++position_;
            }
            if (code > 0xFF) {
                reportError(where, diag::escape_out_of_range,
                            {std::string(text_.substr(start, position_ - start))});
            }
            // An oversized value keeps its low eight bits after the report: "\777" is 511 and
            // gives 0xFF.
            value += static_cast<char>(code & 0xFF);
            return;
        }
        if (atEnd() || atLineEnd()) return;  // the literal is unterminated
        {
            // An unknown escape loses its backslash and keeps the character, which is taken whole
            // even when it has several bytes.
            std::size_t length = checkedLength();
            reportError(where, diag::unknown_escape,
                        {std::string(text_.substr(position_, length))});
            value.append(text_.substr(position_, length));
            position_ += length;
        }
        return;
    }
    // Only the one-letter escapes get here; the hex, octal and unknown ones have moved the
    // position themselves.
    ++position_;
}

void Lexer::scanQuoted(Token &token, char quote) {
    SourceLocation opening = token.location;
    token.kind = quote == '"' ? TokenKind::string : TokenKind::character;
    token.text.clear();
    ++position_;
    for (;;) {
        // The line end is not consumed, so the next line is read normally. The token keeps what
        // was read so far, and the length check for characters is passed over.
        if (atEnd() || atLineEnd()) {
            reportError(opening,
                        quote == '"' ? diag::unterminated_string : diag::unterminated_character,
                        {});
            return;
        }
        char c = peek();
        if (c == quote) {
            ++position_;
            break;
        }
        if (c == '\\') {
            scanEscape(token.text);
            continue;
        }
        std::size_t length = checkedLength();
        token.text.append(text_.substr(position_, length));
        position_ += length;
    }
    // Counts bytes after escapes are resolved: '' and 'ab' are reported, and so is one character
    // that takes several bytes in UTF-8.
    if (token.kind == TokenKind::character && token.text.size() != 1) {
        reportError(opening, diag::character_length, {});
    }
}

}  // namespace vekc::front
