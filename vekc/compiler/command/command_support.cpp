#include "compiler/command/command_support.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace vekc::command {

void printCommandError(vekc::diag::Number number, const std::vector<std::string> &inserts) {
    vekc::report(vekc::Severity::error, "", 0, 0, number, inserts);
}

int usageError(vekc::diag::Number number, const std::vector<std::string> &inserts) {
    printCommandError(number, inserts);
    if (vekc::diagnosticOptions().format == vekc::DiagnosticFormat::text)
        std::fputs("Try 'vekc --help' for more information.\n", stderr);
    return 2;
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

namespace {

std::string directoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string readExecutableDirectory() {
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

}  // namespace

// Read once: the kernel forms the link's text from the whole path at each call.
const std::string &executableDirectory() {
    static const std::string directory = readExecutableDirectory();
    return directory;
}

// The directory is the kernel's canonical path (or "."), so only the parts of
// `relative` are folded in: "." and empty parts dropped, each ".." taking
// away the part before it (at the root, nothing).
std::string fromExecutableDirectory(const std::string &relative) {
    std::string path = executableDirectory();
    for (const std::string &part : splitList(relative, '/')) {
        if (part == ".") continue;
        if (part == "..") {
            std::size_t slash = path.rfind('/');
            std::string_view last = std::string_view(path).substr(slash + 1);
            if (path == ".")
                path = "..";
            else if (last == "..")
                path += "/..";
            else if (path != "/")
                path = directoryOf(path);
        } else {
            path = path == "." ? part : path == "/" ? "/" + part : path + "/" + part;
        }
    }
    return path;
}

}  // namespace vekc::command
