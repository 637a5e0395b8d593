#include "derovod/header_writer.h"

#include <cstdarg>
#include <exception>

namespace derovod {

using emitter_support::formatArguments;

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
    writeArguments(format, args);
    va_end(args);
}

void HeaderWriter::writeArguments(const char *format, va_list args) {
    templates_.append(pending_, format, args);
    if (pending_.size() >= flushSize) flush();
}

void HeaderWriter::writeOr(bool chosen, const char *otherwise, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeOrArguments(chosen, otherwise, format, args);
    va_end(args);
}

void HeaderWriter::writeOrArguments(bool chosen, const char *otherwise, const char *format,
                                    va_list args) {
    if (chosen)
        writeArguments(format, args);
    else
        write("%s", otherwise);
}

// The template itself is the compiler's format, with its arguments: a host
// may frame, translate or index its comments by their template. The
// templates of the header take at most two texts (%s); any other is
// formatted here and handed over as a text.
void HeaderWriter::comment(const char *format, ...) {
    constexpr int maxArguments = 2;
    const char *arguments[maxArguments] = {};
    TemplateFiller::Shape shape = templates_.shapeOf(format);
    int count = shape.texts;
    bool textsOnly = shape.textsOnly && count <= maxArguments;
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

}  // namespace derovod
