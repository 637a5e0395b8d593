// What the fuzz targets share: one fuzz input is a set of IDL files, laid
// out in a scratch directory so that the preprocessor reads and includes
// them as it would any other.
//
// The input is split at lines "#--- NAME" (the split-file form the lit
// tests use): the first part is the main file, each later part the file
// NAME, which the main file can include. A first line "//vekc: m1 m2 ..."
// of the main file names global modifiers of the run (notc, csc, vekboot).
// Repetitions "@@N[text@@]" are expanded in each file (idl_mutator.h).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "idl_mutator.h"
#include "compiler/frontend/preprocessor.h"

namespace vekc::fuzz {

namespace fs = std::filesystem;

// The promises a run makes; a broken one ends the process, which libFuzzer
// reports with the input that broke it.
#define VEKC_FUZZ_EXPECT(condition, what)                                                          \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "broken promise: %s (%s)\n", what, #condition);                   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

struct FuzzFiles {
    std::string mainFile;
    std::vector<std::string> modifiers;
};

// A directory of this process's own, made once, emptied per input and
// removed when the process exits.
inline const fs::path &scratchDirectory() {
    static fs::path directory;
    if (directory.empty()) {
        std::string pattern = (fs::temp_directory_path() / "vekc-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        directory = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(directory, ignored);
        });
    }
    return directory;
}

inline void emptyDirectory(const fs::path &directory) {
    std::error_code ignored;
    for (const auto &item : fs::directory_iterator(directory, ignored))
        fs::remove_all(item.path(), ignored);
}

// A relative name below the scratch directory, or "" for one that would
// leave it.
inline std::string safeName(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.remove_suffix(1);
    if (name.empty() || name.size() > 64 || name.front() == '/') return "";
    for (const fs::path &part : fs::path(name))
        if (part == ".." || part == ".") return "";
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return "";
    return std::string(name);
}

inline std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word && words.size() < 8;) words.push_back(word);
    return words;
}

// Writes the input's files into `directory` (emptied first).
inline FuzzFiles layOut(const uint8_t *data, size_t size, const fs::path &directory) {
    emptyDirectory(directory);
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::size_t budget = defaultExpansionBudget;
    FuzzFiles files;
    std::string name = "main.idl";
    std::string contents;
    bool first = true;
    auto flush = [&] {
        if (name.empty()) return;
        fs::path path = directory / name;
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        std::ofstream(path, std::ios::binary) << expandRepeats(contents, budget);
        if (first) files.mainFile = path.string();
        first = false;
    };
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t end = text.find('\n', position);
        std::string_view line = text.substr(
            position, end == std::string_view::npos ? std::string_view::npos : end - position + 1);
        if (line.substr(0, 5) == "#--- ") {
            std::string_view rest = line.substr(5);
            if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
            // Text before the first marker is the main file only when there is any.
            if (!first || !contents.empty()) flush();
            name = safeName(rest);
            contents.clear();
        } else {
            contents += line;
        }
        if (end == std::string_view::npos) break;
        position = end + 1;
    }
    flush();
    if (files.mainFile.empty()) {
        files.mainFile = (directory / "main.idl").string();
        std::ofstream(files.mainFile, std::ios::binary) << "";
    }
    std::ifstream main(files.mainFile, std::ios::binary);
    std::string firstLine;
    std::getline(main, firstLine);
    if (firstLine.rfind("//vekc:", 0) == 0)
        files.modifiers = splitWords(std::string_view(firstLine).substr(7));
    return files;
}

// The include path and base definitions the command uses.
inline front::PreprocessOptions preprocessOptions(const fs::path &directory) {
    front::PreprocessOptions options;
    options.includeDirectories = {directory.string(), VEKC_FUZZ_BASE_DIR};
    options.preludeFiles = {std::string(VEKC_FUZZ_BASE_DIR) + "/vekobj.idl",
                            std::string(VEKC_FUZZ_BASE_DIR) + "/vekcls.idl"};
    return options;
}

// Diagnostics are part of what a run produces, but fuzzing prints none.
inline FILE *quietDiagnostics() {
    static FILE *sink = std::fopen("/dev/null", "w");
    return sink;
}

// Every regular file below `directory`, by relative name, with its bytes.
inline std::map<std::string, std::string> filesBelow(const fs::path &directory) {
    std::map<std::string, std::string> found;
    std::error_code ignored;
    for (const auto &item : fs::recursive_directory_iterator(directory, ignored)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        found[fs::relative(item.path(), directory).string()] = bytes.str();
    }
    return found;
}

}  // namespace vekc::fuzz
