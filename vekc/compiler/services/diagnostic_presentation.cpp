// The presentations of a report: text with source lines, JSON lines, SARIF.
#include "compiler/services/diagnostic_presentation.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vekc::internal {
namespace {

// Members in the order written, as a reader expects them.
using json = nlohmann::ordered_json;

// The words serve both the text report and the JSON "severity" member. The switch has no default,
// so a compiler that checks enum switches can point out a new severity; the last return covers a
// value outside the enumerators.
const char *severityWord(Severity severity) {
    switch (severity) {
    case Severity::warning:
        return "warning";
    case Severity::error:
        return "error";
    case Severity::internal:
        return "internal error";
    case Severity::fatal:
        return "fatal error";
    case Severity::note:
        return "note";
    }
    return "error";
}

// Terminal colours, as compilers commonly use them.
struct Palette {
    // When off, each code is an empty string, so callers use one format string for coloured and
    // plain output.
    bool on;
    const char *bold() const { return on ? "\033[1m" : ""; }
    const char *reset() const { return on ? "\033[0m" : ""; }
    const char *caret() const { return on ? "\033[1;32m" : ""; }
    const char *severity(Severity severity) const {
        if (!on) return "";
        switch (severity) {
        case Severity::warning:
            return "\033[1;35m";
        case Severity::note:
            return "\033[1;36m";
        default:
            return "\033[1;31m";
        }
    }
};

std::string placeText(const std::string &file, int line, int column) {
    // A report about the command (no file) names the command; one about a
    // file as a whole (line 0) names the file alone.
    std::string where = file.empty() ? std::string("vekc") : file;
    if (line > 0) where += ":" + std::to_string(line);
    if (line > 0 && column > 0) where += ":" + std::to_string(column);
    return where;
}

// UTF-8 bytes after the first have the form 10xxxxxx. For "é" (C3 A9), C3 masks to C0 and is
// counted, A9 masks to 80 and is skipped, so the caret line gets one mark per character, not per
// byte.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A control byte of the input (ESC, BEL...) would act on the terminal: a
// text report shows it as "\x1b", as compilers do. A tab stays a tab.
bool shownEscaped(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be taken for control bytes.
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}
// Must stay the length of what terminalSafe writes for one byte ("\x1b" is four characters), or
// the caret drifts from its character.
constexpr int escapeWidth = 4;

std::string terminalSafe(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        if (!shownEscaped(c)) {
            safe += c;
            continue;
        }
        unsigned char byte = static_cast<unsigned char>(c);
        safe += "\\x";
        safe += hex[byte >> 4];
        safe += hex[byte & 15];
    }
    return safe;
}

// The source line under a margin with its number; under it the caret at the
// column and "~" for the rest of the construct. Tabs of the line are kept in
// the caret line so that the caret stands under its character.
void writeSourceLine(FILE *stream, const Palette &palette, const std::string &file, int line,
                     int column, int length) {
    // The message line stands alone when the source line cannot be had.
    std::optional<std::string_view> text = sourceLine(file, line);
    if (!text) return;
    std::string number = std::to_string(line);
    // Numbers are right-aligned in at least five columns; a longer one widens the margin, and the
    // caret line uses the same width so that both bars line up.
    int width = std::max<int>(5, static_cast<int>(number.size()));
    std::fprintf(stream, "%*s | %s\n", width, number.c_str(), terminalSafe(*text).c_str());
    if (column <= 0) return;
    std::string marks(static_cast<std::size_t>(width) + 1, ' ');
    marks += "| ";
    // Columns count bytes from 1. For "\tlong x" and column 7, start is 6: the loop writes a tab
    // and five spaces, and the caret falls under "x".
    std::size_t start = static_cast<std::size_t>(column) - 1;
    for (std::size_t i = 0; i < start; ++i) {
        // A column past the end of the line, as for something missing there, is padded with
        // spaces.
        char c = i < text->size() ? (*text)[i] : ' ';
        if (c == '\t')
            marks += '\t';
        else if (shownEscaped(c))
            marks.append(escapeWidth, ' ');
        else if (!continuationByte(c))
            marks += ' ';
    }
    // An escaped byte takes four columns on the printed line, so its caret is stretched to the
    // same width.
    std::string underline = start < text->size() && shownEscaped((*text)[start]) ? "^~~~" : "^";
    // A length of 0 still gives the caret alone, and the marks stop at the end of the line even
    // when the length runs further. Column 2 with length 4 in "\tlong x" gives "^~~~".
    for (std::size_t i = start + 1;
         i < start + static_cast<std::size_t>(std::max(length, 1)) && i < text->size(); ++i) {
        if (shownEscaped((*text)[i]))
            underline.append(escapeWidth, '~');
        else if (!continuationByte((*text)[i]))
            underline += '~';
    }
    std::fprintf(stream, "%s%s%s%s\n", marks.c_str(), palette.caret(), underline.c_str(),
                 palette.reset());
}

