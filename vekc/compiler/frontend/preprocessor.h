// Reading IDL source: the C-style preprocessor and the lexer together turn a
// file and everything it includes into one stream of tokens. The parser
// reads only this stream, a token at a time.
#pragma once

#include <memory>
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

// The tokens of `mainFile` (after the prelude files), produced as the
// parser asks for them: each file is read when the token stream reaches
// it, and every problem is reported as a numbered diagnostic
// (vekc::report) as it is met; the caller checks vekc::errorCount().
class Preprocessor final : public TokenSource {
public:
    Preprocessor(const std::string &mainFile, PreprocessOptions options);
    ~Preprocessor() override;
    Preprocessor(const Preprocessor &) = delete;
    Preprocessor &operator=(const Preprocessor &) = delete;

    // The next token; endOfFile (at the end of the main file) once all is read.
    void next(Token &token) override;
    // Every file opened so far, in first-read order: all of them once the
    // endOfFile token has been given.
    std::vector<std::string> &filesRead();
    // Where the endOfFile token stands: the end of the main file.
    SourceLocation endOfInput() const;

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

// The whole stream at once, for tools and tests that look at the tokens.
struct PreprocessResult {
    std::vector<Token> tokens;           // ends with one endOfFile token
    std::vector<std::string> filesRead;  // every file opened, in first-read order
};
PreprocessResult preprocess(const std::string &mainFile, const PreprocessOptions &options);

// The macro every compilation predefines, so that shared IDL can guard the
// parts meant for this compiler.
inline constexpr const char *compilerMacro = "__VEKC__";

}  // namespace vekc::front
