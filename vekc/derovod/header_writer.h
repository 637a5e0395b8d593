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

// Storage for a compiler text service that fills a caller buffer of
// VEKT_TEXT_BUFFER_SIZE bytes. The blocks are large, so they live on the heap
// and are reused; only the first byte is cleared, the service writes the rest.
class ServiceBuffer {
public:
    ServiceBuffer();
    ~ServiceBuffer();
    ServiceBuffer(const ServiceBuffer &) = delete;
    ServiceBuffer &operator=(const ServiceBuffer &) = delete;

    char *text() { return text_; }
    operator char *() { return text_; }

private:
    char *text_;
};

}  // namespace derovod
