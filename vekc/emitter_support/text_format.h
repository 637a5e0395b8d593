// Templates formatted into texts. The format attribute lets the compiler
// check every placeholder of a template against its argument.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace emitter_support {

// Appends the template with its placeholders filled. Templates whose every
// conversion is a plain %s, %d or %% (the headers' are) are filled without
// the general formatter.
void appendFormatted(std::string &out, const char *format, va_list args)
    __attribute__((format(printf, 2, 0)));
void appendText(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A template formatted into a text of its own.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string formatArguments(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// Bytes gathered for a stream and handed to it in large writes: a text
// costs a bound check and a copy.
class StreamBlock {
public:
    static constexpr std::size_t capacity = 256 * 1024;

    explicit StreamBlock(FILE *stream) : stream_(stream), bytes_(new char[capacity]) {}
    StreamBlock(const StreamBlock &) = delete;
    StreamBlock &operator=(const StreamBlock &) = delete;

    FILE *stream() const { return stream_; }
    void put(const char *text, std::size_t length) {
        if (length > capacity - used_) return spill(text, length);
        std::memcpy(bytes_.get() + used_, text, length);
        used_ += length;
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    // Hands every gathered byte to the stream.
    void flush();

private:
    // A text that does not fit: what is gathered goes first, then the text.
    void spill(const char *text, std::size_t length);

    FILE *stream_;
    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
};

// Fills the templates of one writer, each split into its literal runs and
// conversions the first time it is met, so that a template written for
// every method is scanned once. Templates are literals (the format
// attribute and -Wformat=2 see to it), so a template is known by its
// address while the filler lives.
class TemplateFiller {
public:
    // What a template holds, as the writer's comments need it.
    struct Shape {
        bool plain;      // every conversion a %s, %d or %%
        bool textsOnly;  // every conversion a %s (%% aside)
        int texts;       // the %s conversions
    };

    TemplateFiller();
    void append(StreamBlock &out, const char *format, va_list args)
        __attribute__((format(printf, 3, 0)));
    Shape shapeOf(const char *format) { return planOf(format).shape; }

private:
    // A literal run and the conversion after it: 's', 'd', '%', or '\0'
    // after the last run.
    struct Piece {
        const char *literal;
        uint32_t length;
        char conversion;
    };
    struct Plan {
        const char *format = nullptr;
        uint32_t firstPiece = 0;
        Shape shape = {};
    };

    const Plan &planOf(const char *format);
    Plan split(const char *format);
    void grow();

    std::vector<Piece> pieces_;
    std::vector<Plan> slots_;  // open addressing by the template's address
    std::size_t used_ = 0;
};

}  // namespace emitter_support
