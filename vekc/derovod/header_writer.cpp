#include "header_writer.h"

#include <cstdarg>
#include <charconv>
#include <cstring>
#include <exception>

namespace derovod {

namespace {

// vprintf-style: clang checks the callers' formats through this attribute.
__attribute__((format(printf, 1, 0))) std::string formatArguments(const char *format, va_list args) {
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

// Whether every conversion of the template is a plain %s, %d or %%: the
// templates of the header are, and those are filled here without the
// general formatter.
bool plainConversionsOnly(const char *format) {
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(c + 2, '%'))
        if (c[1] != 's' && c[1] != 'd' && c[1] != '%') return false;
    return true;
}

void appendPlain(std::string &out, const char *format, va_list args) {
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
        } else {
            out.push_back('%');
        }
        literal = c + 2;
    }
    out.append(literal);
}

}  // namespace

HeaderWriter::~HeaderWriter() {
    if (std::uncaught_exceptions() == 0) flush();
}

void HeaderWriter::flush() {
    if (!pending_.empty()) std::fwrite(pending_.data(), 1, pending_.size(), stream_);
    pending_.clear();
}

void HeaderWriter::write(const char *format, ...) {
    va_list args;
    va_start(args, format);
    if (plainConversionsOnly(format))
        appendPlain(pending_, format, args);
    else
        pending_ += formatArguments(format, args);
    va_end(args);
    if (pending_.size() >= flushSize) flush();
}

// The template itself is the compiler's format, with its arguments: a host
// may frame, translate or index its comments by their template. The
// templates of the header take at most two texts (%s); any other is
// formatted here and handed over as a text.
void HeaderWriter::comment(const char *format, ...) {
    constexpr int maxArguments = 2;
    const char *arguments[maxArguments] = {};
    int count = 0;
    bool textsOnly = true;
    for (const char *c = std::strchr(format, '%'); c != nullptr; c = std::strchr(c + 2, '%')) {
        if (c[1] == '%') continue;
        if (c[1] != 's' || count == maxArguments) textsOnly = false;
        ++count;
    }
    va_list args;
    va_start(args, format);
    std::string text;
    if (textsOnly)
        for (int i = 0; i < count; ++i) arguments[i] = va_arg(args, const char *);
    else
        text = formatArguments(format, args);
    va_end(args);
    flush();
    if (!textsOnly) {
        vektfullComment(stream_, "%s", text.c_str());
        return;
    }
    // The callers' formats were checked against their arguments at the call
    // of comment, through its format attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (count == 0)
        vektfullComment(stream_, format);
    else if (count == 1)
        vektfullComment(stream_, format, arguments[0]);
    else
        vektfullComment(stream_, format, arguments[0], arguments[1]);
#pragma GCC diagnostic pop
}

bool HeaderWriter::passthru(Entry *cls, const char *key, const char *position) {
    flush();
    return vektemitPassthru(stream_, cls, key, 2, position) != 0;
}

void HeaderWriter::attributeStubs(Entry *cls, const char *prefix, const char *classPrefix) {
    flush();
    vektgenAttStubs(stream_, cls, prefix, classPrefix);
}

void HeaderWriter::idlVarargs(Entry *method) {
    flush();
    vektdeclareIdlVarargs(stream_, method);
}

std::string formatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatArguments(format, args);
    va_end(args);
    return text;
}

char *ServicePool::take() {
    char *block;
    if (free_.empty()) {
        block = new char[VEKT_TEXT_BUFFER_SIZE];
    } else {
        block = free_.back().release();
        free_.pop_back();
    }
    block[0] = '\0';
    return block;
}

void ServicePool::give(char *block) { free_.emplace_back(block); }

}  // namespace derovod
