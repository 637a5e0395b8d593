#pragma once

namespace vekc::command {

// Runs the vekc command; returns its exit status.
int runCommand(int argc, char **argv);

}  // namespace vekc::command
