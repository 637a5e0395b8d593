// Diagnostics: the catalogue, recording and printing, the error limit, the
// emitter's report services; the allocator the emitter uses.
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <new>

#include "records_internal.h"

namespace vekc {
namespace {

const std::map<int, const char *> &catalogue() {
    static const std::map<int, const char *> messages = {
#define DIAG(name, number, text) {number, text},
#include "diagnostic_catalogue.def"
#undef DIAG
    };
    return messages;
}

// Errors beyond this many are counted but not printed.
constexpr int printedErrorLimit = 20;

struct DiagnosticState {
    std::vector<Diagnostic> recorded;
    int errors = 0;
    bool limitAnnounced = false;
    FILE *stream = nullptr;  // null: stderr
};

DiagnosticState &diagnosticState() {
    static DiagnosticState state;
    return state;
}

const char *severityWord(Severity severity) {
    switch (severity) {
    case Severity::warning: return "warning";
    case Severity::error: return "error";
    case Severity::internal: return "internal error";
    case Severity::fatal: return "fatal error";
    }
    return "error";
}

std::vector<std::string> collectInserts(va_list inserts) {
    std::vector<std::string> collected;
    while (const char *insert = va_arg(inserts, const char *)) collected.emplace_back(insert);
    return collected;
}

std::size_t liveBlocks = 0;

}  // namespace

// One message as it is recorded and printed; `number` is any number an
// emitter passes, in the catalogue or not.
void record(Severity severity, const std::string &file, int line, int column, int number,
            const std::vector<std::string> &inserts);

namespace internal {
void resetSession() {
    DiagnosticState &state = diagnosticState();
    state.recorded.clear();
    state.errors = 0;
    state.limitAnnounced = false;
}
}  // namespace internal

// A switch, so that two entries with one number do not compile.
const char *diagnosticName(int number) {
    switch (number) {
#define DIAG(name, number, text) \
    case number: return #name;
#include "diagnostic_catalogue.def"
#undef DIAG
    }
    return "";
}

std::string diagnosticText(int number, const std::vector<std::string> &inserts) {
    auto found = catalogue().find(number);
    if (found == catalogue().end()) {
        std::string text = "message " + std::to_string(number);
        for (const std::string &insert : inserts) text += " \"" + insert + "\"";
        return text;
    }
    std::string text;
    std::size_t next = 0;
    for (const char *place = found->second; *place != '\0'; ++place) {
        if (place[0] == '%' && place[1] == 's') {
            if (next < inserts.size()) text += inserts[next];
            ++next;
            ++place;
        } else {
            text += *place;
        }
    }
    return text;
}

void report(Severity severity, const std::string &file, int line, int column, diag::Number number,
            const std::vector<std::string> &inserts) {
    record(severity, file, line, column, number, inserts);
}

void record(Severity severity, const std::string &file, int line, int column, int number,
            const std::vector<std::string> &inserts) {
    DiagnosticState &state = diagnosticState();
    Diagnostic diagnostic{severity, file, line, column, number, inserts, diagnosticText(number, inserts)};
    FILE *stream = state.stream != nullptr ? state.stream : stderr;
    bool isError = severity != Severity::warning;
    if (isError) ++state.errors;
    bool silenced = isError && severity != Severity::fatal && state.errors > printedErrorLimit;
    if (silenced) {
        if (!state.limitAnnounced) {
            state.limitAnnounced = true;
            std::fprintf(stream, "vekc: error: %s [%d]\n", diagnosticText(diag::too_many_errors, {}).c_str(),
                         diag::too_many_errors);
        }
    } else {
        std::string where = file.empty() ? std::string("vekc") : file;
        // A report about the file as a whole (line 0) names the file alone.
        if (line > 0) where += ":" + std::to_string(line);
        if (line > 0 && column > 0) where += ":" + std::to_string(column);
        std::fprintf(stream, "%s: %s: %s [%d]\n", where.c_str(), severityWord(severity),
                     diagnostic.text.c_str(), number);
        std::fflush(stream);
    }
    state.recorded.push_back(std::move(diagnostic));
}

const std::vector<Diagnostic> &diagnostics() { return diagnosticState().recorded; }
int errorCount() { return diagnosticState().errors; }
bool tooManyErrors() { return diagnosticState().errors > printedErrorLimit; }
void setDiagnosticStream(FILE *stream) { diagnosticState().stream = stream; }

std::size_t liveAllocations() { return liveBlocks; }

}  // namespace vekc

using vekc::Severity;

namespace {
std::string fileOrDefault(const char *file) { return file != nullptr ? file : vektfilePath; }

// The emitter's reports: their inserts are strings ending with a null pointer.
void reportWithInserts(Severity severity, const char *file, int line, int number, va_list inserts) {
    vekc::record(severity, fileOrDefault(file), line, 0, number, vekc::collectInserts(inserts));
}
}  // namespace

extern "C" {

void vektmrierror(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    reportWithInserts(Severity::error, file, line, number, inserts);
    va_end(inserts);
}

void vektmriwarn(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    reportWithInserts(Severity::warning, file, line, number, inserts);
    va_end(inserts);
}

void vektmriinternal(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    reportWithInserts(Severity::internal, file, line, number, inserts);
    va_end(inserts);
}

void vektmrifatal(const char *file, int line, int number) {
    vekc::record(Severity::fatal, fileOrDefault(file), line, 0, number, {});
}

void vektcleanFilesFatal(int status) {
    vekc::discardOutputs();
    throw vekc::RunAborted(status);
}

void *vektsmalloc(size_t size, int) {
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    ++vekc::liveBlocks;
    return block;
}

void vektsmfree(void *pointer, int) {
    if (pointer == nullptr) return;
    std::free(pointer);
    --vekc::liveBlocks;
}

}  // extern "C"
