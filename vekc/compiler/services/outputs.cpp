// Output files of a run: each header is written through a stream that
// compares it with the file it replaces and makes a temporary file beside
// it only at the first byte that differs (comparing_stream.h). When the run
// ends without errors, the outputs of the input are committed together:
// every temporary file is completed first, then each is renamed into place
// with the old file kept until the last rename succeeds, so a failure puts
// every old header back. An unchanged header is not touched, which keeps
// its modification time (and build tools calm). Only a regular file is read
// or replaced: a symbolic link is followed to one (in a shared directory
// only when it can be trusted), and anything else at a header's path ends
// the run with the thing left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "compiler/services/comparing_stream.h"
#include "compiler/services/records_internal.h"

namespace vekc {
namespace {

struct PendingOutput {
    std::string finalPath;   // "-" for standard output
    std::string key;         // what a second open of the same header matches
    std::string targetPath;  // the file replaced: finalPath or where its symbolic link leads
    std::unique_ptr<internal::ComparingStream> header;
};

struct OutputState {
    std::string directory = ".";
    std::vector<PendingOutput> pending;
    // A process that ends without committing leaves no temporary file
    // behind: each header's stream removes its own.
};

OutputState &outputs() {
    static OutputState state;
    return state;
}

constexpr std::size_t copyBlock = 256 * 1024;

int errorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Opens a regular file for reading: -1 for a FIFO (which could hang the
// run), a device (which may never end), a directory or a symbolic link.
int openRegularFile(const std::string &path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
ssize_t readBlock(int descriptor, char *block, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t count = read(descriptor, block + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

int writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        ssize_t count = write(descriptor, text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

// Copies the whole file at `fromPath` to the descriptor, a block at a time.
int copyFile(const std::string &fromPath, int to, FILE *toStream = nullptr) {
    int from = openRegularFile(fromPath);
    if (from < 0) return errorOr(EIO);
    std::vector<char> block(copyBlock);
    int error = 0;
    while (error == 0) {
        ssize_t count = readBlock(from, block.data(), block.size());
        if (count < 0) error = errorOr(EIO);
        if (count <= 0) break;
        if (toStream != nullptr) {
            if (std::fwrite(block.data(), 1, static_cast<std::size_t>(count), toStream) !=
                static_cast<std::size_t>(count))
                error = errorOr(EIO);
        } else {
            error = writeAll(to, std::string_view(block.data(), static_cast<std::size_t>(count)));
        }
    }
    close(from);
    return error;
}

int copyToStandardOutput(const std::string &freshPath) {
    int error = copyFile(freshPath, -1, stdout);
    if (error == 0 && std::fflush(stdout) != 0) error = errorOr(EIO);
    return error;
}

std::string directoryOf(const std::string &path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The protected-symlink rule of the kernel: in a sticky directory that
// everyone may write to (such as /tmp), a link is followed only when it
// belongs to the user running vekc or to the directory's owner, so another
// user cannot aim a header at a file of the user running vekc. Returns the
// first link of the chain that must not be followed, or "".
std::string untrustedLink(const std::string &path) {
    std::string link = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat linkStatus, directoryStatus;
        if (lstat(link.c_str(), &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode)) return "";
        std::string directory = directoryOf(link);
        if (stat(directory.c_str(), &directoryStatus) == 0 &&
            (directoryStatus.st_mode & S_ISVTX) != 0 && (directoryStatus.st_mode & S_IWOTH) != 0 &&
            linkStatus.st_uid != geteuid() && linkStatus.st_uid != directoryStatus.st_uid)
            return link;
        std::vector<char> target(
            static_cast<std::size_t>(std::max<off_t>(linkStatus.st_size, 255)) + 1);
        ssize_t length = readlink(link.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return "";
        std::string next(target.data(), static_cast<std::size_t>(length));
        link = next[0] == '/' ? next : directory + "/" + next;
    }
    return "";
}

// Where a symbolic link finally leads, or "" when it leads nowhere.
std::string resolvedLink(const std::string &path) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string text = resolved;
    std::free(resolved);
    return text;
}

[[noreturn]] void refuseOutput(diag::Number number, const std::vector<std::string> &inserts) {
    report(Severity::fatal, vektfilePath, 0, 0, number, inserts);
    vektcleanFilesFatal(-1);
}

// The file a header replaces: its final path, or the regular file that a
// symbolic link there leads to (the link stays). Anything else at the path
// ends the run and is left as it is.
std::string headerTarget(const std::string &finalPath) {
    struct stat status;
    // Absent: made new. Other faults show when the temporary file is made.
    if (lstat(finalPath.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return finalPath;
    if (S_ISDIR(status.st_mode)) refuseOutput(diag::output_is_directory, {finalPath});
    if (!S_ISLNK(status.st_mode)) refuseOutput(diag::output_not_regular_file, {finalPath});
    if (std::string link = untrustedLink(finalPath); !link.empty())
        refuseOutput(diag::output_link_untrusted, {finalPath, link, directoryOf(link)});
    std::string resolved = resolvedLink(finalPath);
    struct stat targetStatus;
    if (!resolved.empty() && stat(resolved.c_str(), &targetStatus) == 0 &&
        S_ISREG(targetStatus.st_mode))
        return resolved;
    if (resolved.empty()) {
        std::vector<char> link(4096);
        ssize_t length = readlink(finalPath.c_str(), link.data(), link.size());
        resolved.assign(link.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    refuseOutput(diag::output_link_not_regular_file, {finalPath, resolved});
}

[[noreturn]] void failToOpen(const std::string &path, int error) {
    report(Severity::fatal, vektfilePath, 0, 0, diag::cannot_open_output,
           {path, std::strerror(error)});
    vektcleanFilesFatal(-1);
}

Note outputsUnchanged() { return {{vektfilePath, 0, 0}, diag::note_outputs_unchanged, {}}; }

// A copy of the file a header replaces, kept until the commit ends: a
// second name for it (a hard link) where the file system has them.
std::string keepOldFile(const std::string &target, int &error) {
    // Nothing to keep for a new header; something that is no longer a
    // regular file is not replaced, and the rename says why.
    error = 0;
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "";
    std::string backup = target + ".tmpXXXXXX";
    error = linkTemporaryFile(target, backup);
    if (error == 0) return backup;
    backup = target + ".tmpXXXXXX";
    int descriptor = makeTemporaryFile(backup);
    if (descriptor < 0) {
        error = errorOr(EIO);
        return "";
    }
    error = copyFile(target, descriptor);
    if (close(descriptor) != 0 && error == 0) error = errorOr(EIO);
    if (error != 0) removeTemporaryFile(backup);
    return error == 0 ? backup : "";
}

struct Replaced {
    std::string target;
    std::string oldFile;  // "" when the header is new
};

// Puts the old files back in reverse order; false when one could not be.
bool restore(std::vector<Replaced> &replaced) {
    bool restored = true;
    for (auto step = replaced.rbegin(); step != replaced.rend(); ++step) {
        bool back = step->oldFile.empty()
                        ? unlink(step->target.c_str()) == 0
                        : std::rename(step->oldFile.c_str(), step->target.c_str()) == 0;
        int error = errno;
        // The old file is the only copy of the old header: it stays where it is.
        if (!step->oldFile.empty()) forgetTemporaryFile(step->oldFile);
        if (back) continue;
        restored = false;
        report(Severity::error, vektfilePath, 0, 0, diag::output_not_restored,
               {step->target, std::strerror(error),
                step->oldFile.empty() ? "(none: it was new)" : step->oldFile});
    }
    return restored;
}

// Renames every completed temporary file into place, or, when one rename
// fails, none. The signals wait until the commit has ended, so a run that is
// stopped leaves the old headers or the new ones, never a mixture.
bool replaceAll(std::vector<PendingOutput> &pending) {
    SignalsHeld held;
    // Room for every step, and each step's record, are made before its
    // rename: once a header is in place, recording it allocates nothing.
    std::vector<Replaced> replaced;
    replaced.reserve(pending.size());
    // The last header replaced needs no copy of its old file: no rename
    // after its own can fail, and a failed rename leaves the old file.
    auto last = std::find_if(pending.rbegin(), pending.rend(), [](const PendingOutput &output) {
        return !output.header->unchanged();
    });
    for (PendingOutput &output : pending) {
        if (output.header->unchanged()) continue;
        Replaced step{output.targetPath, {}};
        int error = 0;
        std::string oldFile =
            &output == &*last ? std::string() : keepOldFile(output.targetPath, error);
        if (error == 0 &&
            std::rename(output.header->temporaryPath().c_str(), output.targetPath.c_str()) != 0)
            error = errorOr(EIO);
        if (error != 0) {
            if (!oldFile.empty()) removeTemporaryFile(oldFile);
            bool restored = restore(replaced);
            std::vector<Note> notes;
            if (restored) notes.push_back(outputsUnchanged());
            report(Severity::error, vektfilePath, 0, 0, diag::cannot_write_output,
                   {output.finalPath, std::strerror(error)}, std::move(notes));
            return false;
        }
        output.header->keepTemporary();
        step.oldFile = std::move(oldFile);
        replaced.push_back(std::move(step));
    }
    for (Replaced &step : replaced)
        if (!step.oldFile.empty()) removeTemporaryFile(step.oldFile);
    return true;
}

// Writes into an existing file that is no regular file (a device, a FIFO),
// or through a dangling symbolic link, which makes its target.
int writeThrough(const std::string &path, std::string_view text, int flags) {
    int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (descriptor < 0) return errno;
    int error = writeAll(descriptor, text);
    if (close(descriptor) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

void setOutputDirectory(const std::string &directory) {
    std::string cleaned = directory.empty() ? std::string(".") : directory;
    while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
    outputs().directory = cleaned;
}

bool commitOutputs() {
    OutputState &state = outputs();
    if (errorCount() != 0) {
        discardOutputs();
        return true;
    }
    // Nothing is replaced until every header is complete.
    std::vector<std::pair<std::string, int>> failures;
    for (PendingOutput &output : state.pending) {
        if (int error = output.header->finish(); error != 0)
            failures.emplace_back(output.finalPath, error);
    }
    bool written = failures.empty();
    for (std::size_t i = 0; i < failures.size(); ++i) {
        std::vector<Note> notes;
        if (i + 1 == failures.size()) notes.push_back(outputsUnchanged());
        report(Severity::error, vektfilePath, 0, 0, diag::cannot_write_output,
               {failures[i].first, std::strerror(failures[i].second)}, std::move(notes));
    }
    if (written && !state.pending.empty() && state.pending.front().finalPath == "-") {
        for (PendingOutput &output : state.pending) {
            if (int error = copyToStandardOutput(output.header->temporaryPath()); error != 0) {
                report(Severity::error, vektfilePath, 0, 0, diag::cannot_write_output,
                       {"-", std::strerror(error)});
                written = false;
                break;
            }
        }
    } else if (written) {
        written = replaceAll(state.pending);
    }
    state.pending.clear();
    return written;
}

void discardOutputs() { outputs().pending.clear(); }

std::vector<std::string> outputPaths() {
    std::vector<std::string> paths;
    for (const PendingOutput &output : outputs().pending) paths.push_back(output.finalPath);
    return paths;
}

int replaceFileContents(const std::string &path, std::string_view text) {
    std::string target = path;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (!untrustedLink(path).empty()) return EACCES;
        target = resolvedLink(path);
        if (target.empty())
            return errno == ENOENT ? writeThrough(path, text, O_CREAT | O_TRUNC) : errno;
    }
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return S_ISDIR(status.st_mode) ? EISDIR : writeThrough(target, text, 0);

    std::string temporary = target + ".tmpXXXXXX";
    int descriptor = makeTemporaryFile(temporary);
    if (descriptor < 0) return errno;
    int error = writeAll(descriptor, text);
    if (close(descriptor) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error == 0) {
        forgetTemporaryFile(temporary);
    } else {
        removeTemporaryFile(temporary);
    }
    return error;
}

bool isSameFile(const std::string &first, const std::string &second) {
    struct stat firstStatus, secondStatus;
    return !first.empty() && !second.empty() && stat(first.c_str(), &firstStatus) == 0 &&
           stat(second.c_str(), &secondStatus) == 0 && firstStatus.st_dev == secondStatus.st_dev &&
           firstStatus.st_ino == secondStatus.st_ino;
}

}  // namespace vekc

using namespace vekc;

extern "C" {

FILE *vektopenEmitFile(const char *file, const char *kind) {
    OutputState &state = outputs();
    std::string name = std::string(internal::fileStem(file != nullptr ? file : "")) + "." +
                       (kind != nullptr ? kind : "");
    bool toStandardOutput = state.directory == "-";
    std::string finalPath = toStandardOutput         ? std::string("-")
                            : state.directory == "/" ? "/" + name
                                                     : state.directory + "/" + name;
    std::string key = toStandardOutput ? "-/" + name : finalPath;
    for (PendingOutput &output : state.pending)
        if (output.key == key) return output.header->stream();

    if (!toStandardOutput && isSameFile(finalPath, vektfilePath)) {
        // The header would replace the definition it is made from.
        refuseOutput(diag::output_is_input, {finalPath});
    }

    std::string target = toStandardOutput ? std::string("-") : headerTarget(finalPath);
    std::string pattern;
    int previous = -1;
    if (toStandardOutput) {
        const char *temporaryDirectory = std::getenv("TMPDIR");
        pattern =
            std::string(temporaryDirectory != nullptr && *temporaryDirectory ? temporaryDirectory
                                                                             : "/tmp") +
            "/vekc-" + name + ".XXXXXX";
    } else {
        pattern = target + ".tmpXXXXXX";
        previous = openRegularFile(target);
    }
    int error = 0;
    std::unique_ptr<internal::ComparingStream> header =
        internal::ComparingStream::open(previous, pattern, error);
    if (header == nullptr) failToOpen(toStandardOutput ? pattern : finalPath, error);
    FILE *stream = header->stream();
    state.pending.push_back(PendingOutput{finalPath, key, target, std::move(header)});
    return stream;
}

}  // extern "C"
