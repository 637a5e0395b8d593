/*
 * Maps line and character positions to byte offsets and back, and applies edits to a document's
 * text. The line table keeps just the byte offsets of line starts, not the text, so each
 * conversion must be given the text the table was built from. An edit resolves both its ends to
 * byte offsets, splices the string, then rebuilds the table.
 */
#include "lsp/text_document.h"

#include <algorithm>

namespace vekc::lsp {

namespace {

// The bytes of the UTF-8 sequence led by `lead` (1 for a byte that leads
// none), and the UTF-16 units its character takes.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so 3. A stray continuation byte
    // such as 0x80 matches no pattern and counts as 1.
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    // A sequence cut off by the end counts byte by byte, and the loop below cannot read past the
    // text.
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

LineTable::LineTable(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', end + 1))
        starts_.push_back(end + 1);
}

std::size_t LineTable::startOf(int line) const {
    if (line < 0) return 0;
    if (line >= lineCount()) return starts_.back();
    return starts_[static_cast<std::size_t>(line)];
}

int LineTable::lineOf(std::size_t offset) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<int>(after - starts_.begin()) - 1;
}

std::string_view LineTable::line(std::string_view text, int line) const {
    if (line < 0 || line >= lineCount()) return {};
    std::size_t start = std::min(starts_[static_cast<std::size_t>(line)], text.size());
    std::size_t end =
        line + 1 < lineCount() ? starts_[static_cast<std::size_t>(line) + 1] - 1 : text.size();
    // Keeps end at or after start, so the unsigned subtraction below cannot wrap.
    end = std::max(start, std::min(end, text.size()));
    std::string_view result = text.substr(start, end - start);
    if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
    return result;
}

std::size_t LineTable::offsetOf(std::string_view text, Position position,
                                PositionEncoding encoding) const {
    if (position.line < 0) return 0;
    if (position.line >= lineCount()) return text.size();
    std::size_t start = std::min(starts_[static_cast<std::size_t>(position.line)], text.size());
    return start + bytesBefore(line(text, position.line), position.character, encoding);
}

Position LineTable::positionOf(std::string_view text, int line, int byteColumn,
                               PositionEncoding encoding) const {
    std::string_view content = this->line(text, line);
    return {line,
            charactersBefore(content, static_cast<std::size_t>(std::max(byteColumn, 0)), encoding)};
}

int charactersBefore(std::string_view line, std::size_t bytes, PositionEncoding encoding) {
    bytes = std::min(bytes, line.size());
    if (encoding == PositionEncoding::utf8) return static_cast<int>(bytes);
    int units = 0;
    for (std::size_t at = 0; at < bytes;) {
        std::size_t length = sequenceLength(line, at);
        // Four-byte sequences encode characters above U+FFFF, which take a surrogate pair in
        // UTF-16.
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

std::size_t bytesBefore(std::string_view line, int characters, PositionEncoding encoding) {
    if (characters <= 0) return 0;
    if (encoding == PositionEncoding::utf8)
        return std::min(static_cast<std::size_t>(characters), line.size());
    std::size_t at = 0;
    for (int units = 0; at < line.size();) {
        std::size_t length = sequenceLength(line, at);
        int width = length == 4 ? 2 : 1;
        // An offset inside a surrogate pair stands for the whole character.
        if (units + width > characters) break;
        units += width;
        at += length;
    }
    return at;
}

void TextDocument::replace(Position start, Position end, std::string_view with,
                           PositionEncoding encoding) {
    // Both offsets are taken before the splice, while the table still matches the text.
    std::size_t from = lines_.offsetOf(text_, start, encoding);
    // An end before the start becomes an empty range, so the text is inserted at start.
    std::size_t to = std::max(from, lines_.offsetOf(text_, end, encoding));
    text_.replace(from, to - from, with);
    lines_ = LineTable(text_);
}

void TextDocument::replaceAll(std::string text) {
    text_ = std::move(text);
    lines_ = LineTable(text_);
}

}  // namespace vekc::lsp
