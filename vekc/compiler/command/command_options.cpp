// The command line, read through the option table: each argument is matched
// to its row, its value taken as the row's form says and checked against the
// row's choices, then applied (applyOption).
#include "compiler/command/command_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "compiler/command/command_support.h"
#include "compiler/command/option_table.h"
#include "compiler/services/session.h"

#ifndef VEKC_VERSION
// Turns command line words into a CommandOptions or a reported usage error. expandResponseFiles
// replaces each @file word with the words of that file, and applyDiagnosticsFormatFirst picks out
// the error format ahead of the full reading. parseArguments finds the row of each option with
// matchOption, settles its value and hands both to applyOption; after the last argument,
// checkOptions judges the combination. Diagnostic settings do not go into CommandOptions but
// straight into the session, so they affect errors reported from then on.
#define VEKC_VERSION "0.1.0"
#endif

namespace vekc::command {
namespace {

// The pieces are joined as adjacent string literals, so a VEKC_VERSION set by the build must be a
// quoted string.
constexpr const char *versionText = "vekc " VEKC_VERSION "\n";
// Deeper nesting than this is taken for a response file that names itself.
constexpr int responseFileDepthLimit = 16;

bool isMacroName(const std::string &name) {
    // The cast is needed because the character functions are undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// An emitter's kind names a library on the emitter search path, never a path.
bool isEmitterName(const std::string &kind) {
    // Neither '/' nor '.' is among the accepted characters, so "../x" is refused, and so is a name
    // that begins with '-'.
    return !kind.empty() && std::all_of(kind.begin(), kind.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    }) && kind[0] != '-';
}

bool isNumber(const std::string &text) {
    // Nine digits at most, so the largest value, 999999999, fits an int and the later std::stoi
    // cannot throw.
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// A size in bytes: digits with an optional K, M or G (KiB, MiB, GiB).
bool parseSize(const std::string &text, std::size_t &bytes) {
    // A text of digits only gives npos, which min turns into the full length, leaving the suffix
    // empty. For "64K" digits is 2 and the suffix "K", so the result is 64 << 10 = 65536.
    std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0) return false;
    std::string suffix = text.substr(digits);
    int shift = suffix.empty()                   ? 0
                : suffix == "K" || suffix == "k" ? 10
                : suffix == "M" || suffix == "m" ? 20
                : suffix == "G" || suffix == "g" ? 30
                                                 : -1;
    // An unknown suffix such as "KB" has shift -1. Eighteen digits always fit 64 bits, so
    // std::stoull stays within range.
    if (shift < 0 || digits > 18) return false;
    std::size_t value = std::stoull(text.substr(0, digits));
    // Compares before shifting, since the shift would silently drop high bits. With a 64-bit
    // size_t, "17179869184G" is 2^34 against a limit of 2^34 - 1 and is refused. bytes is left
    // unchanged on failure.
    if (value > (static_cast<std::size_t>(-1) >> shift)) return false;
    bytes = value << shift;
    return true;
}

// Splits at the first '=' only, so "a=b=c" gives "a" and "b=c". "a=" has an empty value while "a"
// has none, and callers rely on that difference.
NameValue splitNameValue(const std::string &text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos) return {text, std::nullopt};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// "auto, always or never" from "auto always never".
std::string choiceList(const char *values) {
    std::vector<std::string> choices = splitList(values, ' ');
    std::string joined;
    for (size_t i = 0; i < choices.size(); ++i) {
        // The last choice is joined with " or " and those between with a comma; a single choice
        // stands alone.
        if (i > 0) joined += i + 1 == choices.size() ? " or " : ", ";
        joined += choices[i];
    }
    return joined;
}

bool isLong(const char *name) { return name[0] == '-' && name[1] == '-'; }

// The row of an argument and its attached value, if any.
struct Match {
    // Stays null when no row matches, which parseArguments reports as an unknown option.
    const OptionSpec *option = nullptr;
    const char *name = nullptr;  // as written: the row's name or its alias
    // Unset means that nothing was attached, so the next argument may be taken. An empty string,
    // as from a long option ending in '=', is a value and keeps the next argument where it is.
    std::optional<std::string> value;
};

// Looks for a row whose name or alias begins the argument. An exact name returns at once;
// otherwise the longest name that allows an attached value wins, so with rows -a and -ab the
// argument -abc goes to -ab with the value "c". On equal length the earlier row stays.
Match matchOption(const std::string &argument) {
    Match best;
    size_t bestLength = 0;
    for (const OptionSpec &option : optionTable()) {
        for (const char *name : {option.name, option.alias}) {
            if (!name) continue;
            size_t length = std::strlen(name);
            if (argument.compare(0, length, name) != 0) continue;
            if (argument.size() == length) {  // an exact name wins
                // A suffix row always has a value, even an empty one, so it never reads as an
                // option without its value.
                if (option.form == ArgumentForm::suffix) return {&option, name, std::string()};
                return {&option, name, std::nullopt};
            }
            bool attached = false;
            if (option.form == ArgumentForm::suffix) {
                attached = true;
            } else if (isLong(name)) {
                // A long name needs '=' right after it, so a longer word that merely begins with
                // the name does not match. A row that takes no value does not match with '='
                // either.
                attached = option.form != ArgumentForm::none && argument[length] == '=';
            } else {
                // A short option may carry its value directly, but only if its row takes a
                // separate argument.
                attached = option.form == ArgumentForm::separate;
            }
            if (!attached || length <= bestLength) continue;
            bestLength = length;
            // Long names also skip the '=' between name and value.
            size_t skip = isLong(name) ? length + 1 : length;
            best = {&option, name, argument.substr(skip)};
        }
    }
    return best;
}

// The diagnostics options are set as they are read, so that the errors of
// later options are already reported in the format asked for.
void applyDiagnosticOption(OptionId id, const std::optional<std::string> &value) {
    // Changes one field in a copy of the current settings and stores the whole back, so options
    // read earlier keep their effect.
    DiagnosticOptions diagnostics = vekc::diagnosticOptions();
    switch (id) {
    case OptionId::errorLimit:
        // std::stoi throws on text that is not a number, so applyOption checks with isNumber
        // before it calls here.
        diagnostics.errorLimit = std::stoi(*value);
        break;
    case OptionId::warningsAsErrors:
        diagnostics.warningsAsErrors = true;
        break;
    case OptionId::noWarnings:
        diagnostics.noWarnings = true;
        break;
    case OptionId::noWarning:
        diagnostics.disabledWarnings.push_back(std::stoi(*value));
        break;
    case OptionId::noSourceLines:
        diagnostics.sourceLines = false;
        break;
    case OptionId::color: {
        // Without a value the option means "always".
        std::string when = value.value_or("always");
        diagnostics.color = when == "auto"    ? ColorChoice::automatic
                            : when == "never" ? ColorChoice::never
                                              : ColorChoice::always;
        break;
    }
    case OptionId::diagnosticsFormat:
        diagnostics.format = *value == "json"    ? DiagnosticFormat::json
                             : *value == "sarif" ? DiagnosticFormat::sarif
                                                 : DiagnosticFormat::text;
        break;
    default:
        return;
    }
    vekc::setDiagnosticOptions(diagnostics);
}

struct ParseState {
    // Set by the first emitter option. From then on further ones add to the list, and
    // parseArguments no longer fills in its default.
    bool listedEmitters = false;
};

// Applies one option and its value; returns 0 or the usage status.
int applyOption(const OptionSpec &option, const char *name, const std::optional<std::string> &value,
                CommandOptions &options, ParseState &state) {
    switch (option.id) {
    case OptionId::emitters:
        // The first emitter option replaces what the list held before; later ones extend it.
        // "xih,ih" followed by "ih,c" leaves xih, ih, c.
        if (!state.listedEmitters) options.emitters.clear();
        state.listedEmitters = true;
        // An emitter named twice runs once: a second run would write its
        // headers into the same files again.
        for (std::string &kind : splitList(*value, ',')) {
            if (!isEmitterName(kind)) return usageError(vekc::diag::not_an_emitter_name, {kind});
            if (std::find(options.emitters.begin(), options.emitters.end(), kind) ==
                options.emitters.end())
                options.emitters.push_back(kind);
        }
        return 0;
    case OptionId::modifier:
        options.modifiers.push_back(splitNameValue(*value));
        if (options.modifiers.back().first.empty() || (*value)[0] == '-')
            return usageError(vekc::diag::option_needs_modifier_name, {name});
        return 0;
    case OptionId::define:
    case OptionId::undefine: {
        bool undefine = option.id == OptionId::undefine;
        auto [macro, macroValue] = splitNameValue(*value);
        // A macro to be undefined takes no value. Putting the whole text back, '=' included, makes
        // isMacroName refuse it and lets the error show what was written.
        if (undefine && macroValue) macro = *value;
        if (!isMacroName(macro))
            return usageError(vekc::diag::option_needs_macro_name, {name, macro});
        // Defines and undefines share one list, which keeps their order on the command line.
        options.macros.push_back({macro, undefine ? std::nullopt : macroValue, undefine});
        return 0;
    }
    case OptionId::includeDirectory:
        options.includeDirectories.push_back(*value);
        return 0;
    case OptionId::outputDirectory:
        options.outputDirectory = *value;
        // Records that a directory was named at all, which checkOptions demands when reading
        // standard input.
        options.outputGiven = true;
        return 0;
    case OptionId::dependencyFile:
        options.dependencyFile = *value;
        return 0;
    case OptionId::dependencyTarget:
        options.dependencyTargets.push_back(*value);
        return 0;
    case OptionId::stamp:
        options.stampFile = *value;
        return 0;
    case OptionId::stem:
        options.stem = *value;
        return 0;
    case OptionId::maxInputSize:
        if (!parseSize(*value, options.maxInputSize))
            return usageError(vekc::diag::bad_option_value,
                              {*value, name, "a size in bytes, with K, M or G (0: no limit)"});
        return 0;
    case OptionId::emitterPath:
        options.emitterPath.push_back(*value);
        return 0;
    case OptionId::generatedIdl:
        options.generatedIdl.push_back(*value);
        return 0;
    case OptionId::listEmitters:
        options.listEmitters = true;
        return 0;
    case OptionId::noConflictCheck:
        options.conflictCheck = false;
        return 0;
    case OptionId::checkCompatibility:
        options.compatibilityBaseline = *value;
        return 0;
    case OptionId::againstGit:
        options.compatibilityRevision = *value;
        return 0;
    case OptionId::help:
    case OptionId::version:
        return 0;  // answered by parseArguments
    case OptionId::errorLimit:
        if (!isNumber(*value))
            return usageError(vekc::diag::bad_option_value,
                              {*value, name, "a number (0: no limit)"});
        applyDiagnosticOption(option.id, value);
        return 0;
    case OptionId::noWarning:
        // A number the catalogue has no name for is refused as well. isNumber must come first,
        // because std::stoi runs on the same text.
        if (!isNumber(*value) || *vekc::diagnosticName(std::stoi(*value)) == '\0')
            return usageError(vekc::diag::bad_option_value, {*value, name, "a catalogue number"});
        applyDiagnosticOption(option.id, value);
        return 0;
    case OptionId::warningsAsErrors:
    case OptionId::noWarnings:
    case OptionId::noSourceLines:
    case OptionId::color:
    case OptionId::diagnosticsFormat:
        applyDiagnosticOption(option.id, value);
        return 0;
    }
    return 0;
}

// Checks what the options ask for as a whole; returns 0 or the usage status.
int checkOptions(const CommandOptions &options) {
    // A compatibility check has rules of its own: one baseline and exactly one input, which must
    // be a file. It returns before the emitter and output checks, which therefore do not apply to
    // it.
    if (options.compatibilityBaseline || options.compatibilityRevision) {
        const char *option =
            options.compatibilityBaseline ? "--check-compatibility" : "--against-git";
        if (options.compatibilityBaseline && options.compatibilityRevision)
            return usageError(vekc::diag::compatibility_baseline_twice, {});
        if (options.inputs.size() != 1)
            return usageError(vekc::diag::compatibility_needs_one_input,
                              {option, std::to_string(options.inputs.size())});
        if (options.inputs.front() == standardInput)
            return usageError(vekc::diag::compatibility_needs_file, {option});
        return 0;
    }
    if (options.emitters.empty()) return usageError(vekc::diag::no_emitter_named, {});
    if (options.inputs.empty()) return usageError(vekc::diag::no_input_file, {});
    // With the output directory "-" a dependency file needs a target given by option.
    if (options.outputDirectory == "-" && options.dependencyFile &&
        options.dependencyTargets.empty())
        return usageError(vekc::diag::dependency_rule_without_target, {});
    if (!options.dependencyTargets.empty() && !options.dependencyFile)
        return usageError(vekc::diag::target_without_dependency_file, {});
    auto stdinCount = std::count(options.inputs.begin(), options.inputs.end(), standardInput);
    if (stdinCount > 1) return usageError(vekc::diag::standard_input_twice, {});
    if (stdinCount == 0 && options.stem)
        return usageError(vekc::diag::stem_without_standard_input, {});
    // The stem becomes part of an output file name, so it may not be empty, contain a '/' or be
    // "." or "..".
    if (options.stem && (options.stem->empty() || options.stem->find('/') != std::string::npos ||
                         *options.stem == "." || *options.stem == ".."))
        return usageError(vekc::diag::invalid_stem, {*options.stem});
    if (stdinCount == 1 && !options.outputGiven)
        return usageError(vekc::diag::standard_input_needs_output, {});
    if (stdinCount == 1 && options.outputDirectory != "-" && !options.stem)
        return usageError(vekc::diag::standard_input_needs_stem, {});
    // Two inputs of one stem would write the same files, the second over
    // the first: refuse before anything is written.
    if (options.outputDirectory != "-") {
        std::map<std::string, std::string> inputOfStem;
        for (const std::string &input : options.inputs) {
            // Standard input has a stem by now, since the check above refused it without one for
            // this kind of output. The same reason makes a file that shares the given stem collide
            // with it.
            std::string stem = input == standardInput ? *options.stem : stemOf(input);
            auto [first, added] = inputOfStem.emplace(stem, input);
            if (added) continue;
            // Only for the message: trailing slashes are dropped so that the path has a single
            // one. With the directory "out/" and the emitter xih, inputs a/x.idl and b/x.idl are
            // reported as both writing out/x.xih.
            std::string directory = options.outputDirectory;
            while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
            std::string output =
                (directory == "/" ? "" : directory) + "/" + stem + "." + options.emitters.front();
            return usageError(vekc::diag::inputs_write_same_outputs,
                              {first->second, input, output});
        }
    }
    return 0;
}

// The words of a response file: separated by white space, grouped by single
// quotes (taken as they are) and double quotes, a backslash keeping the
// next character (outside single quotes). False when a quote is not closed.
bool splitResponseText(const std::string &text, std::vector<std::string> &words) {
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            // Takes the next character whatever it is, inside double quotes too. A backslash that
            // ends the text has nothing to keep and falls through to be an ordinary character.
            word += text[++i];
            inWord = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) return false;
    if (inWord) words.push_back(word);
    return true;
}

// Returns 0 or an errno value.
int readWholeFile(const std::string &path, std::string &text) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    char buffer[65536];
    for (;;) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        // A signal may interrupt the read before any data arrives; that is not an error, so the
        // read is tried again.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // errno is saved before close, which may change it.
            int error = count < 0 ? errno : 0;
            close(descriptor);
            return error;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
}

