// The tree builder: resolves the names of the syntax tree, checks the
// declarations and makes the compiler's records through the builder API.
// Every problem is reported as a numbered diagnostic; the caller checks
// vekc::errorCount() before emitting.
#pragma once

#include <vector>

#include "compiler/frontend/syntax.h"
#include "vekc_records.h"

namespace vekc::front {

struct BuildOptions {
    // OIDL form (the global modifier "csc"): methods take no implicit
    // arguments.
    bool oidl = false;
    // The base definitions: their C declarations come with the run-time
    // headers, so the usage headers do not repeat them.
    std::vector<std::string> baseFiles = {};
};

struct BuildResult {
    // The top-level classes and modules declared in the main file, in order:
    // each gets one call of emit.
    std::vector<Entry *> mainEntries;
};

// The name of the class-object class that the base definitions declare.
inline constexpr const char *classObjectClassName = "VEKClass";

// Builds the records of the translation unit, releasing each declaration of
// the tree once its records are built.
BuildResult buildTree(syntax::TranslationUnit &unit, const BuildOptions &options);

}  // namespace vekc::front
