// The small writer every section writes through: one formatted write per
// template, checked by the compiler against its arguments.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "emitter_support/service_buffers.h"
#include "emitter_support/text_format.h"
#include "vekc_services.h"

namespace derovod {

using emitter_support::formatText;
using emitter_support::ServiceBuffer;
using emitter_support::ServicePool;
using emitter_support::StreamBlock;
using emitter_support::TemplateFiller;

// Templates are gathered in a block of its own and handed to the stream in
// large writes; the block is flushed before the compiler writes into the
// stream itself, so the header's bytes keep their order.
class HeaderWriter {
public:
    explicit HeaderWriter(FILE *stream) : pending_(stream) {}
    // Flushes what is pending, except while a fatal diagnostic unwinds: the
    // compiler has then discarded the output.
    ~HeaderWriter();
    HeaderWriter(const HeaderWriter &) = delete;
    HeaderWriter &operator=(const HeaderWriter &) = delete;

    // Writes one template with its placeholders filled.
    void write(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void writeArguments(const char *format, va_list args) __attribute__((format(printf, 2, 0)));
    // Writes the template when `chosen`, else the fixed text `otherwise`:
    // a member that names a table or routine, or what stands for none.
    void writeOr(bool chosen, const char *otherwise, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    void writeOrArguments(bool chosen, const char *otherwise, const char *format, va_list args)
        __attribute__((format(printf, 4, 0)));
    // Writes one comment block; its framing is the compiler's.
    void comment(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The class's pass-through block of `key` at `position`; true when the
    // compiler wrote one.
    bool passthru(Entry *cls, const char *key, const char *position);
    // What the compiler writes itself: the attribute stubs and the
    // declarations of an apply stub's variable arguments.
    void attributeStubs(Entry *cls, const char *prefix, const char *classPrefix);
    void idlVarargs(Entry *method);

    // Hands every pending byte to the stream.
    void flush();

private:
    StreamBlock pending_;
    TemplateFiller templates_;
};

}  // namespace derovod
