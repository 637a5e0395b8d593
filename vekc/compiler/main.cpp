// The vekc command: reads IDL files and runs the emitters on each.
//
//   vekc [options] file.idl ...
//
// Each input is its own compilation: preprocess, parse, build the records,
// then call every emitter for each top-level class and module of the file.
// Outputs are committed only when the compilation had no error. The parts
// of the command are in command/: the options (option_table.cpp,
// command_options.cpp), loading emitters, dependency files and the run.
#include <new>

#include "compiler/command/command_run.h"
#include "compiler/services/session.h"

int main(int argc, char **argv) {
    int status = 1;
    try {
        status = vekc::command::runCommand(argc, argv);
    } catch (const std::bad_alloc &) {
        vekc::reportOutOfMemory();
    }
    // A SARIF log is written whole at the end, whatever ended the run.
    try {
        vekc::finishDiagnostics();
    } catch (const std::bad_alloc &) {
        vekc::reportOutOfMemory(true);
        status = 1;
    }
    vekc::keepCompilationUntilExit();
    return status;
}
