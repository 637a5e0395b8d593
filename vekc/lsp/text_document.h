// An open document's text as the client edits it, and the conversions
// between the client's positions (a line and a character offset in the
// encoding agreed at initialization) and the byte columns the front end
// reports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vekc::lsp {

// What a position's character offset counts: UTF-16 code units (every
// client understands them) or bytes (a client may offer UTF-8).
enum class PositionEncoding { utf16, utf8 };

struct Position {
    int line = 0;       // 0-based
    int character = 0;  // 0-based, in the position encoding
};

// Lines and columns of a text: where each line starts, and byte columns
// against the client's character offsets.
class LineTable {
public:
    explicit LineTable(std::string_view text = {});

    int lineCount() const { return static_cast<int>(starts_.size()); }
    // The byte offset where a 0-based line starts (the text's end past the
    // last line), and the 0-based line of a byte offset.
    std::size_t startOf(int line) const;
    int lineOf(std::size_t offset) const;
    // The line's text without its line end; empty past the last line.
    std::string_view line(std::string_view text, int line) const;
    // The byte offset of a position; a character past the line's end is
    // its end, a line past the last one is the text's end.
    std::size_t offsetOf(std::string_view text, Position position, PositionEncoding encoding) const;
    // The position of a 0-based byte column of a 0-based line.
    Position positionOf(std::string_view text, int line, int byteColumn,
                        PositionEncoding encoding) const;

private:
    std::vector<std::size_t> starts_;
};

// The character offset of a byte offset within one line, and back. Bytes
// that are not UTF-8 count as one unit each.
int charactersBefore(std::string_view line, std::size_t bytes, PositionEncoding encoding);
std::size_t bytesBefore(std::string_view line, int characters, PositionEncoding encoding);

class TextDocument {
public:
    TextDocument(std::string text, int version)
        : text_(std::move(text)), lines_(text_), version_(version) {}

    const std::string &text() const { return text_; }
    const LineTable &lines() const { return lines_; }
    int version() const { return version_; }

    // Replaces the text between two positions (an incremental change).
    void replace(Position start, Position end, std::string_view with, PositionEncoding encoding);
    // Replaces the whole text.
    void replaceAll(std::string text);
    void setVersion(int version) { version_ = version; }

private:
    std::string text_;
    LineTable lines_;
    int version_ = 0;
};

}  // namespace vekc::lsp
