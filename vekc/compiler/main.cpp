// The vekc command: reads IDL files and runs the emitters on each.
//
//   vekc [options] file.idl ...
//
// Each input is its own compilation: preprocess, parse, build the records,
// then call every emitter for each top-level class and module of the file.
// Outputs are committed only when the compilation had no error.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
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

constexpr const char *versionText = "vekc 0.1.0\n";

constexpr const char *helpText =
    "Usage: vekc [options] file.idl ...\n"
    "Compiles IDL files and writes a header per file for each emitter.\n"
    "\n"
    "Options:\n"
    "  -s LIST           emitters to run, comma-separated (default: xih)\n"
    "  -m NAME[=VALUE]   set a global modifier (e.g. -m notc, -m csc)\n"
    "  -I DIR            add DIR to the include path (searched in order)\n"
    "  -D NAME[=VALUE]   define a preprocessor macro\n"
    "  -U NAME           undefine a preprocessor macro\n"
    "  -o DIR            write the outputs into DIR (default: .);\n"
    "                    -o - writes them to standard output\n"
    "  -M FILE           write a Makefile dependency file\n"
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
    "  VEKC_EMITTER_DIR  where the emitter libraries are (default: beside vekc)\n"
    "\n"
    "Exit status: 0 success, 1 errors in an input, 2 usage error.\n";

using NameValue = std::pair<std::string, std::optional<std::string>>;

