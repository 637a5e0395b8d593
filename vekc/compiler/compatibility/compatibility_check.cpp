// The compatibility check: both releases compiled one after the other, the
// facts of the first kept while the second is compiled, then compared.
#include "compiler/compatibility/compatibility_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/services/builder.h"
#include "compiler/compatibility/compatibility_rules.h"
#include "compiler/frontend/parser.h"
#include "compiler/compatibility/release_facts.h"
#include "compiler/services/session.h"
#include "compiler/frontend/tree_builder.h"

// Compiles an old and a new release with the same settings and turns their differences into an
// exit status. checkCompatibility picks the old input: the baseline path, or a file that
// GitRelease unpacks from a revision by running git and tar through runProgram. compileRelease
// takes one input through the preprocessor, parser and tree builder and hands back facts that stay
// usable while the other input is compiled. The FileNamer functions turn temporary paths into the
// names shown in reports. compareReleases then gets both sets of facts, and the error count it
// leaves decides the result.
extern char **environ;

namespace vekc::compat {
namespace {

namespace fs = std::filesystem;

// Yields a directory that can go straight into an include path: "a/b.idl" gives "a", "/b.idl"
// gives "/" and a bare "b.idl" gives ".", not an empty string.
std::string directoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// filesRead holds the paths as they were opened, not the report names, so checkCompatibility can
// still read those files for the notes.
struct CompiledRelease {
    ReleaseFacts facts;
    std::vector<std::string> filesRead;
};

// One release through the front end; nullopt when it has errors (shown).
std::optional<CompiledRelease> compileRelease(const std::string &path,
                                              const CompatibilityRequest &request,
                                              const std::vector<std::string> &includeDirectories,
                                              const FileNamer &fileName) {
    // The session functions take no compilation object, so the second release would start from
    // what the first left behind. The reset therefore comes first, and the request's modifiers are
    // applied again in each run.
    resetCompilation();
    setInheritanceConflictCheck(request.conflictCheck);
    bool oidl = false;
    for (const auto &[name, value] : request.modifiers) {
        if (value)
            setGlobalModifier(name, std::string_view(*value));
        else
            setGlobalModifier(name);
        oidl |= name == "csc";
    }
    setSourceFile(path);
    setClassPrefix("");
    // A copy, because the request serves both runs and one release's own directory must not end up
    // in the other's include path.
    front::PreprocessOptions options = request.preprocess;
    options.includeDirectories = includeDirectories;
    options.includeDirectories.insert(options.includeDirectories.begin(), directoryOf(path));
    CompiledRelease release;
    try {
        front::syntax::TranslationUnit unit;
        {
            // The preprocessor lives only in this block, so the list of files is moved out of it
            // before it goes; the parsed unit is declared outside and stays for the steps below.
            front::Preprocessor source(path, options);
            unit = front::parse(source);
            release.filesRead = std::move(source.filesRead());
        }
        if (errorCount() == 0) {
            // collectFacts is not given the parsed unit, so the source places are gathered from it
            // here and handed on.
            SyntaxPlaces places = collectPlaces(unit, fileName);
            front::buildTree(unit, {oidl, options.preludeFiles});
            // Building the tree can report errors of its own, so the count is tested again before
            // facts are taken from the result.
            if (errorCount() == 0) release.facts = collectFacts(fileName(path), places, fileName);
        }
    } catch (const RunAborted &) {}
    // An aborted run also arrives here and is judged by the error count like the others.
    if (errorCount() == 0) return release;
    report(Severity::error, "", 0, 0, diag::compatibility_input_failed, {fileName(path)});
    return std::nullopt;
}

// Runs a program (no shell) and collects what it writes on both outputs.
int runProgram(const std::vector<std::string> &arguments, std::string &output) {
    // The result is the program's exit status, or -1 when the pipe or the start fails or the
    // program does not exit normally. The output is appended to, so callers clear the string
    // between runs; after a failed start it holds the reason instead.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    // argv points into the caller's strings, which must stay unchanged until the spawn call
    // returns. The closing null pointer is required by the exec family.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the loop, or read would never see the
    // end of the output.
    close(pipeEnds[1]);
    char buffer[4096];
    // The pipe is drained before waitpid: a child with more output than the pipe can hold would
    // otherwise block while the parent waits for it.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0) {
        output = std::string("cannot run ") + argv[0] + ": " + std::strerror(spawned);
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string firstLine(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "git failed" : line;
}

// The old release as a git revision of the input's work tree: the tree of
// the revision, unpacked into a temporary directory that goes with it.
class GitRelease {
public:
    GitRelease() = default;
    GitRelease(const GitRelease &) = delete;
    GitRelease &operator=(const GitRelease &) = delete;
    ~GitRelease() {
        std::error_code ignored;
        if (!directory_.empty()) fs::remove_all(directory_, ignored);
    }

    // Returns 0, or the exit status of a failure (reported).
    int take(const std::string &input, const std::string &revision) {
        revision_ = revision;
        auto failed = [&](const std::string &reason, int status) {
            report(Severity::error, "", 0, 0, diag::cannot_read_revision,
                   {input, revision, reason});
            return status;
        };
        // A revision is never taken for an option of git.
        if (revision.empty() || revision[0] == '-') return failed("not a revision", badRequest);
        // Both this path and top_ are made canonical, with symbolic links resolved, because
        // lexically_relative below compares them purely as text.
        std::error_code error;
        fs::path absolute = fs::weakly_canonical(fs::absolute(input, error), error);
        if (error) return failed(error.message(), badRequest);
        std::string output;
        if (runProgram(
                {"git", "-C", absolute.parent_path().string(), "rev-parse", "--show-toplevel"},
                output) != 0)
            return failed(firstLine(output), badRequest);
        top_ = fs::weakly_canonical(output.substr(0, output.find('\n')), error);
        output.clear();
        // The suffix peels an annotated tag to its commit and rejects a name that leads to a tree
        // or blob.
        if (runProgram({"git", "-C", top_.string(), "rev-parse", "--verify", "--quiet",
                        revision + "^{commit}"},
                       output) != 0)
            return failed("no such revision", badRequest);
        std::string commit = output.substr(0, output.find('\n'));
        relative_ = absolute.lexically_relative(top_);

        const char *temporary = std::getenv("TMPDIR");
        // mkdtemp writes the chosen name over the X characters in this string, so it must be a
        // modifiable buffer and holds the real path afterwards.
        std::string pattern =
            std::string(temporary && *temporary ? temporary : "/tmp") + "/vekc-release-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return failed(std::strerror(errno), releaseInError);
        // Set as soon as the directory exists, so the destructor also removes it when a later step
        // fails. The archive lies beside the tree, not in it.
        directory_ = pattern;
        tree_ = directory_ / "tree";
        fs::create_directory(tree_, error);
        std::string archive = (directory_ / "tree.tar").string();
        output.clear();
        if (runProgram(
                {"git", "-C", top_.string(), "archive", "--format=tar", "-o", archive, commit},
                output) != 0)
            return failed(firstLine(output), releaseInError);
        output.clear();
        if (runProgram({"tar", "-x", "-f", archive, "-C", tree_.string()}, output) != 0)
            return failed(firstLine(output), releaseInError);
        if (!fs::is_regular_file(tree_ / relative_, error))
            return failed(relative_.string() + " does not exist there", releaseInError);
        return 0;
    }

    // Meaningful only after take has returned 0.
    std::string path() const { return (tree_ / relative_).string(); }

    // A directory of the work tree is taken from the revision when the
    // revision has it.
    std::string directory(const std::string &directory) const {
        std::error_code error;
        fs::path absolute = fs::weakly_canonical(fs::absolute(directory, error), error);
        if (error) return directory;
        // With the work tree at /w, "/w/inc" becomes "inc" and is looked up in the unpacked tree,
        // while "/usr/inc" becomes "../usr/inc" and is returned as given.
        fs::path inside = absolute.lexically_relative(top_);
        if (inside.empty() || *inside.begin() == "..") return directory;
        fs::path taken = tree_ / inside;
        return fs::is_directory(taken, error) ? taken.lexically_normal().string() : directory;
    }

    // Files of the revision are named "REV:path" in the reports.
    std::string nameOf(const std::string &file) const {
        // The slash at the end keeps a sibling such as "tree2" from matching. For revision v1,
        // "a/../b.idl" below the tree is named "v1:b.idl".
        std::string prefix = tree_.string() + "/";
        if (file.compare(0, prefix.size(), prefix) != 0) return file;
        return revision_ + ":" + fs::path(file.substr(prefix.size())).lexically_normal().string();
    }

private:
    std::string revision_;
    fs::path top_, relative_, directory_, tree_;
};

// A file that cannot be opened gives an empty string.
std::string fileText(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

int checkCompatibility(const CompatibilityRequest &request) {
    // Declared before the namer that refers to it and kept until the function returns, since the
    // unpacked files are read again after both compilations.
    GitRelease git;
    std::string oldPath = request.baseline.value_or("");
    std::vector<std::string> oldDirectories = request.preprocess.includeDirectories;
    FileNamer sameName = [](const std::string &file) { return file; };
    FileNamer oldName = sameName;
    if (request.gitRevision) {
        if (int status = git.take(request.input, *request.gitRevision); status != 0) return status;
        oldPath = git.path();
        // The base definitions are the compiler's, whatever the revision.
        std::string baseDirectory = request.preprocess.preludeFiles.empty()
                                        ? ""
                                        : directoryOf(request.preprocess.preludeFiles.front());
        for (std::string &directory : oldDirectories)
            if (directory != baseDirectory) directory = git.directory(directory);
        oldName = [&git](const std::string &file) { return git.nameOf(file); };
    }
    std::optional<CompiledRelease> before =
        compileRelease(oldPath, request, oldDirectories, oldName);
    std::optional<CompiledRelease> after =
        compileRelease(request.input, request, request.preprocess.includeDirectories, sameName);
    // Tested only after both runs, so errors in the old release do not hide those in the new one.
    if (!before || !after) return releaseInError;
    // The notes show the old release's lines; files of a revision are kept
    // under the names the reports give them.
    if (request.gitRevision) {
        for (const std::string &file : before->filesRead)
            if (std::string name = git.nameOf(file); name != file) keepSource(name, fileText(file));
    }
    compareReleases(before->facts, after->facts);
    // Both runs ended with an error count of zero, so errors counted now come from the comparison;
    // warnings alone leave the releases compatible.
    return errorCount() == 0 ? compatible : incompatible;
}

}  // namespace vekc::compat
