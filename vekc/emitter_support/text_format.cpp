/*
 * Fills printf-style templates, either into a string or into a block of bytes bound for a stream.
 * Both routes handle plain %s, %d and %% themselves and leave a template with any other conversion
 * to vsnprintf. The string route scans the template on each call; the filler splits it once into
 * pieces, keeps that plan in a hash table keyed by the template's address, and replays it later.
 * The block does not flush when destroyed, so its last bytes reach the stream only if flush is
 * called after the last append.
 */
#include "emitter_support/text_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace emitter_support {

namespace {

// A %d conversion: the number's decimal digits in `digits`, and their count.
std::size_t formatNumber(char (&digits)[16], int value) {
    // Sixteen bytes always suffice: the longest int, -2147483648, takes 11. No terminator is
    // written, so callers must use the count.
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return static_cast<std::size_t>(result.ptr - digits);
}

void appendNumber(std::string &out, int value) {
    char digits[16];
    out.append(digits, formatNumber(digits, value));
}

// Fills a template whose every conversion is a plain %s, %d or %% (the
// headers' are) in one pass over it; false, with nothing appended, at the
// first other conversion.
bool appendPlain(std::string &out, const char *format, va_list args) {
    std::size_t start = out.size();
    const char *literal = format;
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(literal, '%')) {
        out.append(literal, static_cast<std::size_t>(c - literal));
        if (c[1] == 's') {
            const char *text = va_arg(args, const char *);
            out.append(text != nullptr ? text : "(null)");
        } else if (c[1] == 'd') {
            appendNumber(out, va_arg(args, int));
        } else if (c[1] == '%') {
            out.push_back('%');
        } else {
            // Earlier conversions may already have been appended; cutting back to the starting
            // size lets the caller format the whole template afresh. A lone % at the end also
            // lands here.
            out.resize(start);
            return false;
        }
        literal = c + 2;
    }
    out.append(literal);
    return true;
}

// A template's first slot in a table of `mask + 1` slots: its address
// scrambled, as neighbouring literals differ in their low bits only.
std::size_t firstSlot(const char *format, std::size_t mask) {
    uint64_t address = reinterpret_cast<uintptr_t>(format);
    // The shift keeps the top 24 bits of the product, where the low address bits have had their
    // effect. The mask works only because the table size is a power of two.
    return static_cast<std::size_t>(address * 0x9E3779B97F4A7C15u >> 40) & mask;
}

}  // namespace

std::string formatArguments(const char *format, va_list args) {
    va_list sizing;
    // Measuring consumes an argument list, so it runs on a copy and leaves args for the real
    // formatting.
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    // An empty result and a formatting error (negative length) both give an empty text.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The size passed counts the terminator, which falls on the string's own closing null.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

void appendFormatted(std::string &out, const char *format, va_list args) {
    va_list plain;
    // The plain attempt may read some arguments before it gives up; the general formatter must
    // still start from the first.
    va_copy(plain, args);
    bool filled = appendPlain(out, format, plain);
    va_end(plain);
    if (!filled) out += formatArguments(format, args);
}

void appendText(std::string &out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    appendFormatted(out, format, args);
    va_end(args);
}

std::string formatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text;
    appendFormatted(text, format, args);
    va_end(args);
    return text;
}

void StreamBlock::flush() {
    if (used_ != 0) std::fwrite(bytes_.get(), 1, used_, stream_);
    used_ = 0;
}

void StreamBlock::spill(const char *text, std::size_t length) {
    flush();
    // A text larger than the block goes straight to the stream. One that fits, even exactly,
    // starts the emptied block, and order is kept because the flush came first.
    if (length > capacity) {
        std::fwrite(text, 1, length, stream_);
        return;
    }
    std::memcpy(bytes_.get(), text, length);
    used_ = length;
}

// A few hundred templates make a header: the table starts large enough for
// them and doubles past half full.
TemplateFiller::TemplateFiller() : slots_(512) { pieces_.reserve(2048); }

// Probes linearly from the template's first slot until it meets the address or an empty slot; the
// table is never more than half full, so the search ends. The reference returned holds only until
// another template is added, as growth moves the plans.
const TemplateFiller::Plan &TemplateFiller::planOf(const char *format) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = firstSlot(format, mask);; slot = (slot + 1) & mask) {
        if (slots_[slot].format == format) return slots_[slot];
        if (slots_[slot].format == nullptr) {
            slots_[slot] = split(format);
            // With 512 slots the 256th template still fits (512 <= 512); the 257th makes 514 and
            // doubles the table. The slot found is stale after that, so the lookup starts over.
            if (++used_ * 2 <= slots_.size()) return slots_[slot];
            grow();
            return planOf(format);
        }
    }
}

// For "%s: %d\n" the pieces are an empty run with 's', ": " with 'd', and "\n" with '\0'; texts is
// 1 and textsOnly false. The plan stores an index, not a pointer, because pieces_ may move as it
// grows.
TemplateFiller::Plan TemplateFiller::split(const char *format) {
    Plan plan;
    plan.format = format;
    plan.firstPiece = static_cast<uint32_t>(pieces_.size());
    plan.shape = {true, true, 0};
    const char *literal = format;
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(literal, '%')) {
        char conversion = c[1];
        if (conversion == 'd') plan.shape.textsOnly = false;
        if (conversion == 's') ++plan.shape.texts;
        if (conversion != 's' && conversion != 'd' && conversion != '%') {
            plan.shape.plain = plan.shape.textsOnly = false;
            // Stepping two characters on from a final % would pass the terminator.
            if (conversion == '\0') break;
        }
        pieces_.push_back({literal, static_cast<uint32_t>(c - literal), conversion});
        literal = c + 2;
    }
    if (plan.shape.plain)
        pieces_.push_back({literal, static_cast<uint32_t>(std::strlen(literal)), '\0'});
    else
        pieces_.resize(plan.firstPiece);
    return plan;
}

void TemplateFiller::grow() {
    std::vector<Plan> old(slots_.size() * 2);
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (const Plan &plan : old) {
        if (plan.format == nullptr) continue;
        // A slot depends on the mask, so each plan is placed anew; the pieces stay where they are.
        std::size_t slot = firstSlot(plan.format, mask);
        while (slots_[slot].format != nullptr) slot = (slot + 1) & mask;
        slots_[slot] = plan;
    }
}

void TemplateFiller::append(StreamBlock &out, const char *format, va_list args) {
    const Plan &plan = planOf(format);
    if (!plan.shape.plain) {
        out.put(formatArguments(format, args));
        return;
    }
    // No template is split during this loop, so the piece pointer stays valid. The '\0' piece that
    // ends each plain plan stops it.
    for (const Piece *piece = &pieces_[plan.firstPiece];; ++piece) {
        out.put(piece->literal, piece->length);
        switch (piece->conversion) {
        case 's': {
            const char *text = va_arg(args, const char *);
            if (text == nullptr) text = "(null)";
            out.put(text, std::strlen(text));
            break;
        }
        case 'd': {
            char digits[16];
            out.put(digits, formatNumber(digits, va_arg(args, int)));
            break;
        }
        case '%':
            out.put("%", 1);
            break;
        default:
            return;
        }
    }
}

}  // namespace emitter_support
