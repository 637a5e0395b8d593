// Emitters may print messages on standard output (the shadow-class checks
// do). When standard output carries the headers (-o -) and the reports are
// JSON or SARIF, a line of text among them would break them: while the
// emitters run, standard output goes to a scratch file instead, and each
// line written there becomes a report of its own (316), in its place among
// the others.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "compiler/services/records_internal.h"

namespace vekc {
namespace {

struct Capture {
    FILE *scratch = nullptr;
    int savedOutput = -1;
    off_t reported = 0;  // bytes of the scratch file already reported
    bool reporting = false;
};

Capture &capture() {
    static Capture state;
    return state;
}

// Reports the lines written since the last call; a line without its end
// waits, unless `all`.
void reportLines(bool all) {
    Capture &state = capture();
    if (state.scratch == nullptr || state.reporting) return;
    std::fflush(stdout);
    state.reporting = true;
    std::string text;
    char block[4096];
    for (ssize_t count; (count = pread(fileno(state.scratch), block, sizeof block,
                                       state.reported + static_cast<off_t>(text.size()))) > 0;)
        text.append(block, static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        report(Severity::note, vektfilePath, 0, 0, diag::emitter_message,
               {text.substr(start, end - start)});
    if (all && start < text.size()) {
        report(Severity::note, vektfilePath, 0, 0, diag::emitter_message, {text.substr(start)});
        start = text.size();
    }
    state.reported += static_cast<off_t>(start);
    state.reporting = false;
}

}  // namespace

namespace internal {
void reportEmitterMessages() { reportLines(false); }
}  // namespace internal

EmitterMessagesAsReports::EmitterMessagesAsReports(bool active) {
    Capture &state = capture();
    if (!active || state.scratch != nullptr) return;
    std::fflush(stdout);
    FILE *scratch = std::tmpfile();
    int saved = scratch != nullptr ? dup(STDOUT_FILENO) : -1;
    if (saved < 0 || dup2(fileno(scratch), STDOUT_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (scratch != nullptr) std::fclose(scratch);
        return;
    }
    state = {scratch, saved, 0, false};
    active_ = true;
}

EmitterMessagesAsReports::~EmitterMessagesAsReports() {
    if (!active_) return;
    Capture &state = capture();
    reportLines(true);
    std::fflush(stdout);
    dup2(state.savedOutput, STDOUT_FILENO);
    close(state.savedOutput);
    std::fclose(state.scratch);
    state = {};
}

}  // namespace vekc
