/*
 * Maps emitter kinds to shared libraries along an ordered list of directories, and loads them into
 * the process. Listing and loading take the same search path, and in both the first directory that
 * has a kind wins. The file name of a kind is worked out in both directions, once from name to
 * kind and once from kind to name, so a special name has to be changed in both places.
 */
#include "compiler/command/emitter_loading.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "compiler/command/command_support.h"

#ifndef VEKC_EMITTERDIR_FROM_BINDIR
#define VEKC_EMITTERDIR_FROM_BINDIR "../lib/vekc"
#endif

namespace vekc::command {
namespace {

// The kind of a library file name, or "" for a file that is no emitter
// (the services library the emitters are loaded into is none).
std::string kindOfLibrary(const std::string &name) {
    // "lib" and ".so" take six characters, so a longer name leaves at least one for the kind:
    // "libxh.so" has eight and gives "xh".
    if (name.size() <= 6 || name.rfind("lib", 0) != 0 ||
        name.compare(name.size() - 3, 3, ".so") != 0)
        return "";
    std::string kind = name.substr(3, name.size() - 6);
    if (kind == "vekc") return "";
    return kind == "derovod" ? "xih" : kind;
}

bool isFile(const std::string &path) {
    // stat follows symbolic links, so a link to a library counts as a file.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Every kind on the path and the library of its first directory, by kind.
std::map<std::string, std::string> emittersOnPath(const std::vector<std::string> &searchPath) {
    std::map<std::string, std::string> found;
    for (const std::string &directory : searchPath) {
        DIR *listing = opendir(directory.c_str());
        // A directory that cannot be opened is skipped without a report, so the path may name
        // missing ones.
        if (!listing) continue;
        while (const dirent *item = readdir(listing)) {
            std::string kind = kindOfLibrary(item->d_name);
            std::string path = directory + "/" + item->d_name;
            // A directory named like a library does not claim the kind; a later entry can still
            // supply it.
            if (!kind.empty() && !found.count(kind) && isFile(path)) found.emplace(kind, path);
        }
        closedir(listing);
    }
    return found;
}

std::string joined(const std::vector<std::string> &items, const char *separator) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : separator) + item;
    return text;
}

}  // namespace

std::vector<std::string> emitterSearchPath(const CommandOptions &options) {
    std::vector<std::string> path = options.emitterPath;
    if (const char *fromEnvironment = std::getenv("VEKC_EMITTER_PATH")) {
        for (std::string &directory : splitList(fromEnvironment, ':')) path.push_back(directory);
    }
    const char *directory = std::getenv("VEKC_EMITTER_DIR");
    // One directory is added here in either case, so the path is never empty.
    path.push_back(directory && *directory ? directory
                                           : fromExecutableDirectory(VEKC_EMITTERDIR_FROM_BINDIR));
    return path;
}

std::string emitterLibrary(const std::string &kind) {
    return "lib" + (kind == "xih" ? std::string("derovod") : kind) + ".so";
}

int listEmitters(const std::vector<std::string> &searchPath) {
    for (const auto &[kind, path] : emittersOnPath(searchPath))
        std::printf("%s %s\n", kind.c_str(), path.c_str());
    return 0;
}

int loadEmitters(const std::vector<std::string> &kinds, const std::vector<std::string> &searchPath,
                 std::vector<Emitter> &emitters) {
    // Emitters are appended in the order of `kinds`; after a failure those loaded before it remain
    // in `emitters`.
    for (const std::string &kind : kinds) {
        std::string path;
        for (const std::string &directory : searchPath) {
            std::string candidate = directory + "/" + emitterLibrary(kind);
            if (isFile(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            std::vector<std::string> available;
            for (const auto &[name, library] : emittersOnPath(searchPath))
                available.push_back(name);
            return usageError(vekc::diag::unknown_emitter,
                              {kind, joined(searchPath, ":"),
                               available.empty() ? "(none)" : joined(available, ", ")});
        }
        // RTLD_NOW makes an unresolved symbol fail here, with a report, instead of in the middle
        // of a run. RTLD_LOCAL keeps the libraries' symbols apart, as each one exports its own
        // "emit".
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *reason = dlerror();
            printCommandError(vekc::diag::cannot_load_emitter,
                              {path, reason ? reason : "unknown error"});
            return 1;
        }
        dlerror();
        void *symbol = dlsym(library, "emit");
        if (!symbol) {
            printCommandError(
                vekc::diag::emitter_without_emit,
                {path,
                 "it exports no function \"emit\" with C linkage (vekc_emitter.h declares it)"});
            dlclose(library);
            return 1;
        }
        // The handle is dropped without dlclose, which would leave the function pointer dangling.
        emitters.push_back({kind, reinterpret_cast<vekc::EmitFunction>(symbol)});
    }
    return 0;
}

}  // namespace vekc::command
