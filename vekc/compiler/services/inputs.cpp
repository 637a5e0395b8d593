// Reading the inputs of a run, each within the input size limit, and the
// end of a run that runs out of memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "compiler/services/session.h"

namespace vekc {
namespace {

std::size_t sizeLimit = defaultInputSizeLimit;
void *reserve = nullptr;

constexpr std::size_t readBlock = 64 * 1024;
constexpr std::size_t reserveSize = 4 << 20;

std::size_t effectiveLimit() { return sizeLimit == 0 ? static_cast<std::size_t>(-1) : sizeLimit; }

// Reads to the end, or one byte past the limit.
InputRead readAll(int descriptor, std::string &text, std::size_t expected) {
    text.clear();
    std::size_t limit = effectiveLimit();
    if (expected > 0) text.reserve(std::min(expected, limit) + 1);
    for (;;) {
        std::size_t used = text.size();
        // A file of known size is asked for its size and one byte more (which
        // finds the end, or a file that grew): a whole block would clear
        // pages the text never fills. One byte past the limit tells a file at
        // the limit from a larger one.
        std::size_t chunk = expected > 0 && expected >= used ? expected - used + 1 : readBlock;
        std::size_t want = used >= limit ? 1 : limit - used >= chunk ? chunk : limit - used + 1;
        text.resize(used + want);
        ssize_t count = read(descriptor, text.data() + used, want);
        if (count < 0 && errno == EINTR) {
            text.resize(used);
            continue;
        }
        text.resize(used + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count < 0) return {InputRead::unreadable, errno};
        if (count == 0) return {};
        if (text.size() > limit) return {InputRead::tooLarge, 0};
    }
}

}  // namespace

void setInputSizeLimit(std::size_t bytes) { sizeLimit = bytes; }
std::size_t inputSizeLimit() { return sizeLimit; }

InputRead readInputFile(const std::string &path, std::string &text) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {InputRead::unreadable, errno};
    struct stat status;
    InputRead result;
    if (fstat(descriptor, &status) != 0) {
        result = {InputRead::unreadable, errno};
    } else if (S_ISDIR(status.st_mode)) {
        result = {InputRead::unreadable, EISDIR};
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        result = {InputRead::device, 0};
    } else if (S_ISREG(status.st_mode) &&
               static_cast<std::size_t>(status.st_size) > effectiveLimit()) {
        result = {InputRead::tooLarge, 0};
    } else {
        result = readAll(descriptor, text,
                         S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0);
    }
    close(descriptor);
    if (result.outcome != InputRead::read) text.clear();
    return result;
}

InputRead readStandardInput(std::string &text) {
    struct stat status;
    // A closed standard input, or a directory given as one, is no input.
    if (fstat(STDIN_FILENO, &status) != 0) return {InputRead::unreadable, errno};
    if (S_ISDIR(status.st_mode)) return {InputRead::unreadable, EISDIR};
    InputRead result = readAll(
        STDIN_FILENO, text, S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0);
    if (result.outcome != InputRead::read) text.clear();
    return result;
}

void reportInputFault(const InputRead &fault, const std::string &name, const SourcePlace &place,
                      int length) {
    switch (fault.outcome) {
    case InputRead::read:
        return;
    case InputRead::unreadable:
        report(Severity::error, place.file, place.line, place.column, diag::cannot_read_file,
               {name, std::strerror(fault.error)}, {}, length);
        return;
    case InputRead::device:
        report(Severity::error, place.file, place.line, place.column, diag::input_is_device, {name},
               {}, length);
        return;
    case InputRead::tooLarge:
        report(Severity::error, place.file, place.line, place.column, diag::input_too_large,
               {name, std::to_string(sizeLimit)}, {}, length);
        return;
    }
}

void reserveMemoryForReports() {
    if (reserve == nullptr) reserve = std::malloc(reserveSize);
}

void reportOutOfMemory(bool plainText) {
    std::free(reserve);
    reserve = nullptr;
    discardOutputs();
    if (!plainText) {
        try {
            report(Severity::fatal, "", 0, 0, diag::out_of_memory, {});
            return;
        } catch (const std::bad_alloc &) {}
    }
    static const char message[] = "vekc: fatal error: out of memory [315]\n";
    if (write(STDERR_FILENO, message, sizeof message - 1) < 0) return;
}

}  // namespace vekc
