// The vekc command: reads IDL files and runs the emitters on each.
//
//   vekc [options] file.idl ...
//
// Each input is its own compilation: preprocess, parse, build the records,
// then call every emitter for each top-level class and module of the file.
// Outputs are committed only when the compilation had no error.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "builder.h"
#include "parser.h"
#include "preprocessor.h"
#include "session.h"
#include "tree_builder.h"

namespace {

#ifndef VEKC_VERSION
#define VEKC_VERSION "0.1.0"
#endif
// Where the emitters and the base definitions are, from the command's own
// directory: the same in the build tree and in an installed tree.
#ifndef VEKC_EMITTERDIR_FROM_BINDIR
#define VEKC_EMITTERDIR_FROM_BINDIR "../lib/vekc"
#endif
#ifndef VEKC_IDLDIR_FROM_BINDIR
#define VEKC_IDLDIR_FROM_BINDIR "../share/vekc/idl"
#endif

constexpr const char *versionText = "vekc " VEKC_VERSION "\n";

constexpr const char *helpText =
    "Usage: vekc [options] file.idl ...\n"
    "Compiles IDL files and writes a header per file for each emitter.\n"
    "The input - is standard input (it needs -o and, with -o DIR, --stem).\n"
    "\n"
    "Options:\n"
    "  -s LIST           emitters to run, comma-separated (default: xih)\n"
    "  -m NAME[=VALUE]   set a global modifier (e.g. -m notc, -m csc)\n"
    "  -I DIR            add DIR to the include path (searched in order)\n"
    "  -D NAME[=VALUE]   define a preprocessor macro\n"
    "  -U NAME           undefine a preprocessor macro\n"
    "  -o DIR            write the outputs into DIR, made when missing\n"
    "                    (default: .); -o - writes them to standard output\n"
    "  -M FILE           write a Makefile dependency file (also -MF FILE)\n"
    "  -MT TARGET        the dependency file's target (repeatable; default:\n"
    "                    the outputs)\n"
    "  --stamp FILE      touch FILE after every successful run\n"
    "  --stem NAME       the outputs of standard input are NAME.<kind>\n"
    "  --list-emitters   list the emitters that -s can name and exit\n"
    "  --no-conflict-check\n"
    "                    do not report a method name inherited from two classes\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Diagnostics:\n"
    "  --error-limit=N   stop after N errors (default 20; 0: no limit)\n"
    "  -Werror           treat warnings as errors\n"
    "  -w                report no warnings\n"
    "  -Wno-N            report no warning numbered N\n"
    "  --color[=WHEN]    colour the reports: auto (default: on a terminal,\n"
    "                    unless NO_COLOR is set), always or never\n"
    "  --diagnostics-format=FORMAT\n"
    "                    text (default), json (one object per line) or sarif\n"
    "  --no-source-lines do not show the source line and caret under a report\n"
    "\n"
    "Environment:\n"
    "  VEKC_INCLUDE      colon-separated include directories, after the -I ones\n"
    "  VEKC_EMITTER_DIR  where the emitter libraries are\n"
    "                    (default: " VEKC_EMITTERDIR_FROM_BINDIR " from vekc's directory)\n"
    "\n"
    "Exit status: 0 success, 1 errors in an input, 2 usage error.\n";

using NameValue = std::pair<std::string, std::optional<std::string>>;

constexpr const char *standardInput = "-";
constexpr const char *standardInputName = "<stdin>";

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
    std::optional<std::string> stem;  // of standard input
    bool conflictCheck = true;  // --no-conflict-check turns it off
    std::vector<std::string> inputs;
};

// Errors of the command itself go through the diagnostics engine too, so
// that every output format carries them.
void printCommandError(vekc::diag::Number number, const std::vector<std::string> &inserts) {
    vekc::report(vekc::Severity::error, "", 0, 0, number, inserts);
}

void suggestHelp() {
    if (vekc::diagnosticOptions().format == vekc::DiagnosticFormat::text)
        std::fputs("Try 'vekc --help' for more information.\n", stderr);
}

