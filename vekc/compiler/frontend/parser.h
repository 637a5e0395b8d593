// The IDL parser: tokens in, syntax tree out. It resolves no names and makes
// no records; every syntax error is reported (vekc::report) and parsing goes
// on at the next statement, so one run shows every error.
#pragma once

#include <vector>

#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"
#include "compiler/frontend/syntax.h"

namespace vekc::front {

// Declarations, types and expressions may nest this deep; deeper input is
// reported once and the rest of the input is not parsed.
inline constexpr int maxNestingDepth = 256;

// Whether the run has reported more errors than it prints: the front end
// then stops.
using vekc::tooManyErrors;

// Reports an error of the front end unless the run has stopped reporting.
void reportError(const syntax::Location &location, diag::Number number,
                 const std::vector<std::string> &inserts, std::vector<vekc::Note> notes = {},
                 int length = vekc::tokenAtPlace);

// The tokens end with one endOfFile token. The parser may split a ">>"
// token into two ">" (sequence<sequence<long>>).
syntax::TranslationUnit parse(std::vector<Token> &tokens);

}  // namespace vekc::front
