// What the parts of the vekc command share: reporting its own errors, and
// the few path and list helpers.
#pragma once

#include <string>
#include <vector>

#include "compiler/services/session.h"

namespace vekc::command {

// Errors of the command itself go through the diagnostics engine too, so
// that every output format carries them.
void printCommandError(vekc::diag::Number number, const std::vector<std::string> &inserts);
// Prints a usage error with the hint to run --help; returns the usage exit
// status, 2.
int usageError(vekc::diag::Number number, const std::vector<std::string> &inserts);

// The non-empty items of a `separator`-separated list.
std::vector<std::string> splitList(const std::string &text, char separator);
// The directory of the running vekc, from which the emitters and the base
// definitions are found.
const std::string &executableDirectory();
// `relative` (such as "../lib/vekc") from vekc's directory, normalized.
std::string fromExecutableDirectory(const std::string &relative);

}  // namespace vekc::command
