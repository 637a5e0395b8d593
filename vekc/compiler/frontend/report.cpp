// Reporting from the front end.
#include "compiler/frontend/report.h"

#include <utility>

namespace vekc::front {

// Hands the front end's errors to the vekc reporting service and turns source locations into the
// forms it takes. Once tooManyErrors() holds, errors are dropped here, so callers can report
// without testing first.
void reportError(const SourceLocation &location, diag::Number number,
                 const std::vector<std::string> &inserts, std::vector<vekc::Note> notes,
                 int length) {
    if (tooManyErrors()) return;
    vekc::report(vekc::Severity::error, location.file, location.line, location.column, number,
                 inserts, std::move(notes), length);
}

SourceLocation afterToken(const Token &token) {
    SourceLocation after = token.location;
    int length = vekc::tokenLengthAt(after.file, after.line, after.column);
    // Only the column moves. If no length is found at the place, the token's text size stands in:
    // "abc" at column 5 gives column 8.
    after.column += length > 0 ? length : static_cast<int>(token.text.size());
    return after;
}

vekc::SourcePlace placeOf(const SourceLocation &location) {
    return {location.file, location.line, location.column};
}

std::string where(const SourceLocation &location) {
    return std::string(location.file) + ":" + std::to_string(location.line) + ":" +
           std::to_string(location.column);
}

vekc::Note noteAt(const SourceLocation &location, diag::Number number,
                  std::vector<std::string> inserts) {
    return {placeOf(location), number, std::move(inserts)};
}

}  // namespace vekc::front
