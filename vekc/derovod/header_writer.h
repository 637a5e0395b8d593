// The small writer every section writes through: one formatted write per
// template, checked by the compiler against its arguments.
#pragma once

#include <cstdio>
#include <string>

#include "vekc_services.h"

namespace derovod {

class HeaderWriter {
public:
    explicit HeaderWriter(FILE *stream) : stream_(stream) {}

    // Writes one template with its placeholders filled.
    void write(const char *format, ...) __attribute__((format(printf, 2, 3)));

    FILE *stream() const { return stream_; }

private:
    FILE *stream_;
};

// A template formatted into a growing text.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Storage for a compiler text service that fills a caller buffer.
// Only the first byte is cleared: the service writes the rest.
struct ServiceBuffer {
    ServiceBuffer() { text[0] = '\0'; }
    char text[VEKT_TEXT_BUFFER_SIZE];
    operator char *() { return text; }
};

}  // namespace derovod
