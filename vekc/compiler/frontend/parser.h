// The IDL parser: tokens in, syntax tree out. It resolves no names and makes
// no records; every syntax error is reported (vekc::report) and parsing goes
// on at the next statement, so one run shows every error.
#pragma once

#include <vector>

#include "compiler/frontend/report.h"
#include "compiler/frontend/syntax.h"
#include "compiler/frontend/token.h"

namespace vekc::front {

// Declarations, types and expressions may nest this deep; deeper input is
// reported once and the rest of the input is not parsed.
inline constexpr int maxNestingDepth = 256;

// The parser takes the tokens as it goes, up to the endOfFile token.
syntax::TranslationUnit parse(TokenSource &tokens);

}  // namespace vekc::front
