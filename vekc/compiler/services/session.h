// One compilation run of the services library: its records, diagnostics,
// output files and allocation count.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vekc_diagnostic_numbers.h"
#include "vekc_records.h"

namespace vekc {

// Frees every record, string, type and symbol table of the compilation and
// resets the globals, modifiers, diagnostics and pending outputs.
void resetCompilation();
// For a process about to end: the last compilation's records are not freed
// one by one; the process's memory goes back to the system whole. They stay
// reachable, so leak checkers do not count them.
void keepCompilationUntilExit();

// ---- Diagnostics ------------------------------------------------------------
//
// One engine reports for the whole command: the preprocessor, the lexer, the
// parser, the tree builder, the services and the emitters. It counts errors
// against one limit, applies the warning options and prints each report as
// text (the message line, the source line with a caret, the include stack
// and the notes), as one JSON object per line, or into one SARIF log.

enum class Severity { warning, error, internal, fatal, note };

// A place in a source file; column 0: the whole line, line 0: the whole file.
struct SourcePlace {
    std::string file;
    int line = 0;
    int column = 0;
};

struct DiagnosticNote {
    SourcePlace place;
    int number = 0;
    std::string text;
};

struct Diagnostic {
    Severity severity;
    std::string file;
    int line = 0;
    int column = 0;  // 0: none (the emitter's reports carry no column)
    int number = 0;
    std::vector<std::string> inserts;
    std::string text;  // the catalogue's message with the inserts filled in
    int length = 0;    // bytes underlined from the column; 0: the caret alone
    std::vector<DiagnosticNote> notes;
    std::vector<SourcePlace> includedFrom;  // innermost first
};

// A note to attach to a report: a catalogue message at a place.
struct Note {
    SourcePlace place;
    diag::Number number;
    std::vector<std::string> inserts;
};

// The catalogue's text of message `number` with its inserts filled in.
std::string diagnosticText(int number, const std::vector<std::string> &inserts);
// The catalogue's name of message `number` ("undefined_name"), or "".
const char *diagnosticName(int number);
// Calls visit(number, name, text) for every catalogue entry, in catalogue order.
template <typename Visit>
void forEachCatalogueEntry(Visit visit) {
#define DIAG(name, number, text) visit(number, #name, text);
#include "compiler/services/diagnostic_catalogue.def"
#undef DIAG
}

// The length the underline of a report takes when the caller gives none:
// the token at the place.
inline constexpr int tokenAtPlace = -1;

// Records and presents one report. `length` is the number of bytes the
// construct at the column spans (tokenAtPlace: the token there; 0: a caret
// alone, for a place between tokens).
void report(Severity severity, const std::string &file, int line, int column, diag::Number number,
            const std::vector<std::string> &inserts, std::vector<Note> notes = {},
            int length = tokenAtPlace);
const std::vector<Diagnostic> &diagnostics();
int errorCount();  // errors, internal errors and fatal errors
// True once more errors were reported than are printed: the front end stops.
bool tooManyErrors();
void setDiagnosticStream(FILE *stream);

enum class DiagnosticFormat { text, json, sarif };
enum class ColorChoice { automatic, always, never };

struct DiagnosticOptions {
    int errorLimit = 20;  // errors printed before the run stops; 0: no limit
    bool warningsAsErrors = false;
    bool noWarnings = false;
    std::vector<int> disabledWarnings;  // -Wno-N
    DiagnosticFormat format = DiagnosticFormat::text;
    ColorChoice color = ColorChoice::automatic;
    bool sourceLines = true;  // the source line and caret under each report
    // False: reports are recorded (diagnostics()) and printed nowhere, as a
    // language server takes them.
    bool printed = true;
};
void setDiagnosticOptions(const DiagnosticOptions &options);
const DiagnosticOptions &diagnosticOptions();
// Writes what a format keeps to the end (the SARIF log); the command calls
// it once before it exits.
void finishDiagnostics();

// The text of each file the preprocessor reads, kept so that reports can
// show their source line. Returns the kept copy, which lasts until the
// compilation is reset.
std::string_view keepSource(const std::string &file, std::string text);
// A #line directive renumbers the file: its lines no longer match the
// locations, so reports in it (and under the name it gives) show no source.
void forgetSourceLines(const std::string &file);
// The first place that included `file` ("In file included from").
void noteInclusion(const std::string &file, const SourcePlace &includedAt);
// The bytes the token at a place spans in its source line; 0 when the
// source is not known.
int tokenLengthAt(const std::string &file, int line, int column);

// Thrown by vektcleanFilesFatal after it has removed the run's outputs: the
// run ends. The command catches it and exits with status 1; tests catch it.
struct RunAborted : std::runtime_error {
    explicit RunAborted(int status)
        : std::runtime_error("compilation ended by a fatal diagnostic"), status(status) {}
    int status;
};

// ---- Outputs ------------------------------------------------------------------

// Where vektopenEmitFile puts "<stem>.<kind>": a directory, or "-" for
// standard output.
void setOutputDirectory(const std::string &directory);
// Ends the run's outputs: when the run had no errors, every temporary file
// is renamed into place (an unchanged header is left as it is, its
// modification time kept) and standard output receives its header;
// otherwise every temporary file is removed. Returns false when an output
// could not be written.
bool commitOutputs();
// Removes every temporary output of the run (vektcleanFilesFatal).
void discardOutputs();
// The final paths of the outputs opened so far.
std::vector<std::string> outputPaths();

// ---- Temporary files and signals ---------------------------------------------

// Installs handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (those
// not ignored already) that remove every temporary file of the run, then
// let the process die of the same signal.
void removeTemporariesOnSignals();
// mkstemp on `pattern` ("...XXXXXX", completed in place), with the new file
// listed for the signal handlers before any signal can arrive and given the
// usual permissions. Returns the descriptor, or -1 with errno set.
int makeTemporaryFile(std::string &pattern);
// Links `existing` under a new name made from `pattern` (completed in
// place), listed like a temporary file. Returns 0 or an errno value.
int linkTemporaryFile(const std::string &existing, std::string &pattern);
// Unlinks a listed temporary file and drops it from the list.
void removeTemporaryFile(const std::string &path);
// Drops a temporary file from the list once it has been renamed into place.
void forgetTemporaryFile(const std::string &path);

// Holds the signals that remove the temporary files while it lives, so
// that a file and its place in the list appear (or go) together.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t previous_;
};

