// Reporting from the front end: the parser and the steps that make records
// report through these, at the places of the syntax tree.
#pragma once

#include <string>
#include <vector>

#include "compiler/services/session.h"
#include "compiler/frontend/syntax.h"

namespace vekc::front {

// Whether the run has reported more errors than it prints: the front end
// then stops.
using vekc::tooManyErrors;

// Reports an error of the front end unless the run has stopped reporting.
void reportError(const syntax::Location &location, diag::Number number,
                 const std::vector<std::string> &inserts, std::vector<vekc::Note> notes = {},
                 int length = vekc::tokenAtPlace);

// "file:line:col", as diagnostics name an earlier place.
std::string where(const syntax::Location &location);
// A note at an earlier place: the first definition of a duplicate, say.
vekc::Note noteAt(const syntax::Location &location, diag::Number number,
                  std::vector<std::string> inserts);

}  // namespace vekc::front