struct CommandOptions {
    std::vector<std::string> emitters;
    std::vector<NameValue> modifiers;
    std::vector<std::string> includeDirectories;
    std::vector<NameValue> defines;
    std::vector<std::string> undefines;
    std::string outputDirectory = ".";
    std::optional<std::string> dependencyFile;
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

// Returns 0 to go on, or an exit status (help, version, usage errors).
int parseArguments(int argc, char **argv, CommandOptions &options) {
    bool listedEmitters = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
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
        bool valid = true;
        if (parseDiagnosticOption(argument, valid)) {
            if (!valid) return 2;
            continue;
        }
        char letter = argument.size() == 2 || argument[1] != '-' ? argument[1] : 0;
        if (std::strchr("smIDUoM", letter) == nullptr || letter == 0) {
            printCommandError(vekc::diag::unknown_option, {argument});
            suggestHelp();
            return 2;
        }
        std::string value;
        if (argument.size() > 2) {
            value = argument.substr(2);  // -IDIR
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            printCommandError(vekc::diag::option_needs_argument, {argument});
            suggestHelp();
            return 2;
        }
        switch (letter) {
            case 's':
                if (!listedEmitters) options.emitters.clear();
                listedEmitters = true;
                // An emitter named twice runs once: a second run would write
                // its headers into the same files again.
                for (std::string &kind : splitList(value, ',')) {
                    if (std::find(options.emitters.begin(), options.emitters.end(), kind) == options.emitters.end())
                        options.emitters.push_back(kind);
                }
                break;
            case 'm':
                options.modifiers.push_back(splitNameValue(value));
                if (options.modifiers.back().first.empty()) {
                    printCommandError(vekc::diag::option_needs_modifier_name, {"-m"});
                    suggestHelp();
                    return 2;
                }
                break;
            case 'I': options.includeDirectories.push_back(value); break;
            case 'D': options.defines.push_back(splitNameValue(value)); break;
            case 'U': options.undefines.push_back(value); break;
            case 'o': options.outputDirectory = value; break;
            case 'M': options.dependencyFile = value; break;
        }
    }
    if (!listedEmitters) options.emitters = {"xih"};
    if (options.emitters.empty()) {
        printCommandError(vekc::diag::no_emitter_named, {});
        return 2;
    }
    if (options.inputs.empty()) {
        printCommandError(vekc::diag::no_input_file, {});
        suggestHelp();
        return 2;
    }
    return 0;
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

// Loads each emitter library: "xih" is libderovod.so, any other kind K is
// libK.so, in the emitter directory.
bool loadEmitters(const std::vector<std::string> &kinds, std::vector<Emitter> &emitters) {
    const char *fromEnvironment = std::getenv("VEKC_EMITTER_DIR");
    std::string directory =
        fromEnvironment && *fromEnvironment ? fromEnvironment : executableDirectory();
    for (const std::string &kind : kinds) {
        std::string path = directory + "/lib" + (kind == "xih" ? "derovod" : kind) + ".so";
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *reason = dlerror();
            printCommandError(vekc::diag::cannot_load_emitter, {path, reason ? reason : "unknown error"});
            return false;
        }
        dlerror();
        void *symbol = dlsym(library, "emit");
        if (!symbol) {
            const char *reason = dlerror();
            printCommandError(vekc::diag::emitter_without_emit, {path, reason ? reason : "no symbol \"emit\""});
            return false;
        }
        emitters.push_back({kind, reinterpret_cast<vekc::EmitFunction>(symbol)});
    }
    return true;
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

// Runs one input; true when it had no error and its outputs are written.
bool compile(const std::string &input, const CommandOptions &options,
             const vekc::front::PreprocessOptions &preprocessOptions,
             const std::vector<Emitter> &emitters, Dependencies &dependencies) {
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
    vekc::setSourceFile(input);
    vekc::setClassPrefix("");
    try {
        // Each stage's input is released once the next stage has it: the
        // tokens after parsing, the syntax tree after the records are built.
        vekc::front::BuildResult built;
        {
            vekc::front::PreprocessResult source = vekc::front::preprocess(input, preprocessOptions);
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
                for (Entry *entry : built.mainEntries) vekc::emitEntry(input.c_str(), entry);
            }
        }
        dependencies.targets = vekc::outputPaths();
        bool clean = vekc::errorCount() == 0;
        bool written = vekc::commitOutputs();
        if (clean && !written) printCommandError(vekc::diag::output_not_written, {input});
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

// "<output>: <files read>" per output, then an empty rule per file read.
bool writeDependencyFile(const std::string &path, const std::vector<Dependencies> &all) {
    std::string text;
    std::vector<std::string> phony;
    std::set<std::string> seen;
    for (const Dependencies &dependencies : all) {
        for (const std::string &target : dependencies.targets) {
            if (target == "-") continue;
            text += makeEscaped(target) + ":";
            for (const std::string &prerequisite : dependencies.prerequisites) {
                text += " \\\n  " + makeEscaped(prerequisite);
            }
            text += "\n";
        }
        for (const std::string &prerequisite : dependencies.prerequisites) {
            if (seen.insert(prerequisite).second) phony.push_back(prerequisite);
        }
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

int runCommand(int argc, char **argv) {
    CommandOptions options;
    if (int status = parseArguments(argc, argv, options); status != 0) {
        return status < 0 ? finishStandardOutput() : status;
    }
    vekc::removeTemporariesOnSignals();

    std::vector<Emitter> emitters;
    if (!loadEmitters(options.emitters, emitters)) return 1;

    std::string baseDirectory =
        std::filesystem::path(executableDirectory() + "/../share/vekc/include").lexically_normal().string();
    vekc::front::PreprocessOptions preprocessOptions;
    preprocessOptions.includeDirectories = options.includeDirectories;
    if (const char *fromEnvironment = std::getenv("VEKC_INCLUDE")) {
        for (std::string &directory : splitList(fromEnvironment, ':')) {
            preprocessOptions.includeDirectories.push_back(directory);
        }
    }
    preprocessOptions.includeDirectories.push_back(baseDirectory);
    for (const auto &define : options.defines) preprocessOptions.defines.push_back(define);
    preprocessOptions.undefines = options.undefines;
    preprocessOptions.preludeFiles = {baseDirectory + "/vekobj.idl", baseDirectory + "/vekcls.idl"};

    bool allClean = true;
    std::vector<Dependencies> dependencies;
    for (const std::string &input : options.inputs) {
        Dependencies forInput;
        allClean &= compile(input, options, preprocessOptions, emitters, forInput);
        dependencies.push_back(std::move(forInput));
    }
    if (allClean && options.dependencyFile) {
        allClean = writeDependencyFile(*options.dependencyFile, dependencies);
    }
    std::fflush(stdout);
    return allClean ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    int status = runCommand(argc, argv);
    // A SARIF log is written whole at the end, whatever ended the run.
    vekc::finishDiagnostics();
    return status;
}
