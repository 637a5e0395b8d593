#include "service_buffers.h"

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

void ServicePool::give(char *block) { free_.emplace_back(block); }

}  // namespace emitter_support
