// vekc-lsp: the language server of vekc's IDL, speaking the Language Server
// Protocol on standard input and output.
//
//   vekc-lsp [-I DIR] [-D NAME[=VALUE]] [-U NAME] [-m NAME[=VALUE]]
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lsp/check_options.h"
#include "lsp/message_stream.h"
#include "lsp/server.h"

#ifndef VEKC_VERSION
#define VEKC_VERSION "0.1.0"
#endif
#ifndef VEKC_IDLDIR_FROM_BINDIR
#define VEKC_IDLDIR_FROM_BINDIR "../share/vekc/idl"
#endif

namespace {

constexpr const char *helpText =
    "Usage: vekc-lsp [options]\n"
    "The language server of vekc's IDL: speaks the Language Server Protocol on\n"
    "standard input and output. Documents are checked as vekc checks a file.\n"
    "\n"
    "Options (a \".vekc-lsp\" file at the workspace root may give them too, one a line):\n"
    "  -I DIR            add DIR to the include path (searched in order)\n"
    "  -D NAME[=VALUE]   define a preprocessor macro\n"
    "  -U NAME           undefine a preprocessor macro\n"
    "  -m NAME[=VALUE]   set a global modifier (e.g. -m csc)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

std::string executableDirectory() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "." : self.parent_path().string();
}

}  // namespace

int main(int argc, char **argv) {
    vekc::lsp::CheckOptions options;
    options.baseDirectory =
        std::filesystem::path(executableDirectory() + "/" VEKC_IDLDIR_FROM_BINDIR)
            .lexically_normal()
            .string();
    std::string workingDirectory = std::filesystem::current_path().string();
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help") {
            std::fputs(helpText, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::fputs("vekc-lsp " VEKC_VERSION "\n", stdout);
            return 0;
        }
        // Clients start servers with "--stdio"; standard input and output
        // are all this server speaks.
        if (argument == "--stdio") continue;
        std::string next = i + 1 < argc ? argv[i + 1] : "";
        bool consumed = false;
        std::string error;
        if (!vekc::lsp::addCheckOption(options, argument, i + 1 < argc ? &next : nullptr, consumed,
                                       workingDirectory, error)) {
            std::fprintf(stderr, "vekc-lsp: %s\nTry 'vekc-lsp --help' for more information.\n",
                         error.c_str());
            return 2;
        }
        if (consumed) ++i;
    }

    // The protocol has standard output to itself: whatever else would be
    // printed there goes to standard error.
    int channel = dup(STDOUT_FILENO);
    if (channel < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("vekc-lsp");
        return 1;
    }
    // A client gone is seen as a failed write.
    signal(SIGPIPE, SIG_IGN);

    bool writing = true;
    vekc::lsp::Server server(options, [&](const nlohmann::json &message) {
        // Texts of the documents may hold bytes that are not UTF-8.
        if (writing)
            writing = vekc::lsp::writeMessage(
                channel, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
    vekc::lsp::MessageReader reader(STDIN_FILENO);
    while (!server.finished() && writing) {
        std::optional<std::string> body = reader.next();
        if (!body) {
            if (!reader.error().empty())
                std::fprintf(stderr, "vekc-lsp: %s\n", reader.error().c_str());
            break;
        }
        server.handle(*body);
        if (!server.finished() && !reader.messageWaiting()) server.checkChangedDocuments();
    }
    // The input ended without "exit": a client that died.
    return server.finished() ? server.exitStatus() : 1;
}
