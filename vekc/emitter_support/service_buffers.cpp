#include "emitter_support/service_buffers.h"

#include <new>

namespace emitter_support {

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

// Called from a destructor: when the list cannot grow (out of memory), the
// block is freed instead of kept.
void ServicePool::give(char *block) noexcept {
    try {
        free_.emplace_back(block);
    } catch (const std::bad_alloc &) {
        delete[] block;
    }
}

}  // namespace emitter_support
