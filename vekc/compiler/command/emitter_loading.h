// Finding the emitter libraries on the emitter search path and loading them.
#pragma once

#include <string>
#include <vector>

#include "compiler/command/command_options.h"
#include "compiler/services/session.h"

namespace vekc::command {

struct Emitter {
    std::string kind;
    vekc::EmitFunction emit = nullptr;
};

// Where emitters are looked for, in order: the --emitter-path directories,
// those of VEKC_EMITTER_PATH, then VEKC_EMITTER_DIR when it is set (not
// empty), else the emitter directory beside vekc.
std::vector<std::string> emitterSearchPath(const CommandOptions &options);

// The library of an emitter kind: "xih" is libderovod.so, any other K is
// libK.so.
std::string emitterLibrary(const std::string &kind);

// Prints each kind on the path with the library that -s would load, the
// first found; returns the exit status.
int listEmitters(const std::vector<std::string> &searchPath);

// Loads each emitter from the first directory of the path that has it.
// Returns 0, 1 (a library that does not load or has no emit) or 2 (an
// emitter that does not exist).
int loadEmitters(const std::vector<std::string> &kinds, const std::vector<std::string> &searchPath,
                 std::vector<Emitter> &emitters);

}  // namespace vekc::command