// A value of one of the named choices; false (reported) for another.
template <typename Choice>
bool pickChoice(const std::string &value, const std::string &option,
                std::initializer_list<std::pair<const char *, Choice>> choices, const char *expected,
                Choice &picked) {
    for (const auto &[name, choice] : choices) {
        if (value == name) {
            picked = choice;
            return true;
        }
    }
    printCommandError(vekc::diag::bad_option_value, {value, option, expected});
    return false;
}

// The options of the diagnostics engine. Returns false when `argument` is
// none of them; `valid` is false when its value is not valid (reported).
bool parseDiagnosticOption(const std::string &argument, bool &valid) {
    vekc::DiagnosticOptions options = vekc::diagnosticOptions();
    valid = true;
    auto valueAfter = [&](std::string_view prefix) { return argument.substr(prefix.size()); };
    auto isNumber = [](const std::string &text) {
        return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (argument == "-Werror") {
        options.warningsAsErrors = true;
    } else if (argument == "-w") {
        options.noWarnings = true;
    } else if (argument == "--no-source-lines") {
        options.sourceLines = false;
    } else if (argument.starts_with("-Wno-")) {
        std::string number = valueAfter("-Wno-");
        valid = isNumber(number) && *vekc::diagnosticName(std::stoi(number)) != '\0';
        if (valid) options.disabledWarnings.push_back(std::stoi(number));
        else printCommandError(vekc::diag::bad_option_value, {number, "-Wno-", "a catalogue number"});
    } else if (argument.starts_with("--error-limit=")) {
        std::string limit = valueAfter("--error-limit=");
        valid = isNumber(limit);
        if (valid) options.errorLimit = std::stoi(limit);
        else printCommandError(vekc::diag::bad_option_value, {limit, "--error-limit", "a number (0: no limit)"});
    } else if (argument == "--color" || argument.starts_with("--color=")) {
        using vekc::ColorChoice;
        std::string when = argument == "--color" ? "always" : valueAfter("--color=");
        valid = pickChoice(when, "--color",
                           {{"auto", ColorChoice::automatic}, {"always", ColorChoice::always}, {"never", ColorChoice::never}},
                           "auto, always or never", options.color);
    } else if (argument.starts_with("--diagnostics-format=")) {
        using vekc::DiagnosticFormat;
        valid = pickChoice(valueAfter("--diagnostics-format="), "--diagnostics-format",
                           {{"text", DiagnosticFormat::text}, {"json", DiagnosticFormat::json},
                            {"sarif", DiagnosticFormat::sarif}},
                           "text, json or sarif", options.format);
    } else {
        return false;
    }
    vekc::setDiagnosticOptions(options);
    return true;
}

// Prints a usage error with the hint; returns the usage exit status.
int usageError(vekc::diag::Number number, const std::vector<std::string> &inserts) {
    printCommandError(number, inserts);
    suggestHelp();
    return 2;
}

bool isMacroName(const std::string &name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// An emitter's kind names a library in the emitter directory, never a path.
bool isEmitterName(const std::string &kind) {
    return !kind.empty() && std::all_of(kind.begin(), kind.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    }) && kind[0] != '-';
}

// The name vekc gives the outputs of a file: its base name without the
// last extension.
std::string stemOf(const std::string &path) {
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

NameValue splitNameValue(const std::string &text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos) return {text, std::nullopt};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

std::vector<std::string> splitList(const std::string &text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The options that take an argument: their letters after "-", and the long
// ones (also "--name=value").
constexpr const char *optionLetters = "smIDUoM";
const std::set<std::string> longOptionsWithArgument = {"--stamp", "--stem"};

// Checks what the options ask for as a whole; returns 0 or the usage status.
int checkOptions(const CommandOptions &options) {
    if (options.emitters.empty()) return usageError(vekc::diag::no_emitter_named, {});
    if (options.inputs.empty()) return usageError(vekc::diag::no_input_file, {});
    if (options.outputDirectory == "-" && options.dependencyFile && options.dependencyTargets.empty())
        return usageError(vekc::diag::dependency_rule_without_target, {});
    if (!options.dependencyTargets.empty() && !options.dependencyFile) return usageError(vekc::diag::target_without_dependency_file, {});
    auto stdinCount = std::count(options.inputs.begin(), options.inputs.end(), standardInput);
    if (stdinCount > 1) return usageError(vekc::diag::standard_input_twice, {});
    if (stdinCount == 0 && options.stem) return usageError(vekc::diag::stem_without_standard_input, {});
    if (options.stem && (options.stem->empty() || options.stem->find('/') != std::string::npos ||
                         *options.stem == "." || *options.stem == ".."))
        return usageError(vekc::diag::invalid_stem, {*options.stem});
    if (stdinCount == 1 && !options.outputGiven) return usageError(vekc::diag::standard_input_needs_output, {});
    if (stdinCount == 1 && options.outputDirectory != "-" && !options.stem) return usageError(vekc::diag::standard_input_needs_stem, {});
    // Two inputs of one stem would write the same files, the second over
    // the first: refuse before anything is written.
    if (options.outputDirectory != "-") {
        std::map<std::string, std::string> inputOfStem;
        for (const std::string &input : options.inputs) {
            std::string stem = input == standardInput ? *options.stem : stemOf(input);
            auto [first, added] = inputOfStem.emplace(stem, input);
            if (added) continue;
            std::string directory = options.outputDirectory;
            while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
            std::string output = (directory == "/" ? "" : directory) + "/" + stem + "." + options.emitters.front();
            return usageError(vekc::diag::inputs_write_same_outputs, {first->second, input, output});
        }
    }
    return 0;
}

std::string emitterDirectory();
std::vector<std::string> emitterKinds(const std::string &directory);

// Returns 0 to go on, or an exit status (help, version, usage errors).
int parseArguments(int argc, char **argv, CommandOptions &options) {
    bool listedEmitters = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == standardInput) {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(helpText, stdout);
            return -1;
        }
        if (argument == "--no-conflict-check") {
            options.conflictCheck = false;
            continue;
        }
        if (argument == "--version") {
            std::fputs(versionText, stdout);
            return -1;
        }
        if (argument == "--list-emitters") {
            for (const std::string &kind : emitterKinds(emitterDirectory())) std::printf("%s\n", kind.c_str());
            return -1;
        }
        bool valid = true;
        if (parseDiagnosticOption(argument, valid)) {
            if (!valid) return 2;
            continue;
        }
        // The option's name and its argument, attached (-IDIR, -MTtarget,
        // --stamp=FILE) or the next argument.
        std::string option;
        std::optional<std::string> value;
        if (argument.rfind("--", 0) == 0) {
            size_t equals = argument.find('=');
            option = argument.substr(0, equals);
            if (longOptionsWithArgument.count(option) == 0) return usageError(vekc::diag::unknown_option, {argument});
            if (equals != std::string::npos) value = argument.substr(equals + 1);
        } else if (argument.rfind("-MT", 0) == 0 || argument.rfind("-MF", 0) == 0) {
            // -MF FILE is cc's spelling of -M FILE.
            option = argument[2] == 'T' ? "-MT" : "-M";
            if (argument.size() > 3) value = argument.substr(3);
        } else {
            if (std::strchr(optionLetters, argument[1]) == nullptr) return usageError(vekc::diag::unknown_option, {argument});
            option = argument.substr(0, 2);
            if (argument.size() > 2) value = argument.substr(2);
        }
        if (!value) {
            if (i + 1 >= argc) return usageError(vekc::diag::option_needs_argument, {option});
            value = argv[++i];
        }
        if (option == "-s") {
            if (!listedEmitters) options.emitters.clear();
            listedEmitters = true;
            // An emitter named twice runs once: a second run would write
            // its headers into the same files again.
            for (std::string &kind : splitList(*value, ',')) {
                if (!isEmitterName(kind)) return usageError(vekc::diag::not_an_emitter_name, {kind});
                if (std::find(options.emitters.begin(), options.emitters.end(), kind) == options.emitters.end())
                    options.emitters.push_back(kind);
            }
        } else if (option == "-m") {
            options.modifiers.push_back(splitNameValue(*value));
            if (options.modifiers.back().first.empty() || (*value)[0] == '-') return usageError(vekc::diag::option_needs_modifier_name, {"-m"});
        } else if (option == "-D" || option == "-U") {
            auto [name, macroValue] = splitNameValue(*value);
            if (option == "-U" && macroValue) name = *value;
            if (!isMacroName(name)) return usageError(vekc::diag::option_needs_macro_name, {option, name});
            options.macros.push_back({name, macroValue, option == "-U"});
        } else if (option == "-I") {
            options.includeDirectories.push_back(*value);
        } else if (option == "-o") {
            options.outputDirectory = *value;
            options.outputGiven = true;
        } else if (option == "-M") {
            options.dependencyFile = *value;
        } else if (option == "-MT") {
            options.dependencyTargets.push_back(*value);
        } else if (option == "--stamp") {
            options.stampFile = *value;
        } else if (option == "--stem") {
            options.stem = *value;
        }
    }
    if (!listedEmitters) options.emitters = {"xih"};
    return checkOptions(options);
}

std::string directoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return ".";
        if (static_cast<size_t>(length) < buffer.size()) {
            return directoryOf(std::string(buffer.data(), static_cast<size_t>(length)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

struct Emitter {
    std::string kind;
    vekc::EmitFunction emit = nullptr;
};

std::string emitterDirectory() {
    const char *fromEnvironment = std::getenv("VEKC_EMITTER_DIR");
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return std::filesystem::path(executableDirectory() + "/" VEKC_EMITTERDIR_FROM_BINDIR)
        .lexically_normal()
        .string();
}

// "xih" is libderovod.so; any other kind K is libK.so.
std::string emitterLibrary(const std::string &kind) {
    return "lib" + (kind == "xih" ? std::string("derovod") : kind) + ".so";
}

// The kinds of the emitter libraries in `directory`, sorted: every libK.so
// but the services library the emitters are loaded into.
std::vector<std::string> emitterKinds(const std::string &directory) {
    std::vector<std::string> kinds;
    if (DIR *listing = opendir(directory.c_str())) {
        while (const dirent *item = readdir(listing)) {
            std::string name = item->d_name;
            if (name.size() <= 6 || name.rfind("lib", 0) != 0 || name.compare(name.size() - 3, 3, ".so") != 0)
                continue;
            std::string kind = name.substr(3, name.size() - 6);
            if (kind == "vekc") continue;
            kinds.push_back(kind == "derovod" ? "xih" : kind);
        }
        closedir(listing);
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

std::string availableEmitters(const std::string &directory) {
    std::string joined;
    for (const std::string &kind : emitterKinds(directory)) joined += (joined.empty() ? "" : ", ") + kind;
    return joined.empty() ? "(none)" : joined;
}

// Loads each emitter library from the emitter directory. Returns 0, 1 (a
// library that does not load) or 2 (an emitter that does not exist).
int loadEmitters(const std::vector<std::string> &kinds, std::vector<Emitter> &emitters) {
    std::string directory = emitterDirectory();
    for (const std::string &kind : kinds) {
        std::string path = directory + "/" + emitterLibrary(kind);
        if (access(path.c_str(), F_OK) != 0) return usageError(vekc::diag::unknown_emitter, {kind, directory, availableEmitters(directory)});
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *reason = dlerror();
            printCommandError(vekc::diag::cannot_load_emitter, {path, reason ? reason : "unknown error"});
            return 1;
        }
        dlerror();
        void *symbol = dlsym(library, "emit");
        if (!symbol) {
            const char *reason = dlerror();
            printCommandError(vekc::diag::emitter_without_emit, {path, reason ? reason : "no symbol \"emit\""});
            return 1;
        }
        emitters.push_back({kind, reinterpret_cast<vekc::EmitFunction>(symbol)});
    }
    return 0;
}

// Emitters may print messages on standard output. With -o - it carries the
// headers alone, so while they run their messages go to standard error.
class MessagesToStandardError {
public:
    explicit MessagesToStandardError(bool active) {
        if (!active) return;
        std::fflush(stdout);
        savedOutput_ = dup(STDOUT_FILENO);
        if (savedOutput_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~MessagesToStandardError() {
        if (savedOutput_ < 0) return;
        std::fflush(stdout);
        dup2(savedOutput_, STDOUT_FILENO);
        close(savedOutput_);
    }
    MessagesToStandardError(const MessagesToStandardError &) = delete;
    MessagesToStandardError &operator=(const MessagesToStandardError &) = delete;

private:
    int savedOutput_ = -1;
};

struct Dependencies {
    std::vector<std::string> targets;
    std::vector<std::string> prerequisites;
};

std::string readStandardInput() {
    std::string text;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, count);
    return text;
}

// Runs one input; true when it had no error and its outputs are written.
bool compile(const std::string &input, const CommandOptions &options,
             vekc::front::PreprocessOptions preprocessOptions,
             const std::vector<Emitter> &emitters, Dependencies &dependencies) {
    // Standard input is named <stdin> in diagnostics; its outputs take the
    // stem that --stem gives, through the file name handed to the emitters.
    bool fromStandardInput = input == standardInput;
    std::string sourceName = fromStandardInput ? standardInputName : input;
    std::string stem = options.stem.value_or("stdin");
    std::string emitFile = fromStandardInput ? stem + ".idl" : input;
    if (fromStandardInput) preprocessOptions.mainFileText = readStandardInput();
    vekc::resetCompilation();
    vekc::setOutputDirectory(options.outputDirectory);
    vekc::setInheritanceConflictCheck(options.conflictCheck);
    bool oidl = false;
    for (const auto &[name, value] : options.modifiers) {
        if (value) {
            vekc::setGlobalModifier(name, std::string_view(*value));
        } else {
            vekc::setGlobalModifier(name);
        }
        oidl |= name == "csc";
    }
    if (fromStandardInput) {
        vekc::setSourceFile(sourceName, stem);
    } else {
        vekc::setSourceFile(input);
    }
    vekc::setClassPrefix("");
    try {
        // Each stage's input is released once the next stage has it: the
        // tokens after parsing, the syntax tree after the records are built.
        vekc::front::BuildResult built;
        {
            vekc::front::PreprocessResult source = vekc::front::preprocess(sourceName, preprocessOptions);
            dependencies.prerequisites = std::move(source.filesRead);
            if (!vekc::front::tooManyErrors()) {
                vekc::front::syntax::TranslationUnit unit = vekc::front::parse(source.tokens);
                std::vector<vekc::front::Token>().swap(source.tokens);
                if (vekc::errorCount() == 0) built = vekc::front::buildTree(unit, {oidl, preprocessOptions.preludeFiles});
            }
        }
        if (vekc::errorCount() == 0) {
            MessagesToStandardError messages(options.outputDirectory == "-");
            for (const Emitter &emitter : emitters) {
                vekc::setEmitFunction(emitter.emit);
                for (Entry *entry : built.mainEntries) vekc::emitEntry(emitFile.c_str(), entry);
            }
        }
        dependencies.targets = vekc::outputPaths();
        bool clean = vekc::errorCount() == 0;
        bool written = vekc::commitOutputs();
        if (clean && !written) printCommandError(vekc::diag::output_not_written, {sourceName});
        return clean && written;
    } catch (const vekc::RunAborted &) {
        vekc::discardOutputs();
        return false;
    } catch (...) {
        // Out of memory or a fault of the compiler itself: the run ends, and
        // leaves no temporary file.
        vekc::discardOutputs();
        throw;
    }
}

std::string makeEscaped(const std::string &path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '#') escaped += '\\';
        if (c == '$') escaped += '$';
        escaped += c;
    }
    return escaped;
}

std::string ruleText(const std::string &targets, const std::vector<std::string> &prerequisites) {
    std::string text = targets + ":";
    for (const std::string &prerequisite : prerequisites) text += " \\\n  " + makeEscaped(prerequisite);
    return text + "\n";
}

// "<output>: <files read>" per output, or one rule for the -MT targets
// naming every file read, then an empty rule per file read.
bool writeDependencyFile(const std::string &path, const std::vector<std::string> &namedTargets,
                         const std::vector<Dependencies> &all) {
    std::string text;
    std::vector<std::string> phony;
    std::set<std::string> seen;
    for (const Dependencies &dependencies : all) {
        for (const std::string &target : namedTargets.empty() ? dependencies.targets : std::vector<std::string>{}) {
            if (target != "-") text += ruleText(makeEscaped(target), dependencies.prerequisites);
        }
        for (const std::string &prerequisite : dependencies.prerequisites) {
            if (seen.insert(prerequisite).second) phony.push_back(prerequisite);
        }
    }
    if (!namedTargets.empty()) {
        std::string targets;
        for (const std::string &target : namedTargets) targets += (targets.empty() ? "" : " ") + makeEscaped(target);
        text = ruleText(targets, phony);
    }
    for (const std::string &prerequisite : phony) {
        if (!text.empty()) text += "\n";
        text += makeEscaped(prerequisite) + ":\n";
    }

    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
        printCommandError(vekc::diag::cannot_write_dependency_file, {path, std::strerror(errno)});
        return false;
    }
    // Like a header, the rules never replace a file that the run reads or writes.
    for (const Dependencies &dependencies : all) {
        for (const std::string &prerequisite : dependencies.prerequisites) {
            if (!vekc::isSameFile(path, prerequisite)) continue;
            printCommandError(vekc::diag::dependency_file_is_input, {path, prerequisite});
            return false;
        }
        for (const std::string &target : dependencies.targets) {
            if (target == "-" || !vekc::isSameFile(path, target)) continue;
            printCommandError(vekc::diag::dependency_file_is_output, {path, target});
            return false;
        }
    }
    if (int error = vekc::replaceFileContents(path, text); error != 0) {
        printCommandError(vekc::diag::cannot_write_dependency_file, {path, std::strerror(error)});
        return false;
    }
    return true;
}

// --help and --version: a text that could not be written is a failure.
int finishStandardOutput() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    printCommandError(vekc::diag::cannot_write_standard_output, {std::strerror(errno != 0 ? errno : EIO)});
    return 1;
}

// The output directory of -o DIR is made when missing, with its parents.
bool makeDirectory(const std::string &directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && std::filesystem::is_directory(directory, error)) return true;
    printCommandError(vekc::diag::cannot_create_output_directory, {directory, error ? error.message() : std::strerror(ENOTDIR)});
    return false;
}

// A successful run touches the stamp (made when missing), so a Make rule
// whose target is the stamp settles even when the headers kept their times.
bool touchStamp(const std::string &path) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    bool touched = descriptor >= 0 && futimens(descriptor, nullptr) == 0;
    int error = errno;
    if (descriptor >= 0) close(descriptor);
    if (touched) return true;
    printCommandError(vekc::diag::cannot_touch_stamp, {path, std::strerror(error)});
    return false;
}

