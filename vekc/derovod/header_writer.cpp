#include "derovod/header_writer.h"

#include <cstdarg>
#include <exception>

namespace derovod {

using emitter_support::formatArguments;

HeaderWriter::~HeaderWriter() {
    if (std::uncaught_exceptions() == 0) flush();
}

void HeaderWriter::flush() { pending_.flush(); }

void HeaderWriter::write(const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeArguments(format, args);
    va_end(args);
}

void HeaderWriter::writeArguments(const char *format, va_list args) {
    templates_.append(pending_, format, args);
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
        vektfullComment(pending_.stream(), "%s", text.c_str());
        return;
    }
    // The callers' formats were checked against their arguments at the call
    // of comment, through its format attribute.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (count == 0)
        vektfullComment(pending_.stream(), format);
    else if (count == 1)
        vektfullComment(pending_.stream(), format, arguments[0]);
    else
        vektfullComment(pending_.stream(), format, arguments[0], arguments[1]);
#pragma GCC diagnostic pop
}

bool HeaderWriter::passthru(Entry *cls, const char *key, const char *position) {
    flush();
    return vektemitPassthru(pending_.stream(), cls, key, 2, position) != 0;
}

void HeaderWriter::attributeStubs(Entry *cls, const char *prefix, const char *classPrefix) {
    flush();
    vektgenAttStubs(pending_.stream(), cls, prefix, classPrefix);
}

void HeaderWriter::idlVarargs(Entry *method) {
    flush();
    vektdeclareIdlVarargs(pending_.stream(), method);
}

}  // namespace derovod