void writeMessageLine(FILE *stream, const Palette &palette, Severity severity,
                      const std::string &where, const std::string &text, int number) {
    // Only the place and the text pass through terminalSafe: they can carry input bytes, while the
    // palette's own escape codes must reach the terminal unchanged. A newline in the text shows as
    // "\x0a", so the message stays on one line.
    std::fprintf(stream, "%s%s:%s %s%s:%s %s [%d]\n", palette.bold(), terminalSafe(where).c_str(),
                 palette.reset(), palette.severity(severity), severityWord(severity),
                 palette.reset(), terminalSafe(text).c_str(), number);
}

json placeJson(const SourcePlace &place) {
    return {{"file", place.file}, {"line", place.line}, {"column", place.column}};
}

json diagnosticJson(const Diagnostic &diagnostic) {
    // Created as an array, not left as the default null, so a report without notes prints [] here.
    json notes = json::array();
    for (const DiagnosticNote &note : diagnostic.notes) {
        json item = placeJson(note.place);
        item["number"] = note.number;
        item["name"] = diagnosticName(note.number);
        item["message"] = note.text;
        notes.push_back(std::move(item));
    }
    json includeStack = json::array();
    for (const SourcePlace &place : diagnostic.includedFrom)
        includeStack.push_back(placeJson(place));
    // Stays null when the line or column is unknown. The other members are written in every case,
    // so a reader finds the same keys in each object.
    json range = nullptr;
    if (diagnostic.line > 0 && diagnostic.column > 0) {
        // The end column is exclusive: column 5 with length 4 ends at 9, and length 0 still covers
        // one column.
        range = {{"start", {{"line", diagnostic.line}, {"column", diagnostic.column}}},
                 {"end",
                  {{"line", diagnostic.line},
                   {"column", diagnostic.column + std::max(diagnostic.length, 1)}}}};
    }
    return {{"severity", severityWord(diagnostic.severity)},
            {"number", diagnostic.number},
            {"name", diagnosticName(diagnostic.number)},
            {"message", diagnostic.text},
            {"file", diagnostic.file},
            {"line", diagnostic.line},
            {"column", diagnostic.column},
            {"range", range},
            {"notes", notes},
            {"include_stack", includeStack}};
}

// A file name as a URI reference: an absolute path becomes a file URI, a
// relative one a relative reference; bytes outside the unreserved set and
// "/" are percent-encoded.
std::string fileUri(const std::string &path) {
    std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
    static const char hex[] = "0123456789ABCDEF";
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F; a negative value would
    // index outside the digits.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

json sarifLocation(const SourcePlace &place, int length) {
    json physical = {{"artifactLocation", {{"uri", fileUri(place.file)}}}};
    // SARIF counts lines and columns from 1, so an unknown (0) one is left out rather than
    // written. The end column is exclusive, as in the JSON range.
    if (place.line > 0) {
        json region = {{"startLine", place.line}};
        if (place.column > 0) {
            region["startColumn"] = place.column;
            region["endColumn"] = place.column + std::max(length, 1);
        }
        physical["region"] = std::move(region);
    }
    return {{"physicalLocation", std::move(physical)}};
}

// SARIF allows only a fixed set of levels, so internal and fatal errors become "error" and
// severityWord cannot be used here.
const char *sarifLevel(Severity severity) {
    switch (severity) {
    case Severity::warning:
        return "warning";
    case Severity::note:
        return "note";
    default:
        return "error";
    }
}

}  // namespace

