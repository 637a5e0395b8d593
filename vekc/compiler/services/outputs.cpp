// Output files of a run: each header is written to a temporary file beside
// its final path and renamed into place only when the run ends without
// errors, so no run leaves a partial header behind. An unchanged header is
// not rewritten, which keeps its modification time (and build tools calm).
// Only a regular file is read or replaced: a symbolic link is followed to
// one, and anything else at a header's path ends the run with the thing
// left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "records_internal.h"

namespace vekc {
namespace {

struct PendingOutput {
    std::string finalPath;   // "-" for standard output
    std::string key;         // what a second open of the same header matches
    std::string targetPath;  // the file replaced: finalPath or where its symbolic link leads
    std::string temporaryPath;
    FILE *stream = nullptr;
    // The stream's buffer: large, so a header of many megabytes is handed
    // to the system in few writes. It outlives the stream.
    std::unique_ptr<char[]> buffer;
};

constexpr std::size_t outputBufferSize = 256 * 1024;

// Closes the stream; false when something written to it was lost.
bool closeStream(PendingOutput &output) {
    if (output.stream == nullptr) return true;
    bool written = std::fflush(output.stream) == 0 && !std::ferror(output.stream);
    written = std::fclose(output.stream) == 0 && written;
    output.stream = nullptr;
    return written;
}

void discardOne(PendingOutput &output) {
    closeStream(output);
    removeTemporaryFile(output.temporaryPath);
}

struct OutputState {
    std::string directory = ".";
    std::vector<PendingOutput> pending;
    EmitFunction emit = nullptr;