bool isResponseFile(const std::string &argument) {
    // A lone "@" names no file and stays an ordinary argument.
    return argument.size() > 1 && argument[0] == '@';
}

// Copies arguments in order and puts the words of a response file in the place of its name,
// calling itself for names inside. optionsEnded is shared by all levels, so a "--" in a file also
// ends the expansion for what follows that file. On failure the error is already reported and
// expanded holds only part of the words.
bool expandInto(const std::vector<std::string> &arguments, std::vector<std::string> &expanded,
                bool &optionsEnded, int depth) {
    for (const std::string &argument : arguments) {
        if (optionsEnded || !isResponseFile(argument)) {
            optionsEnded |= argument == "--";
            expanded.push_back(argument);
            continue;
        }
        // The path is opened as written, so a relative name inside a response file counts from the
        // working directory, not from that file.
        std::string path = argument.substr(1);
        // The command line itself is depth 0, so sixteen files may be nested and the seventeenth
        // is refused. This ends the recursion of a file that names itself.
        if (depth >= responseFileDepthLimit) {
            usageError(vekc::diag::response_files_nest_too_deep,
                       {path, std::to_string(responseFileDepthLimit)});
            return false;
        }
        std::string text;
        if (int error = readWholeFile(path, text); error != 0) {
            usageError(vekc::diag::cannot_read_response_file, {path, std::strerror(error)});
            return false;
        }
        std::vector<std::string> words;
        if (!splitResponseText(text, words)) {
            usageError(vekc::diag::response_file_quote_not_closed, {path});
            return false;
        }
        if (!expandInto(words, expanded, optionsEnded, depth + 1)) return false;
    }
    return true;
}

}  // namespace

