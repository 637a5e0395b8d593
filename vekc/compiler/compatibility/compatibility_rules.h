// The compatibility rules: what a new release of a class may change and
// still serve the clients of the old one.
#pragma once

#include "compiler/compatibility/release_facts.h"

namespace vekc::compat {

// Reports every change from `before` to `after` that breaks clients of the
// classes `before`'s main file declares: a break of clients compiled against
// `before` as an error, a break of clients compiled again only as a
// warning. Each report is at the new release's place, with a note at the
// old one's.
void compareReleases(const ReleaseFacts &before, const ReleaseFacts &after);

}  // namespace vekc::compat
