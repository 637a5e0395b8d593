// The options of one vekc run, read from the command line (and the response
// files it names) through the option table.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"

namespace vekc::command {

using NameValue = std::pair<std::string, std::optional<std::string>>;

inline constexpr const char *standardInput = "-";

struct CommandOptions {
    std::vector<std::string> emitters;
    std::vector<NameValue> modifiers;
    std::vector<std::string> includeDirectories;
    std::vector<vekc::front::CommandLineMacro> macros;  // -D and -U, in order
    std::string outputDirectory = ".";
    bool outputGiven = false;
    std::optional<std::string> dependencyFile;
    std::vector<std::string> dependencyTargets;  // -MT
    std::optional<std::string> stampFile;
    std::optional<std::string> stem;                         // of standard input
    std::size_t maxInputSize = vekc::defaultInputSizeLimit;  // 0: no limit
    std::vector<std::string> emitterPath;                    // --emitter-path, in order
    std::vector<std::string>
        generatedIdl;  // --generated-idl: files whose headers the build makes too
    bool listEmitters = false;
    bool conflictCheck = true;                         // --no-conflict-check turns it off
    std::optional<std::string> compatibilityBaseline;  // --check-compatibility
    std::optional<std::string> compatibilityRevision;  // --against-git
    std::vector<std::string> inputs;
};

// What parseArguments leaves the run to do.
enum class ParseOutcome { run, listEmitters, finished };

// Reads the arguments into `options`. Help and version are written here
// (`finished`, status 0); a usage error is reported (`finished`, status 2).
ParseOutcome parseArguments(const std::vector<std::string> &arguments, CommandOptions &options,
                            int &status);

// Sets the diagnostics format that the arguments ask for (the last valid
// --diagnostics-format before "--"), so that a usage error written before
// that option on the command line is already in the format asked for.
void applyDiagnosticsFormatFirst(const std::vector<std::string> &arguments);

// The arguments with each @FILE replaced by the arguments written in FILE
// (words separated by white space; quotes and backslashes as in a shell;
// nested response files expand too). False after a reported usage error.
bool expandResponseFiles(const std::vector<std::string> &arguments,
                         std::vector<std::string> &expanded);

// The name vekc gives the outputs of a file: its base name without the last
// extension.
std::string stemOf(const std::string &path);

}  // namespace vekc::command
