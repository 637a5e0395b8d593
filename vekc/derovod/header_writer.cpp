#include "header_writer.h"

#include <cstdarg>

namespace derovod {

namespace {
std::string formatArguments(const char *format, va_list args) {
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
}  // namespace

void HeaderWriter::write(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stream_, format, args);
    va_end(args);
}

void HeaderWriter::comment(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatArguments(format, args);
    va_end(args);
    vektfullComment(stream_, "%s", text.c_str());
}

bool HeaderWriter::passthru(Entry *cls, const char *key, const char *position) {
    return vektemitPassthru(stream_, cls, key, 2, position) != 0;
}

void HeaderWriter::attributeStubs(Entry *cls, const char *prefix, const char *classPrefix) {
    vektgenAttStubs(stream_, cls, prefix, classPrefix);
}

void HeaderWriter::idlVarargs(Entry *method) { vektdeclareIdlVarargs(stream_, method); }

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
