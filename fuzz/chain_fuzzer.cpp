// Fuzzes the whole chain: the front end, then the xih emitter for every
// class and module of the main file, into a scratch output directory, and
// the commit of the outputs. Promises checked: a failed compilation leaves
// no file, a clean one no temporary file; the same input twice gives
// identical bytes; the emitter releases everything it allocated, also when
// a fatal error ends its pass.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "compiler/services/builder.h"
#include "fuzz_input.h"
#include "compiler/frontend/parser.h"
#include "compiler/services/session.h"
#include "compiler/frontend/tree_builder.h"

extern "C" FILE *emit(const char *file, Entry *entry, Stab *table);

namespace {

using namespace vekc;

struct ChainResult {
    bool clean = false;
    std::map<std::string, std::string> outputs;
};

ChainResult compileChain(const fuzz::FuzzFiles &files, const fuzz::fs::path &inputs,
                         const fuzz::fs::path &outputs) {
    fuzz::emptyDirectory(outputs);
    resetCompilation();
    setDiagnosticStream(fuzz::quietDiagnostics());
    setOutputDirectory(outputs.string());
    bool oidl = false;
    for (const std::string &name : files.modifiers) {
        setGlobalModifier(name);
        oidl |= name == "csc";
    }
    setSourceFile(files.mainFile);
    setClassPrefix("");
    std::size_t allocationsAtStart = liveAllocations();
    ChainResult result;
    try {
        front::BuildResult built;
        {
            front::Preprocessor source(files.mainFile, fuzz::preprocessOptions(inputs));
            front::syntax::TranslationUnit unit = front::parse(source);
            if (errorCount() == 0) built = front::buildTree(unit, {oidl});
        }
        if (errorCount() == 0) {
            setEmitFunction(emit);
            for (Entry *entry : built.mainEntries) emitEntry(files.mainFile.c_str(), entry);
        }
        result.clean = errorCount() == 0;
        result.clean = commitOutputs() && result.clean;
    } catch (const RunAborted &) {
        discardOutputs();
    }
    VEKC_FUZZ_EXPECT(liveAllocations() == allocationsAtStart,
                     "the emitter releases what it allocates");
    result.outputs = fuzz::filesBelow(outputs);
    for (const auto &[name, bytes] : result.outputs) {
        VEKC_FUZZ_EXPECT(result.clean, "a failed compilation leaves no file");
        VEKC_FUZZ_EXPECT(name.find(".tmp") == std::string::npos,
                         "a clean compilation leaves no temporary file");
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::fs::path inputs = fuzz::scratchDirectory() / "in";
    static const fuzz::fs::path outputs = fuzz::scratchDirectory() / "out";
    fuzz::fs::create_directories(inputs);
    fuzz::fs::create_directories(outputs);
    fuzz::FuzzFiles files = fuzz::layOut(data, size, inputs);
    ChainResult first = compileChain(files, inputs, outputs);
    ChainResult second = compileChain(files, inputs, outputs);
    VEKC_FUZZ_EXPECT(first.clean == second.clean && first.outputs == second.outputs,
                     "the same input twice gives identical bytes");
    resetCompilation();
    fuzz::emptyDirectory(outputs);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return vekc::fuzz::mutateIdl(data, size, maxSize, seed, vekc::fuzz::Focus::declarations);
}