std::string stemOf(const std::string &path) {
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Only the last extension goes: "d/a.b.idl" gives "a.b". A dot in front is part of the name,
    // so ".idl" stays whole.
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Reads ahead for the format alone and reports nothing. A value outside the row's choices is
// skipped, and of several valid ones the last takes effect.
void applyDiagnosticsFormatFirst(const std::vector<std::string> &arguments) {
    for (size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        Match match = matchOption(arguments[i]);
        if (!match.option || match.option->id != OptionId::diagnosticsFormat) continue;
        std::optional<std::string> value = match.value;
        if (!value && i + 1 < arguments.size()) value = arguments[i + 1];
        std::vector<std::string> choices = splitList(match.option->values, ' ');
        if (value && std::find(choices.begin(), choices.end(), *value) != choices.end())
            applyDiagnosticOption(OptionId::diagnosticsFormat, value);
    }
}

bool expandResponseFiles(const std::vector<std::string> &arguments,
                         std::vector<std::string> &expanded) {
    bool optionsEnded = false;
    return expandInto(arguments, expanded, optionsEnded, 0);
}

// Sets status to 0 or to the usage status. finished means the caller has nothing left to run,
// either after an error or after the help or version text, where status stays 0.
ParseOutcome parseArguments(const std::vector<std::string> &arguments, CommandOptions &options,
                            int &status) {
    status = 0;
    ParseState state;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // An empty argument and standardInput count as inputs, as does everything after "--", even
        // when it begins with '-'.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == standardInput) {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        Match match = matchOption(argument);
        if (!match.option) {
            status = usageError(vekc::diag::unknown_option, {argument});
            return ParseOutcome::finished;
        }
        const OptionSpec &option = *match.option;
        // Answered as soon as it is met, so what follows is not read and checkOptions does not
        // run; an error in an earlier argument still comes first.
        if (option.id == OptionId::help || option.id == OptionId::version) {
            std::fputs(option.id == OptionId::help ? helpText().c_str() : versionText, stdout);
            return ParseOutcome::finished;
        }
        // A separate argument is the next one, whatever it holds (the rows
        // that take a name check it, so -U -o is an error, not the macro -o).
        bool takesNext =
            option.form == ArgumentForm::separate || option.form == ArgumentForm::equals;
        // An attached value is used as it is; only without one does the option consume the next
        // argument, and the loop then steps past it.
        if (!match.value && takesNext) {
            if (i + 1 >= arguments.size()) {
                status = usageError(vekc::diag::option_needs_argument, {match.name});
                return ParseOutcome::finished;
            }
            match.value = arguments[++i];
        }
        // Checked before applyOption, which turns choices into settings by comparison and would
        // take an unknown word for the last alternative.
        if (option.completion == ValueCompletion::choices && match.value) {
            std::vector<std::string> choices = splitList(option.values, ' ');
            if (std::find(choices.begin(), choices.end(), *match.value) == choices.end()) {
                status = usageError(vekc::diag::bad_option_value,
                                    {*match.value, match.name, choiceList(option.values)});
                return ParseOutcome::finished;
            }
        }
        status = applyOption(option, match.name, match.value, options, state);
        if (status != 0) return ParseOutcome::finished;
    }
    // The default applies only if no emitter option was given, so a list that was given but came
    // out empty is left for checkOptions to refuse.
    if (!state.listedEmitters) options.emitters = {"xih"};
    // Returns before checkOptions, because listing the emitters needs no input file.
    if (options.listEmitters) return ParseOutcome::listEmitters;
    status = checkOptions(options);
    return status == 0 ? ParseOutcome::run : ParseOutcome::finished;
}

}  // namespace vekc::command
