#include "emitter_support/text_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace emitter_support {

namespace {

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
            char digits[16];
            auto result = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
            out.append(digits, static_cast<std::size_t>(result.ptr - digits));
        } else if (c[1] == '%') {
            out.push_back('%');
        } else {
            out.resize(start);
            return false;
        }
        literal = c + 2;
    }
    out.append(literal);
    return true;
}

}  // namespace

std::string formatArguments(const char *format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

void appendFormatted(std::string &out, const char *format, va_list args) {
    va_list plain;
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

}  // namespace emitter_support
