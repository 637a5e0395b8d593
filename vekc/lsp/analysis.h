// Checking one document: the front end run on the editor's text, exactly as
// the vekc command runs it on a file (base definitions, include path,
// macros, global modifiers), its reports kept in memory, and the document's
// names indexed. No header is written: the emitters do not run.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"
#include "lsp/symbol_index.h"

namespace vekc::lsp {

struct CheckOptions {
    std::vector<std::string> includeDirectories;  // -I, in order
    std::vector<front::CommandLineMacro> macros;  // -D and -U, in order
    std::vector<std::pair<std::string, std::optional<std::string>>> globalModifiers;  // -m
    std::string baseDirectory;  // the shipped base definitions
};

struct Analysis {
    const char *mainFile = "";  // the document's path, as the front end interned it
    std::vector<Diagnostic> diagnostics;
    SymbolIndex index;
    // The files the check read, base definitions included: their texts
    // (as read) give the places of definitions outside the document.
    std::vector<std::string> filesRead;
};

// Checks `text` as the file `path` (which need not exist: includes are
// looked up beside it all the same).
Analysis analyse(const std::string &path, const std::string &text, const CheckOptions &options);

}  // namespace vekc::lsp
