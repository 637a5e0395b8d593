#include "header_writer.h"

#include <cstdarg>
#include <memory>
#include <vector>

namespace derovod {

void HeaderWriter::write(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stream_, format, args);
    va_end(args);
}

std::string formatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

namespace {
std::vector<std::unique_ptr<char[]>> &freeServiceBuffers() {
    static std::vector<std::unique_ptr<char[]>> buffers;
    return buffers;
}
}  // namespace

ServiceBuffer::ServiceBuffer() {
    auto &buffers = freeServiceBuffers();
    if (buffers.empty()) {
        text_ = new char[VEKT_TEXT_BUFFER_SIZE];
    } else {
        text_ = buffers.back().release();
        buffers.pop_back();
    }
    text_[0] = '\0';
}

ServiceBuffer::~ServiceBuffer() { freeServiceBuffers().emplace_back(text_); }

}  // namespace derovod
