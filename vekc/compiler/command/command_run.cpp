// One run of the vekc command: the options read, the emitters loaded, each
// input compiled on its own, then the dependency file and the stamp.
#include "compiler/command/command_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "compiler/services/builder.h"
#include "compiler/command/command_options.h"
#include "compiler/compatibility/compatibility_check.h"
#include "compiler/command/command_support.h"
#include "compiler/command/dependency_files.h"
#include "compiler/command/emitter_loading.h"
#include "compiler/frontend/parser.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"
#include "compiler/frontend/tree_builder.h"

#ifndef VEKC_IDLDIR_FROM_BINDIR
#define VEKC_IDLDIR_FROM_BINDIR "../share/vekc/idl"
#endif

namespace vekc::command {
namespace {

constexpr const char *standardInputName = "<stdin>";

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

bool isAmong(const std::string &file, const std::vector<std::string> &files) {
    return std::any_of(files.begin(), files.end(),
                       [&](const std::string &other) { return vekc::isSameFile(file, other); });
}

// With --generated-idl, the build generates the headers of the files named
// and of the inputs: a usage header includes its parents' usage headers, so
// a parent declared in any other file (but the base definitions, whose
// headers are the run time's) would leave it including a header that is
// never made. Each such parent is an error naming the file to add.
void reportParentsNotGenerated(const std::vector<Entry *> &mainEntries,
                               const CommandOptions &options,
                               const std::vector<std::string> &baseDefinitions) {
    std::vector<Entry *> classes;
    for (Entry *entry : mainEntries) {
        if (entry->kind == kindClass) classes.push_back(entry);
        if (entry->kind != kindModule) continue;
        for (Entry *member : vekc::moduleMembers(entry))
            if (member->kind == kindClass) classes.push_back(member);
    }
    for (Entry *cls : classes) {
        for (EntryCell *cell = cls->parents; cell; cell = cell->next) {
            auto *parent = static_cast<Entry *>(cell->entry ? cell->entry->fileOrType : nullptr);
            const char *file = parent ? static_cast<const char *>(parent->fileOrType) : nullptr;
            if (!file || isAmong(file, baseDefinitions) || isAmong(file, options.inputs) ||
                isAmong(file, options.generatedIdl))
                continue;
            vekc::report(vekc::Severity::error, static_cast<const char *>(cls->fileOrType), 0, 0,
                         vekc::diag::parent_header_not_generated, {parent->name, cls->name, file});
        }
    }
}

// Runs one input; true when it had no error and its outputs are written.
bool compile(const std::string &input, const CommandOptions &options,
             vekc::front::PreprocessOptions preprocessOptions, const std::vector<Emitter> &emitters,
             Dependencies &dependencies) {
    // Standard input is named <stdin> in diagnostics; its outputs take the
    // stem that --stem gives, through the file name handed to the emitters.
    bool fromStandardInput = input == standardInput;
    std::string sourceName = fromStandardInput ? standardInputName : input;
    std::string stem = options.stem.value_or("stdin");
    std::string emitFile = fromStandardInput ? stem + ".idl" : input;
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
    if (fromStandardInput) {
        std::string text;
        if (vekc::InputRead read = vekc::readStandardInput(text);
            read.outcome != vekc::InputRead::read) {
            vekc::reportInputFault(read, sourceName);
            return false;
        }
        preprocessOptions.mainFileText = std::move(text);
    }
    try {
        // Each stage's input is released once the next stage has it: the
        // parser takes the tokens as they are read, and the syntax tree goes
        // as the records are built.
        vekc::front::BuildResult built;
        {
            vekc::front::syntax::TranslationUnit unit;
            {
                vekc::front::Preprocessor source(sourceName, preprocessOptions);
                unit = vekc::front::parse(source);
                dependencies.prerequisites = std::move(source.filesRead());
            }
            if (vekc::errorCount() == 0)
                built = vekc::front::buildTree(unit, {oidl, preprocessOptions.preludeFiles});
        }
        if (vekc::errorCount() == 0 && !options.generatedIdl.empty()) {
            reportParentsNotGenerated(built.mainEntries, options, preprocessOptions.preludeFiles);
        }
        if (vekc::errorCount() == 0) {
            bool toStandardOutput = options.outputDirectory == "-";
            bool machineReadable = vekc::diagnosticOptions().format != vekc::DiagnosticFormat::text;
            MessagesToStandardError messages(toStandardOutput && !machineReadable);
            vekc::EmitterMessagesAsReports reports(toStandardOutput && machineReadable);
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

// --help and --version: a text that could not be written is a failure.
int finishStandardOutput() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    printCommandError(vekc::diag::cannot_write_standard_output,
                      {std::strerror(errno != 0 ? errno : EIO)});
    return 1;
}

// The output directory of -o DIR is made when missing, with its parents.
bool makeDirectory(const std::string &directory) {
    // Most runs find it there, without the path library's code.
    struct stat status;
    if (stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && std::filesystem::is_directory(directory, error)) return true;
    printCommandError(vekc::diag::cannot_create_output_directory,
                      {directory, error ? error.message() : std::strerror(ENOTDIR)});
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

// The include path (-I, then VEKC_INCLUDE, then the base definitions), the
// macros and the base definitions of every compilation.
vekc::front::PreprocessOptions preprocessOptionsOf(const CommandOptions &options) {
    std::string baseDirectory = fromExecutableDirectory(VEKC_IDLDIR_FROM_BINDIR);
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
    return preprocessOptions;
}

int checkCompatibility(const CommandOptions &options) {
    vekc::compat::CompatibilityRequest request;
    request.baseline = options.compatibilityBaseline;
    request.gitRevision = options.compatibilityRevision;
    request.input = options.inputs.front();
    request.preprocess = preprocessOptionsOf(options);
    request.modifiers = options.modifiers;
    request.conflictCheck = options.conflictCheck;
    return vekc::compat::checkCompatibility(request);
}

}  // namespace

int runCommand(int argc, char **argv) {
    vekc::reserveMemoryForReports();
    std::vector<std::string> given(argv + 1, argv + argc);
    applyDiagnosticsFormatFirst(given);
    std::vector<std::string> arguments;
    if (!expandResponseFiles(given, arguments)) return 2;
    applyDiagnosticsFormatFirst(arguments);
    CommandOptions options;
    int status = 0;
    switch (parseArguments(arguments, options, status)) {
    case ParseOutcome::finished:
        return status == 0 ? finishStandardOutput() : status;
    case ParseOutcome::listEmitters:
        listEmitters(emitterSearchPath(options));
        return finishStandardOutput();
    case ParseOutcome::run:
        break;
    }
    if (options.compatibilityBaseline || options.compatibilityRevision)
        return checkCompatibility(options);
    vekc::removeTemporariesOnSignals();
    vekc::setInputSizeLimit(options.maxInputSize);

    std::vector<Emitter> emitters;
    if (int loaded = loadEmitters(options.emitters, emitterSearchPath(options), emitters);
        loaded != 0)
        return loaded;
    if (options.outputDirectory != "-" && !makeDirectory(options.outputDirectory)) return 1;

    vekc::front::PreprocessOptions preprocessOptions = preprocessOptionsOf(options);

    bool allClean = true;
    std::vector<Dependencies> dependencies;
    for (const std::string &input : options.inputs) {
        Dependencies forInput;
        allClean &= compile(input, options, preprocessOptions, emitters, forInput);
        dependencies.push_back(std::move(forInput));
    }
    if (allClean && options.dependencyFile) {
        allClean =
            writeDependencyFile(*options.dependencyFile, options.dependencyTargets, dependencies);
    }
    if (allClean && options.stampFile) allClean = touchStamp(*options.stampFile);
    std::fflush(stdout);
    return allClean ? 0 : 1;
}

}  // namespace vekc::command
