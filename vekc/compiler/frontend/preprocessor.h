// Reading IDL source: the C-style preprocessor and the lexer together turn a
// file and everything it includes into one stream of tokens. The parser
// reads only this stream.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/token.h"

namespace vekc::front {

// -D NAME[=VALUE] (`value` empty: defined as 1) or -U NAME.
struct CommandLineMacro {
    std::string name;
    std::optional<std::string> value;
    bool undefine = false;
};

struct PreprocessOptions {
    std::vector<std::string> includeDirectories;  // -I order, then the environment's, then the base
    std::vector<CommandLineMacro> macros;         // applied in command-line order, as cc does
    std::vector<std::string> preludeFiles;  // read before the main file (the base definitions)
    // The main file's text when it is no file (standard input); the main
    // file's name then only names it in diagnostics and is not a file read.
    std::optional<std::string> mainFileText;
};

struct PreprocessResult {
    std::vector<Token> tokens;           // ends with one endOfFile token
    std::vector<std::string> filesRead;  // every file opened, in first-read order
};

// Reads `mainFile` (after the prelude files) and reports every problem as a
// numbered diagnostic (vekc::report); the caller checks vekc::errorCount().
PreprocessResult preprocess(const std::string &mainFile, const PreprocessOptions &options);

// The macro every compilation predefines, so that shared IDL can guard the
// parts meant for this compiler.
inline constexpr const char *compilerMacro = "__VEKC__";

}  // namespace vekc::front
