#include "lsp/analysis.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <unordered_map>

#include "compiler/services/builder.h"
#include "compiler/frontend/parser.h"
#include "compiler/frontend/tree_builder.h"

namespace vekc::lsp {

namespace {

// A document may hold many errors while it is typed; past this many the
// front end stops, as the command stops at its error limit.
constexpr int errorLimit = 1000;

std::unique_ptr<TextDocument> readFile(const char *path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) return nullptr;
    std::ostringstream text;
    text << input.rdbuf();
    return std::make_unique<TextDocument>(text.str(), 0);
}

}  // namespace

Analysis analyse(const std::string &path, const std::string &text, const CheckOptions &options) {
    Analysis analysis;
    resetCompilation();
    DiagnosticOptions reporting;
    reporting.errorLimit = errorLimit;
    reporting.printed = false;
    setDiagnosticOptions(reporting);
    bool oidl = false;
    for (const auto &[name, value] : options.globalModifiers) {
        if (value) {
            setGlobalModifier(name, std::string_view(*value));
        } else {
            setGlobalModifier(name);
        }
        oidl |= name == "csc";
    }
    setSourceFile(path);
    setClassPrefix("");

    front::PreprocessOptions preprocessing;
    preprocessing.includeDirectories = options.includeDirectories;
    preprocessing.includeDirectories.push_back(options.baseDirectory);
    preprocessing.macros = options.macros;
    preprocessing.preludeFiles = {options.baseDirectory + "/vekobj.idl",
                                  options.baseDirectory + "/vekcls.idl"};
    preprocessing.mainFileText = text;

    TextDocument document(text, 0);
    std::unordered_map<const char *, std::unique_ptr<TextDocument>> otherFiles;
    SourceLookup sourceOf = [&](const char *file) -> const TextDocument * {
        if (file == analysis.mainFile || std::strcmp(file, path.c_str()) == 0) return &document;
        auto [found, added] = otherFiles.try_emplace(file);
        if (added) found->second = readFile(file);
        return found->second.get();
    };
    try {
        front::syntax::TranslationUnit unit;
        {
            front::Preprocessor source(path, preprocessing);
            unit = front::parse(source);
            // The end of the input stands at the end of the main file.
            analysis.mainFile = source.endOfInput().file;
            analysis.filesRead = std::move(source.filesRead());
        }
        analysis.index = indexUnit(unit, sourceOf);
        // As the command: the records are built only from a unit without
        // syntax errors.
        if (errorCount() == 0) front::buildTree(unit, {oidl, preprocessing.preludeFiles});
    } catch (const RunAborted &) {
        // A fatal report ends the check; it is among the diagnostics.
    }
    analysis.diagnostics = diagnostics();
    // The records are not needed past the check.
    resetCompilation();
    return analysis;
}

}  // namespace vekc::lsp
