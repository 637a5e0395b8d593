// Diagnostics: the catalogue, the engine every report goes through (the
// warning options, the error limit, the sources and inclusions reports
// point into), the emitter's report services; the allocator the emitter uses.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "compiler/services/diagnostic_presentation.h"
#include "compiler/services/identifier_characters.h"
#include "compiler/services/records_internal.h"

namespace vekc {
namespace {

// Built on the first call from the DIAG entries of the catalogue file. The map would silently keep
// the first of two entries with one number; the switch in diagnosticName expands the same entries
// and turns such a pair into a compile error.
const std::map<int, const char *> &catalogue() {
    static const std::map<int, const char *> messages = {
#define DIAG(name, number, text) {number, text},
#include "compiler/services/diagnostic_catalogue.def"
#undef DIAG
    };
    return messages;
}

// The state behind every function here, held for the whole process. resetSession clears the parts
// that belong to one compilation; options, stream and sarif outlive it, so a SARIF log can gather
// the reports of several compilations.
struct DiagnosticState {
    std::vector<Diagnostic> recorded;
    // Counts warnings raised to errors, and also the errors past the limit that are recorded but
    // not shown.
    int errors = 0;
    bool limitAnnounced = false;
    FILE *stream = nullptr;  // null: stderr
    DiagnosticOptions options;
    std::unordered_map<std::string, std::string> sources;  // by file name
    // Where each line of a source starts, made when a report first needs it.
    std::unordered_map<std::string, std::vector<std::size_t>> lineStarts;
    // Files whose lines do not match their locations (#line), or unreadable.
    std::unordered_set<std::string> unknownLines;
    // Maps a file to the place that first included it; inclusionChain follows these links
    // outwards.
    std::unordered_map<std::string, SourcePlace> inclusions;
    internal::SarifLog sarif;  // the whole command's reports
    // The last report shown, which a later note (vektmrinote) joins; null
    // when it was not shown.
    Diagnostic *lastShown = nullptr;
    // A JSON line waits until the next report, so that notes can join it.
    std::optional<Diagnostic> pendingJson;
};

DiagnosticState &diagnosticState() {
    static DiagnosticState state;
    return state;
}

FILE *diagnosticStream() {
    FILE *stream = diagnosticState().stream;
    return stream != nullptr ? stream : stderr;
}

// The arguments must be C strings closed by a null pointer, since nothing else tells where they
// end. The caller's va_list is used up afterwards and is good only for va_end.
std::vector<std::string> collectInserts(va_list inserts) {
    std::vector<std::string> collected;
    while (const char *insert = va_arg(inserts, const char *)) collected.emplace_back(insert);
    return collected;
}

bool colorWanted(FILE *stream) {
    switch (diagnosticState().options.color) {
    case ColorChoice::always:
        return true;
    case ColorChoice::never:
        return false;
    case ColorChoice::automatic:
        break;
    }
    const char *noColor = std::getenv("NO_COLOR");
    // NO_COLOR counts only when it is set and not empty, and only for the automatic choice:
    // ColorChoice::always has already returned above.
    if (noColor != nullptr && *noColor != '\0') return false;
    return isatty(fileno(stream)) != 0;
}

// Sends a report out in the chosen format. Text is written at once, JSON one report late, and
// SARIF only gathered until finishDiagnostics writes the log.
void present(const Diagnostic &diagnostic) {
    DiagnosticState &state = diagnosticState();
    // Printing turned off affects output alone: record still counts and stores the report, so
    // errorCount and diagnostics stay complete.
    if (!state.options.printed) return;
    FILE *stream = diagnosticStream();
    switch (state.options.format) {
    case DiagnosticFormat::text:
        internal::presentText(stream, diagnostic, colorWanted(stream), state.options.sourceLines);
        break;
    case DiagnosticFormat::json:
        // A new report means the waiting one can gain no more notes, so that one is written now
        // and the new one takes its place.
        if (state.pendingJson) internal::presentJson(stream, *state.pendingJson);
        state.pendingJson = diagnostic;
        break;
    case DiagnosticFormat::sarif:
        state.sarif.add(diagnostic);
        break;
    }
    std::fflush(stream);
}

// The places that included the file, innermost first; a cycle ends the walk.
std::vector<SourcePlace> inclusionChain(const std::string &file) {
    const DiagnosticState &state = diagnosticState();
    std::vector<SourcePlace> chain;
    std::unordered_set<std::string> seen{file};
    for (auto found = state.inclusions.find(file); found != state.inclusions.end();
         found = state.inclusions.find(found->second.file)) {
        // The set starts with the file itself, so a loop back to it ends too. If a.h was included
        // from b.h and b.h from a.h, the chain for a.h holds the place in b.h and stops when a.h
        // comes up again.
        if (!seen.insert(found->second.file).second) break;
        chain.push_back(found->second);
    }
    return chain;
}

bool warningDisabled(int number) {
    const DiagnosticOptions &options = diagnosticState().options;
    if (options.noWarnings) return true;
    for (int disabled : options.disabledWarnings)
        if (disabled == number) return true;
    return false;
}

// tokenAtPlace asks for the length to be measured from the source text; other lengths pass
// through. Without a column, as in the emitter's reports, there is nothing to underline.
int underlineLength(const std::string &file, int line, int column, int length) {
    if (column <= 0) return 0;
    return length == tokenAtPlace ? tokenLengthAt(file, line, column) : length;
}

// Blocks handed out by vektsmalloc and not yet given back through vektsmfree.
std::size_t liveBlocks = 0;

}  // namespace

// One report of any number an emitter passes, in the catalogue or not.
void record(Severity severity, const std::string &file, int line, int column, int number,
            const std::vector<std::string> &inserts, const std::vector<Note> &notes, int length) {
    // What an emitter printed before this report comes before it.
    internal::reportEmitterMessages();
    DiagnosticState &state = diagnosticState();
    // Cleared before any early return, so a note that follows a disabled warning or an error past
    // the limit is dropped instead of joining an older report. It also keeps the pointer from
    // outliving a reallocation of recorded.
    state.lastShown = nullptr;
    if (severity == Severity::warning) {
        // Tested before the raise to error, so a disabled warning stays silent under
        // warningsAsErrors and is neither counted nor recorded.
        if (warningDisabled(number)) return;
        if (state.options.warningsAsErrors) severity = Severity::error;
    }
    bool isError = severity != Severity::warning && severity != Severity::note;
    if (isError) ++state.errors;
    Diagnostic diagnostic{severity,
                          file,
                          line,
                          column,
                          number,
                          inserts,
                          diagnosticText(number, inserts),
                          underlineLength(file, line, column, length),
                          {},
                          inclusionChain(file)};
    for (const Note &note : notes) {
        diagnostic.notes.push_back(
            {note.place, note.number, diagnosticText(note.number, note.inserts)});
    }
    // The current error is already counted. With a limit of 2, the third error makes 3 > 2: the
    // announcement is shown in its place, and later errors are only recorded. Fatal reports,
    // warnings and notes are still shown.
    if (isError && severity != Severity::fatal && tooManyErrors()) {
        if (!state.limitAnnounced) {
            state.limitAnnounced = true;
            // Goes straight to present, so the announcement is not counted as an error and does
            // not appear in diagnostics().
            present({Severity::error,
                     "",
                     0,
                     0,
                     diag::too_many_errors,
                     {},
                     diagnosticText(diag::too_many_errors, {}),
                     0,
                     {},
                     {}});
        }
        state.recorded.push_back(std::move(diagnostic));
    } else {
        present(diagnostic);
        state.recorded.push_back(std::move(diagnostic));
        // Taken after the push_back, which may move the vector's elements. It stays valid until
        // the next push_back, and record clears it before that.
        state.lastShown = &state.recorded.back();
    }
}

// Writes the waiting JSON report, if there is one. Needed wherever no further report may come to
// push it out: at the end of a compilation and at the end of the command.
void flushPendingJson() {
    DiagnosticState &state = diagnosticState();
    if (!state.pendingJson) return;
    internal::presentJson(diagnosticStream(), *state.pendingJson);
    state.pendingJson.reset();
    std::fflush(diagnosticStream());
}

// A note joins the report shown last, in every format.
void attachNote(const SourcePlace &place, int number, const std::vector<std::string> &inserts) {
    DiagnosticState &state = diagnosticState();
    if (state.lastShown == nullptr) return;
    DiagnosticNote note{place, number, diagnosticText(number, inserts)};
    // The recorded report, the waiting JSON report and the SARIF result are separate copies, so
    // the note is added to the record here and to the copy of the format in use below.
    state.lastShown->notes.push_back(note);
    if (!state.options.printed) return;
    FILE *stream = diagnosticStream();
    switch (state.options.format) {
    case DiagnosticFormat::text:
        internal::presentNoteText(stream, note, colorWanted(stream), state.options.sourceLines);
        break;
    case DiagnosticFormat::json:
        if (state.pendingJson) state.pendingJson->notes.push_back(note);
        break;
    case DiagnosticFormat::sarif:
        state.sarif.addNoteToLast(note);
        break;
    }
    std::fflush(stream);
}

namespace internal {
void resetSession() {
    // Must come first: the waiting report belongs to the compilation that is ending.
    flushPendingJson();
    DiagnosticState &state = diagnosticState();
    // Points into recorded, which the next line empties.
    state.lastShown = nullptr;
    state.recorded.clear();
    state.errors = 0;
    state.limitAnnounced = false;
    state.sources.clear();
    state.lineStarts.clear();
    state.unknownLines.clear();
    state.inclusions.clear();
}

std::optional<std::string_view> sourceLine(const std::string &file, int line) {
    if (file.empty() || line <= 0) return std::nullopt;
    DiagnosticState &state = diagnosticState();
    if (state.unknownLines.count(file) != 0) return std::nullopt;
    auto found = state.sources.find(file);
    if (found == state.sources.end()) {
        // A file the preprocessor did not read (an emitter's report about
        // another file): read it now, once.
        std::string text;
        FILE *input = std::fopen(file.c_str(), "rb");
        if (input != nullptr) {
            char block[8192];
            for (std::size_t got; (got = std::fread(block, 1, sizeof block, input)) > 0;)
                text.append(block, got);
            std::fclose(input);
        }
        if (input == nullptr) {
            // Remembers the failure, so that later reports about this file do not try to open it
            // again.
            state.unknownLines.insert(file);
            return std::nullopt;
        }
        found = state.sources.emplace(file, std::move(text)).first;
    }
    std::string_view text = found->second;
    std::vector<std::size_t> &starts = state.lineStarts[file];
    if (starts.empty()) {
        starts.push_back(0);
        for (std::size_t end = text.find('\n'); end != std::string_view::npos;
             end = text.find('\n', end + 1))
            starts.push_back(end + 1);
    }
    if (static_cast<std::size_t>(line) > starts.size()) return std::nullopt;
    std::size_t start = starts[static_cast<std::size_t>(line) - 1];
    // A line end that closes the file leaves a start at the very end of the text, such as 5 in a
    // text of 5 bytes. That is no line, whereas an empty line inside the text yields an empty
    // view.
    if (start >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', start);
    std::string_view result =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Files with CRLF line ends keep the "\r" before the "\n"; it is not part of the line.
    if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
    return result;
}
}  // namespace internal

// A switch, so that two entries with one number do not compile.
const char *diagnosticName(int number) {
    switch (number) {
#define DIAG(name, number, text)                                                                   \
    case number:                                                                                   \
        return #name;
#include "compiler/services/diagnostic_catalogue.def"
#undef DIAG
    }
    // An emitter may pass a number outside the catalogue; it has no name.
    return "";
}

std::string diagnosticText(int number, const std::vector<std::string> &inserts) {
    auto found = catalogue().find(number);
    if (found == catalogue().end()) {
        // Without a catalogue text the inserts are still shown, quoted: number 9999 with inserts a
        // and b gives: message 9999 "a" "b".
        std::string text = "message " + std::to_string(number);
        for (const std::string &insert : inserts) text += " \"" + insert + "\"";
        return text;
    }
    std::string text;
    std::size_t next = 0;
    for (const char *place = found->second; *place != '\0'; ++place) {
        if (place[0] == '%' && place[1] == 's') {
            // A "%s" without an insert left becomes nothing, and surplus inserts are dropped.
            // Inserted text is not scanned again, so a "%s" within it stays as it is.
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
            const std::vector<std::string> &inserts, std::vector<Note> notes, int length) {
    record(severity, file, line, column, number, inserts, notes, length);
}

const std::vector<Diagnostic> &diagnostics() { return diagnosticState().recorded; }
int errorCount() { return diagnosticState().errors; }
bool tooManyErrors() {
    const DiagnosticState &state = diagnosticState();
    // A limit of 0 or less means no limit. With a limit of 20, the 21st error is the first for
    // which this holds.
    return state.options.errorLimit > 0 && state.errors > state.options.errorLimit;
}
void setDiagnosticStream(FILE *stream) { diagnosticState().stream = stream; }

void setDiagnosticOptions(const DiagnosticOptions &options) { diagnosticState().options = options; }
const DiagnosticOptions &diagnosticOptions() { return diagnosticState().options; }

// Call once after the last compilation of the command: it writes the last JSON report, or the
// whole SARIF log, which is written nowhere else.
void finishDiagnostics() {
    flushPendingJson();
    DiagnosticState &state = diagnosticState();
    if (state.options.format != DiagnosticFormat::sarif) return;
    FILE *stream = diagnosticStream();
    state.sarif.write(stream);
    std::fflush(stream);
}

// The returned view points into the stored text. It holds until the same file is kept again or
// resetSession clears the sources; adding other files does not move it.
std::string_view keepSource(const std::string &file, std::string text) {
    std::string &kept = diagnosticState().sources[file];
    kept = std::move(text);
    // The line table was made for the old text, so it is dropped and made anew when a report needs
    // it.
    diagnosticState().lineStarts.erase(file);
    return kept;
}

// From here on sourceLine gives nothing for the file even if its text is kept, so its reports show
// no source line and tokenLengthAt returns 0.
void forgetSourceLines(const std::string &file) { diagnosticState().unknownLines.insert(file); }

void noteInclusion(const std::string &file, const SourcePlace &includedAt) {
    // emplace leaves an existing entry alone, so for a file included several times the first place
    // is the one reported.
    diagnosticState().inclusions.emplace(file, includedAt);
}

// Measures the token that starts at a column counted from 1, for the underline. Returns 0 when the
// line is unknown or the column lies past its end.
int tokenLengthAt(const std::string &file, int line, int column) {
    std::optional<std::string_view> text = internal::sourceLine(file, line);
    if (!text || column <= 0 || static_cast<std::size_t>(column) > text->size()) return 0;
    std::string_view rest = text->substr(static_cast<std::size_t>(column) - 1);
    auto scopeSeparatorAt = [&](std::size_t i) {
        // The "::" counts only with a name right after it, so "A::" followed by a space measures
        // 1, not 3.
        return i + 2 < rest.size() && rest[i] == ':' && rest[i + 1] == ':' &&
               isIdentifierStart(rest[i + 2]);
    };
    std::size_t length = 0;
    char first = rest[0];
    if (isIdentifierStart(first) || scopeSeparatorAt(0)) {
        // A name, scoped names whole: A::B, ::A.
        for (;;) {
            // For "A::B = 1" the first round takes "A", the second "::" and "B", and the result is
            // 4. A leading "::" is taken in the first round.
            if (scopeSeparatorAt(length)) length += 2;
            while (length < rest.size() && isIdentifierCharacter(rest[length])) ++length;
            if (!scopeSeparatorAt(length)) break;
        }
    } else if (first >= '0' && first <= '9') {
        while (length < rest.size() && (isIdentifierCharacter(rest[length]) || rest[length] == '.'))
            ++length;
    } else if (first == '"' || first == '\'') {
        length = 1;
        while (length < rest.size() && rest[length] != first)
            length += rest[length] == '\\' ? 2 : 1;
        // Adds the closing quote. The bound matters for an unclosed literal, or one ending in a
        // backslash, where the count could pass the end of the line.
        length = std::min(length + 1, rest.size());
    } else {
        static constexpr std::string_view pairs[] = {"::", "<<", ">>"};
        length = 1;
        for (std::string_view pair : pairs)
            if (rest.starts_with(pair)) length = 2;
    }
    return static_cast<int>(length);
}

std::size_t liveAllocations() { return liveBlocks; }

}  // namespace vekc

using vekc::Severity;

namespace {
// Only a null name is replaced by vektfilePath; an empty one is kept.
std::string fileOrDefault(const char *file) { return file != nullptr ? file : vektfilePath; }

// The emitter's reports: their inserts are strings ending with a null pointer.
void reportWithInserts(Severity severity, const char *file, int line, int number, va_list inserts) {
    vekc::record(severity, fileOrDefault(file), line, 0, number, vekc::collectInserts(inserts), {},
                 0);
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

// Makes no report of its own: the text joins the report shown last, and is dropped if that one was
// not shown.
void vektmrinote(const char *file, int line, int number, ...) {
    va_list inserts;
    va_start(inserts, number);
    vekc::attachNote({fileOrDefault(file), line, 0}, number, vekc::collectInserts(inserts));
    va_end(inserts);
}

// Only records the report and returns; ending the run is left to vektcleanFilesFatal.
void vektmrifatal(const char *file, int line, int number) {
    vekc::record(Severity::fatal, fileOrDefault(file), line, 0, number, {}, {}, 0);
}

void vektcleanFilesFatal(int status) {
    vekc::discardOutputs();
    // Leaves by exception, so control does not return to the emitter; the status travels in the
    // exception.
    throw vekc::RunAborted(status);
}

void *vektsmalloc(size_t size, int) {
    // The block is zeroed. A size of 0 asks for one byte, because calloc may return null for an
    // empty block and that would look like running out of memory.
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    ++vekc::liveBlocks;
    return block;
}

void vektsmfree(void *pointer, int) {
    // A null pointer was never counted by vektsmalloc, so it must not lower the count.
    if (pointer == nullptr) return;
    std::free(pointer);
    --vekc::liveBlocks;
}

}  // extern "C"
