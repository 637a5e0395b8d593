// How the diagnostics engine presents a report: as text in the manner of
// C++ compilers, as one JSON object per line, or as a result of a SARIF log.
#pragma once

// The services library's own header: the front end, the command and the
// tools include builder.h and session.h.
#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/diagnostic_presentation.h is private to libvekc"
#endif

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler/services/session.h"

namespace vekc::internal {

// Line `line` of a file the compilation read (or of a readable file), without
// its line end; nullopt when it is not known.
std::optional<std::string_view> sourceLine(const std::string &file, int line);

// "file:line:col: error: text [N]", the source line with its caret and
// underline, then the notes; the include stack before it.
void presentText(FILE *stream, const Diagnostic &diagnostic, bool color, bool sourceLines);
// A note of a report already presented, in the same manner.
void presentNoteText(FILE *stream, const DiagnosticNote &note, bool color, bool sourceLines);

void presentJson(FILE *stream, const Diagnostic &diagnostic);

// The reports of the whole command, written as one SARIF 2.1.0 run.
class SarifLog {
public:
    void add(const Diagnostic &diagnostic) { results_.push_back(diagnostic); }
    void addNoteToLast(const DiagnosticNote &note) {
        if (!results_.empty()) results_.back().notes.push_back(note);
    }
    void write(FILE *stream) const;

private:
    std::vector<Diagnostic> results_;
};

}  // namespace vekc::internal