// Writes `text` to `path`, replacing it whole: a regular file (or a new one)
// through a temporary file renamed over it, the target of a symbolic link
// in the link's stead (the link keeps pointing where it did); a device or a
// FIFO is written through, a directory refused. Returns 0 or an errno value.
int replaceFileContents(const std::string &path, std::string_view text);
// True when both paths name one existing file (symbolic links followed).
bool isSameFile(const std::string &first, const std::string &second);

// ---- Inputs and memory ----------------------------------------------------------

// The largest input read, in bytes (a file, an included file, standard
// input); 0: no limit. --max-input-size sets it.
inline constexpr std::size_t defaultInputSizeLimit = std::size_t{256} << 20;
void setInputSizeLimit(std::size_t bytes);
std::size_t inputSizeLimit();

// What became of reading an input.
struct InputRead {
    enum Outcome { read, unreadable, device, tooLarge } outcome = read;
    int error = 0;  // unreadable: the errno value
};
// Reads the whole file at `path`: a regular file, a FIFO or a socket (a
// process substitution, <(command), is one); a directory is unreadable
// (EISDIR) and a device is not read, as it may never end.
InputRead readInputFile(const std::string &path, std::string &text);
// Reads the whole of standard input, which may be a device (a terminal).
InputRead readStandardInput(std::string &text);
// Reports a failed read of the input `name` as an error at `place` (100,
// 313, 314).
void reportInputFault(const InputRead &fault, const std::string &name,
                      const SourcePlace &place = {}, int length = tokenAtPlace);

// Keeps a little memory aside from the start, so that a run that runs out
// can still say so.
void reserveMemoryForReports();
// For a run that ran out of memory (std::bad_alloc): gives back the
// reserve, removes the temporary files and reports the fatal error 315;
// `plainText`: as a line of text on standard error whatever the format (the
// SARIF log itself could not be written).
void reportOutOfMemory(bool plainText = false);

// While it lives (and `active`), what the emitters print on standard output
// becomes reports (316), each line in its place among the other reports.
class EmitterMessagesAsReports {
public:
    explicit EmitterMessagesAsReports(bool active);
    ~EmitterMessagesAsReports();
    EmitterMessagesAsReports(const EmitterMessagesAsReports &) = delete;
    EmitterMessagesAsReports &operator=(const EmitterMessagesAsReports &) = delete;

private:
    bool active_ = false;
};

// ---- Emitters -----------------------------------------------------------------

// The emitter entry point of the emitter in use; vektemitModule calls it for
// every member of a module.
using EmitFunction = FILE *(*)(const char *file, Entry *entry, Stab *table);
void setEmitFunction(EmitFunction emit);
// Calls the emit function with the entry and the compilation's symbol
// table; a class is emitted with its own "functionprefix" as the class
// prefix (vektclassPrefix, "" when it has none). Null without an emit
// function.
FILE *emitEntry(const char *file, Entry *entry);
// The compiler's symbol table handed to emit.
Stab *symbolTable();

// ---- Memory -------------------------------------------------------------------

// Blocks from vektsmalloc not yet returned with vektsmfree.
std::size_t liveAllocations();

// ---- Observations for tests -----------------------------------------------------

// How often vektcreateTypeCodes ran since the compilation was reset.
int typeCodeCreations();

}  // namespace vekc