int runCommand(int argc, char **argv) {
    CommandOptions options;
    if (int status = parseArguments(argc, argv, options); status != 0) {
        return status < 0 ? finishStandardOutput() : status;
    }
    vekc::removeTemporariesOnSignals();

    std::vector<Emitter> emitters;
    if (int status = loadEmitters(options.emitters, emitters); status != 0) return status;
    if (options.outputDirectory != "-" && !makeDirectory(options.outputDirectory)) return 1;

    std::string baseDirectory =
        std::filesystem::path(executableDirectory() + "/" VEKC_IDLDIR_FROM_BINDIR).lexically_normal().string();
    vekc::front::PreprocessOptions preprocessOptions;
    preprocessOptions.includeDirectories = options.includeDirectories;
    if (const char *fromEnvironment = std::getenv("VEKC_INCLUDE")) {
        for (std::string &directory : splitList(fromEnvironment, ':')) {
            preprocessOptions.includeDirectories.push_back(directory);
        }
    }
    preprocessOptions.includeDirectories.push_back(baseDirectory);
    preprocessOptions.macros = options.macros;
    preprocessOptions.preludeFiles = {baseDirectory + "/vekobj.idl", baseDirectory + "/vekcls.idl"};

    bool allClean = true;
    std::vector<Dependencies> dependencies;
    for (const std::string &input : options.inputs) {
        Dependencies forInput;
        allClean &= compile(input, options, preprocessOptions, emitters, forInput);
        dependencies.push_back(std::move(forInput));
    }
    if (allClean && options.dependencyFile) {
        allClean = writeDependencyFile(*options.dependencyFile, options.dependencyTargets, dependencies);
    }
    if (allClean && options.stampFile) allClean = touchStamp(*options.stampFile);
    std::fflush(stdout);
    return allClean ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    int status = runCommand(argc, argv);
    // A SARIF log is written whole at the end, whatever ended the run.
    vekc::finishDiagnostics();
    vekc::keepCompilationUntilExit();
    return status;
}
