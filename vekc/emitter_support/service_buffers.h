// Caller buffers for the compiler's text services.
#pragma once

#include <memory>
#include <vector>

#include "vekc_services.h"

namespace emitter_support {

// Blocks of VEKT_TEXT_BUFFER_SIZE bytes, reused while the pool lives (a
// pass, a section).
class ServicePool {
public:
    char *take();
    void give(char *block) noexcept;

private:
    std::vector<std::unique_ptr<char[]>> free_;
};

// Storage for one text service call: a caller buffer of
// VEKT_TEXT_BUFFER_SIZE bytes. Only the first byte is cleared; the service
// writes the rest.
class ServiceBuffer {
public:
    explicit ServiceBuffer(ServicePool &pool) : pool_(pool), text_(pool.take()) {}
    ~ServiceBuffer() { pool_.give(text_); }
    ServiceBuffer(const ServiceBuffer &) = delete;
    ServiceBuffer &operator=(const ServiceBuffer &) = delete;

    char *text() { return text_; }
    operator char *() { return text_; }

private:
    ServicePool &pool_;
    char *text_;
};

}  // namespace emitter_support