    // A process that ends without committing leaves no temporary file behind.
    ~OutputState() {
        for (PendingOutput &output : pending) discardOne(output);
    }
};

OutputState &outputs() {
    static OutputState state;
    return state;
}

constexpr std::size_t comparisonBlock = 256 * 1024;

// Opens a regular file for reading: -1 for a FIFO (which could hang the
// run), a device (which may never end), a directory or a symbolic link.
int openRegularFile(const std::string &path, struct stat &status) {
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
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

// True when `path` is a regular file with the same bytes as the freshly
// written file: the sizes first, then both files a block at a time, so
// neither is held whole.
bool sameContents(const std::string &freshPath, const std::string &path) {
    struct stat status, freshStatus;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    int fresh = openRegularFile(freshPath, freshStatus);
    if (fresh < 0) return false;
    int previous = openRegularFile(path, status);
    bool same = previous >= 0 && status.st_size == freshStatus.st_size;
    if (same) {
        std::vector<char> freshBlock(comparisonBlock), previousBlock(comparisonBlock);
        for (off_t left = freshStatus.st_size; same && left > 0;) {
            std::size_t want = static_cast<std::size_t>(std::min<off_t>(left, comparisonBlock));
            same = readBlock(fresh, freshBlock.data(), want) == static_cast<ssize_t>(want) &&
                   readBlock(previous, previousBlock.data(), want) == static_cast<ssize_t>(want) &&
                   std::memcmp(freshBlock.data(), previousBlock.data(), want) == 0;
            left -= static_cast<off_t>(want);
        }
    }
    if (previous >= 0) close(previous);
    close(fresh);
    return same;
}

// Copies the freshly written file to standard output, a block at a time.
int copyToStandardOutput(const std::string &freshPath) {
    struct stat status;
    int fresh = openRegularFile(freshPath, status);
    if (fresh < 0) return errno != 0 ? errno : EIO;
    std::vector<char> block(comparisonBlock);
    int error = 0;
    while (error == 0) {
        ssize_t count = readBlock(fresh, block.data(), block.size());
        if (count < 0) error = errno != 0 ? errno : EIO;
        if (count <= 0) break;
        if (std::fwrite(block.data(), 1, static_cast<std::size_t>(count), stdout) != static_cast<std::size_t>(count))
            error = errno != 0 ? errno : EIO;
    }
    if (error == 0 && std::fflush(stdout) != 0) error = errno != 0 ? errno : EIO;
    close(fresh);
    return error;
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
    std::string resolved = resolvedLink(finalPath);
    struct stat targetStatus;
    if (!resolved.empty() && stat(resolved.c_str(), &targetStatus) == 0 && S_ISREG(targetStatus.st_mode))
        return resolved;
    if (resolved.empty()) {
        std::vector<char> link(4096);
        ssize_t length = readlink(finalPath.c_str(), link.data(), link.size());
        resolved.assign(link.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    refuseOutput(diag::output_link_not_regular_file, {finalPath, resolved});
}

[[noreturn]] void failToOpen(const std::string &path, int error) {
    report(Severity::fatal, vektfilePath, 0, 0, diag::cannot_open_output, {path, std::strerror(error)});
    vektcleanFilesFatal(-1);
}

bool commitOne(PendingOutput &output) {
    int error = 0;
    bool renamed = false;
    if (!closeStream(output)) {
        error = errno != 0 ? errno : EIO;
    } else if (output.finalPath == "-") {
        error = copyToStandardOutput(output.temporaryPath);
    } else if (!sameContents(output.temporaryPath, output.targetPath)) {
        renamed = std::rename(output.temporaryPath.c_str(), output.targetPath.c_str()) == 0;
        if (!renamed) error = errno;
    }
    if (renamed) {
        forgetTemporaryFile(output.temporaryPath);
    } else {
        removeTemporaryFile(output.temporaryPath);
    }
    if (error == 0) return true;
    report(Severity::error, vektfilePath, 0, 0, diag::cannot_write_output, {output.finalPath, std::strerror(error)});
    return false;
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
    bool allWritten = true;
    for (PendingOutput &output : state.pending) allWritten = commitOne(output) && allWritten;
    state.pending.clear();
    return allWritten;
}

void discardOutputs() {
    OutputState &state = outputs();
    for (PendingOutput &output : state.pending) discardOne(output);
    state.pending.clear();
}

std::vector<std::string> outputPaths() {
    std::vector<std::string> paths;
    for (const PendingOutput &output : outputs().pending) paths.push_back(output.finalPath);
    return paths;
}

void setEmitFunction(EmitFunction emit) { outputs().emit = emit; }

FILE *emitEntry(const char *file, Entry *entry) {
    if (outputs().emit == nullptr) return nullptr;
    if (entry->kind == kindClass) {
        const char *prefix = internal::extraOf(entry).functionPrefix;
        setClassPrefix(prefix != nullptr ? prefix : "");
    }
    return outputs().emit(file, entry, symbolTable());
}

int replaceFileContents(const std::string &path, std::string_view text) {
    std::string target = path;
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        target = resolvedLink(path);
        if (target.empty()) return errno == ENOENT ? writeThrough(path, text, O_CREAT | O_TRUNC) : errno;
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
    std::string name = std::string(internal::fileStem(file != nullptr ? file : "")) + "." + (kind != nullptr ? kind : "");
    bool toStandardOutput = state.directory == "-";
    std::string finalPath = toStandardOutput ? std::string("-")
                            : state.directory == "/" ? "/" + name
                                                     : state.directory + "/" + name;
    std::string key = toStandardOutput ? "-/" + name : finalPath;
    for (PendingOutput &output : state.pending)
        if (output.key == key) return output.stream;

    if (!toStandardOutput && isSameFile(finalPath, vektfilePath)) {
        // The header would replace the definition it is made from.
        refuseOutput(diag::output_is_input, {finalPath});
    }

    std::string target = toStandardOutput ? std::string("-") : headerTarget(finalPath);
    std::string pattern;
    if (toStandardOutput) {
        const char *temporaryDirectory = std::getenv("TMPDIR");
        pattern = std::string(temporaryDirectory != nullptr && *temporaryDirectory ? temporaryDirectory : "/tmp") +
                  "/vekc-" + name + ".XXXXXX";
    } else {
        pattern = target + ".tmpXXXXXX";
    }
    int descriptor = makeTemporaryFile(pattern);
    if (descriptor < 0) failToOpen(toStandardOutput ? pattern : finalPath, errno);
    // Read and write: what was written can be read back through the stream
    // (the emitter's own tests do).
    FILE *stream = fdopen(descriptor, "w+");
    if (stream == nullptr) {
        int error = errno;
        close(descriptor);
        removeTemporaryFile(pattern);
        failToOpen(finalPath, error);
    }
    std::unique_ptr<char[]> buffer(new char[outputBufferSize]);
    std::setvbuf(stream, buffer.get(), _IOFBF, outputBufferSize);
    state.pending.push_back(PendingOutput{finalPath, key, target, pattern, stream, std::move(buffer)});
    return stream;
}

FILE *vektemitModule(const char *file, Entry *module, const char *) {
    FILE *result = nullptr;
    for (Entry *member : moduleMembers(module)) {
        if (outputs().emit == nullptr) {
            vektmriinternal(vektfilePath, 0, diag::no_module_emitter, member->name, nullptr);
            return nullptr;
        }
        result = emitEntry(file, member);
    }
    return result;
}

}  // extern "C"
