// Output files of a run: each header is written to a temporary file beside
// its final path and renamed into place only when the run ends without
// errors, so no run leaves a partial header behind. An unchanged header is
// not rewritten, which keeps its modification time (and build tools calm).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "records_internal.h"

namespace vekc {
namespace {

struct PendingOutput {
    std::string finalPath;  // "-" for standard output
    std::string key;        // what a second open of the same header matches
    std::string temporaryPath;
    FILE *stream = nullptr;
};

struct OutputState {
    std::string directory = ".";
    std::vector<PendingOutput> pending;
    EmitFunction emit = nullptr;

    // A process that ends without committing leaves no temporary file behind.
    ~OutputState() {
        for (PendingOutput &output : pending) {
            if (output.stream != nullptr) std::fclose(output.stream);
            std::remove(output.temporaryPath.c_str());
        }
    }
};

OutputState &outputs() {
    static OutputState state;
    return state;
}

bool readWhole(const std::string &path, std::string &contents) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool isSameFile(const std::string &first, const char *second) {
    struct stat firstStatus, secondStatus;
    return second != nullptr && second[0] != '\0' && stat(first.c_str(), &firstStatus) == 0 &&
           stat(second, &secondStatus) == 0 && firstStatus.st_dev == secondStatus.st_dev &&
           firstStatus.st_ino == secondStatus.st_ino;
}

[[noreturn]] void failToOpen(const std::string &path, int error) {
    report(Severity::fatal, vektfilePath, 0, 0, 232, {path, std::strerror(error)});
    vektcleanFilesFatal(-1);
}

// Closes the stream; false when something written to it was lost.
bool closeStream(PendingOutput &output) {
    if (output.stream == nullptr) return true;
    bool written = std::fflush(output.stream) == 0 && !std::ferror(output.stream);
    written = std::fclose(output.stream) == 0 && written;
    output.stream = nullptr;
    return written;
}

bool commitOne(PendingOutput &output) {
    int error = 0;
    if (!closeStream(output)) {
        error = errno != 0 ? errno : EIO;
    } else if (output.finalPath == "-") {
        std::string contents;
        if (!readWhole(output.temporaryPath, contents) ||
            std::fwrite(contents.data(), 1, contents.size(), stdout) != contents.size() || std::fflush(stdout) != 0)
            error = errno != 0 ? errno : EIO;
        std::remove(output.temporaryPath.c_str());
    } else {
        std::string fresh, previous;
        if (readWhole(output.temporaryPath, fresh) && readWhole(output.finalPath, previous) && fresh == previous) {
            std::remove(output.temporaryPath.c_str());
        } else if (std::rename(output.temporaryPath.c_str(), output.finalPath.c_str()) != 0) {
            error = errno;
            std::remove(output.temporaryPath.c_str());
        }
    }
    if (error == 0) return true;
    report(Severity::error, vektfilePath, 0, 0, 234, {output.finalPath, std::strerror(error)});
    return false;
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
    for (PendingOutput &output : state.pending) {
        closeStream(output);
        std::remove(output.temporaryPath.c_str());
    }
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
        report(Severity::fatal, vektfilePath, 0, 0, 236, {finalPath});
        vektcleanFilesFatal(-1);
    }

    std::string pattern;
    if (toStandardOutput) {
        const char *temporaryDirectory = std::getenv("TMPDIR");
        pattern = std::string(temporaryDirectory != nullptr && *temporaryDirectory ? temporaryDirectory : "/tmp") +
                  "/vekc-" + name + ".XXXXXX";
    } else {
        pattern = finalPath + ".tmpXXXXXX";
    }
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) failToOpen(toStandardOutput ? pattern : finalPath, errno);
    // mkstemp makes the file private; the header gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    FILE *stream = fdopen(descriptor, "w");
    if (stream == nullptr) {
        int error = errno;
        close(descriptor);
        std::remove(pattern.c_str());
        failToOpen(finalPath, error);
    }
    state.pending.push_back(PendingOutput{finalPath, key, pattern, stream});
    return stream;
}

FILE *vektemitModule(const char *file, Entry *module, const char *) {
    FILE *result = nullptr;
    for (Entry *member : moduleMembers(module)) {
        if (outputs().emit == nullptr) {
            vektmriinternal(vektfilePath, 0, 235, member->name, nullptr);
            return nullptr;
        }
        result = emitEntry(file, member);
    }
    return result;
}

}  // extern "C"
