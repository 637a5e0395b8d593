// The vekc command's options, in one table: the parser reads it, --help is
// written from it, and the build generates the manual page and the bash,
// zsh and fish completions from it (option_docs.cpp).
//
// Adding an option: a value in OptionId, a row in the table of
// option_table.cpp, and its case in applyOption (command_options.cpp).
#pragma once

#include <span>
#include <string>

namespace vekc::command {

enum class OptionId {
    emitters,
    modifier,
    includeDirectory,
    define,
    undefine,
    outputDirectory,
    dependencyFile,
    dependencyTarget,
    stamp,
    stem,
    maxInputSize,
    emitterPath,
    generatedIdl,
    listEmitters,
    noConflictCheck,
    checkCompatibility,
    againstGit,
    help,
    version,
    errorLimit,
    warningsAsErrors,
    noWarnings,
    noWarning,
    color,
    diagnosticsFormat,
    noSourceLines,
};

// How an option takes its argument.
enum class ArgumentForm {
    none,      // --help
    separate,  // -I DIR, -IDIR; --stamp FILE, --stamp=FILE
    equals,    // --error-limit=N (also --error-limit N); shown with "="
    optional,  // --color or --color=WHEN, never the next argument
    suffix,    // -Wno-N: the argument is the rest of the word
};

// What a shell offers for an option's argument.
enum class ValueCompletion {
    nothing,
    files,
    directories,
    emitters,     // the kinds that --list-emitters prints
    suggestions,  // the row's suggestions, other values allowed
    choices,      // the row's choices, nothing else is valid
};

enum class OptionGroup { general, reports };

struct OptionSpec {
    OptionId id;
    const char *name;                // "-s", "--stamp", "-Wno-"
    const char *alias = nullptr;     // the same option under a second name ("-MF")
    const char *argument = nullptr;  // the argument's name in the help ("DIR")
    ArgumentForm form = ArgumentForm::none;
    ValueCompletion completion = ValueCompletion::nothing;
    const char *values = nullptr;  // space-separated choices or suggestions
    OptionGroup group = OptionGroup::general;
    const char *help = "";          // one line of --help (wrapped there)
    const char *details = nullptr;  // more for the manual page
    bool repeatable = false;
};

struct EnvironmentSpec {
    const char *name;
    const char *help;
};

std::span<const OptionSpec> optionTable();
std::span<const EnvironmentSpec> environmentTable();
const char *groupTitle(OptionGroup group);

// "-s LIST", "--error-limit=N", "--color[=WHEN]", "-Wno-N", for the name
// given (the row's name or its alias).
std::string optionSynopsis(const OptionSpec &option, const char *name);

// The text of --help.
std::string helpText();

}  // namespace vekc::command
