// Reporting from the front end: the lexer, the preprocessor, the parser and
// the steps that make records name their places through these.
#pragma once

#include <string>
#include <vector>

#include "compiler/services/session.h"
#include "compiler/frontend/token.h"

namespace vekc::front {

// Whether the run has reported more errors than it prints: the front end
// then stops.
using vekc::tooManyErrors;

// Reports an error of the front end unless the run has stopped reporting.
void reportError(const SourceLocation &location, diag::Number number,
                 const std::vector<std::string> &inserts, std::vector<vekc::Note> notes = {},
                 int length = vekc::tokenAtPlace);

// Just after the token, where what should follow it is missing.
SourceLocation afterToken(const Token &token);
// The place as the diagnostics engine keeps it.
vekc::SourcePlace placeOf(const SourceLocation &location);
// "file:line:col", as diagnostics name an earlier place.
std::string where(const SourceLocation &location);
// A note at an earlier place: the first definition of a duplicate, say.
vekc::Note noteAt(const SourceLocation &location, diag::Number number,
                  std::vector<std::string> inserts);

}  // namespace vekc::front
