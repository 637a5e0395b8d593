// The Makefile dependency file of -M.
#pragma once

#include <string>
#include <vector>

namespace vekc::command {

// What one input's compilation wrote and read.
struct Dependencies {
    std::vector<std::string> targets;
    std::vector<std::string> prerequisites;
};

// Writes "<output>: <files read>" per output, or one rule for the -MT
// targets naming every file read, then an empty rule per file read, to
// `path` ("-": standard output). False after a reported error.
bool writeDependencyFile(const std::string &path, const std::vector<std::string> &namedTargets,
                         const std::vector<Dependencies> &all);

}  // namespace vekc::command