void presentText(FILE *stream, const Diagnostic &diagnostic, bool color, bool sourceLines) {
    Palette palette{color};
    for (std::size_t i = 0; i < diagnostic.includedFrom.size(); ++i) {
        const SourcePlace &place = diagnostic.includedFrom[i];
        // Both openings are 21 characters wide, so the file names line up. Entries end with a
        // comma, except the last, whose colon leads into the message.
        std::fprintf(stream, "%s %s:%d%c\n",
                     i == 0 ? "In file included from" : "                 from",
                     terminalSafe(place.file).c_str(), place.line,
                     i + 1 == diagnostic.includedFrom.size() ? ':' : ',');
    }
    writeMessageLine(stream, palette, diagnostic.severity,
                     placeText(diagnostic.file, diagnostic.line, diagnostic.column),
                     diagnostic.text, diagnostic.number);
    if (sourceLines) {
        writeSourceLine(stream, palette, diagnostic.file, diagnostic.line, diagnostic.column,
                        diagnostic.length);
    }
    for (const DiagnosticNote &note : diagnostic.notes)
        presentNoteText(stream, note, color, sourceLines);
}

void presentNoteText(FILE *stream, const DiagnosticNote &note, bool color, bool sourceLines) {
    Palette palette{color};
    const SourcePlace &place = note.place;
    writeMessageLine(stream, palette, Severity::note,
                     placeText(place.file, place.line, place.column), note.text, note.number);
    // A note carries no length of its own, so the underline's length is looked up from its place.
    if (sourceLines) {
        writeSourceLine(stream, palette, place.file, place.line, place.column,
                        tokenLengthAt(place.file, place.line, place.column));
    }
}

void presentJson(FILE *stream, const Diagnostic &diagnostic) {
    // An indent of -1 keeps the object on one line, and newlines inside strings are escaped, so
    // one report is one line. The replace handler substitutes invalid UTF-8, where the default
    // handler would throw.
    std::string line =
        diagnosticJson(diagnostic).dump(-1, ' ', false, json::error_handler_t::replace);
    std::fprintf(stream, "%s\n", line.c_str());
}

void SarifLog::write(FILE *stream) const {
    json rules = json::array();
    std::map<int, std::size_t> ruleIndex;
    forEachCatalogueEntry([&](int number, const char *name, const char *text) {
        // The index is taken before the push, so the first rule gets 0, its position in the array.
        ruleIndex[number] = rules.size();
        rules.push_back({{"id", std::to_string(number)},
                         {"name", name},
                         {"shortDescription", {{"text", text}}}});
    });
    json results = json::array();
    for (const Diagnostic &diagnostic : results_) {
        json result = {{"ruleId", std::to_string(diagnostic.number)},
                       {"level", sarifLevel(diagnostic.severity)},
                       {"message", {{"text", diagnostic.text}}}};
        // A number not in the catalogue still has its ruleId, but no index that would point at a
        // wrong rule.
        if (auto found = ruleIndex.find(diagnostic.number); found != ruleIndex.end())
            result["ruleIndex"] = found->second;
        if (!diagnostic.file.empty()) {
            result["locations"] = json::array({sarifLocation(
                {diagnostic.file, diagnostic.line, diagnostic.column}, diagnostic.length)});
        }
        json related = json::array();
        for (const DiagnosticNote &note : diagnostic.notes) {
            json location = sarifLocation(
                note.place, tokenLengthAt(note.place.file, note.place.line, note.place.column));
            // The size before the push numbers the notes 0, 1, 2, unique within this result.
            location["id"] = related.size();
            location["message"] = {{"text", note.text}};
            related.push_back(std::move(location));
        }
        if (!related.empty()) result["relatedLocations"] = std::move(related);
        if (!diagnostic.includedFrom.empty()) {
            json stack = json::array();
            for (const SourcePlace &place : diagnostic.includedFrom)
                stack.push_back(placeJson(place));
            // SARIF's property bag takes data for which the format has no member of its own.
            result["properties"] = {{"includeStack", std::move(stack)}};
        }
        results.push_back(std::move(result));
    }
    json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                {"version", "2.1.0"},
                {"runs", json::array({{{"tool", {{"driver", {{"name", "vekc"}, {"rules", rules}}}}},
                                       {"results", results}}})}};
    // File names and messages may hold invalid UTF-8, which is replaced here too, so one bad byte
    // does not lose the whole log.
    std::string text = log.dump(2, ' ', false, json::error_handler_t::replace);
    std::fprintf(stream, "%s\n", text.c_str());
}

}  // namespace vekc::internal
