// Fuzzes the front end: preprocess (with includes among the input's files),
// parse and build the records. Promises checked: the same input gives the
// same diagnostics twice, and nothing the compiler allocates for the
// emitter is left behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/services/builder.h"
#include "fuzz_input.h"
#include "compiler/frontend/parser.h"
#include "compiler/services/session.h"
#include "compiler/frontend/tree_builder.h"

namespace {

using namespace vekc;

// Runs one compilation from a reset state and returns its diagnostics as "FILE:LINE:COLUMN: TEXT"
// strings, copies that outlive the next run's reset and so can be compared with it.
std::vector<std::string> compileFrontEnd(const fuzz::FuzzFiles &files,
                                         const fuzz::fs::path &directory) {
    resetCompilation();
    setDiagnosticStream(fuzz::quietDiagnostics());
    bool oidl = false;
    for (const std::string &name : files.modifiers) {
        setGlobalModifier(name);
        // The name csc counts twice, as a global modifier and as the tree builder's option; the |=
        // keeps it on whatever names follow.
        oidl |= name == "csc";
    }
    setSourceFile(files.mainFile);
    try {
        front::Preprocessor source(files.mainFile, fuzz::preprocessOptions(directory));
        front::syntax::TranslationUnit unit = front::parse(source);
        if (errorCount() == 0) front::buildTree(unit, {oidl});
    } catch (const RunAborted &) {}
    // A run ended by RunAborted arrives here too, so what it reported before stopping is also
    // compared.
    std::vector<std::string> printed;
    for (const Diagnostic &diagnostic : diagnostics())
        printed.push_back(diagnostic.file + ":" + std::to_string(diagnostic.line) + ":" +
                          std::to_string(diagnostic.column) + ": " + diagnostic.text);
    return printed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::fs::path &directory = fuzz::scratchDirectory();
    // Laid out once for both runs: the diagnostics contain file paths, so these must be the same
    // each time.
    fuzz::FuzzFiles files = fuzz::layOut(data, size, directory);
    std::size_t allocationsAtStart = liveAllocations();
    std::vector<std::string> first = compileFrontEnd(files, directory);
    VEKC_FUZZ_EXPECT(liveAllocations() == allocationsAtStart,
                     "the front end releases what it allocates");
    std::vector<std::string> second = compileFrontEnd(files, directory);
    VEKC_FUZZ_EXPECT(first == second, "the same input gives the same diagnostics");
    // The next input reads its allocation baseline before compileFrontEnd resets anything, so this
    // input's state is dropped here.
    resetCompilation();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return vekc::fuzz::mutateIdl(data, size, maxSize, seed, vekc::fuzz::Focus::declarations);
}
