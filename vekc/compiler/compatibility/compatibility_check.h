// vekc --check-compatibility=OLD.idl NEW.idl, and --against-git=REV: compiles
// both releases with the same options, writes no header, and reports what
// the new release breaks for the clients of the old one.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/preprocessor.h"

namespace vekc::compat {

struct CompatibilityRequest {
    std::optional<std::string> baseline;     // OLD.idl
    std::optional<std::string> gitRevision;  // or: the input's own path at this revision
    std::string input;                       // NEW.idl
    // The include path, macros and base definitions of both compilations;
    // each release's own directory is searched first.
    front::PreprocessOptions preprocess;
    std::vector<std::pair<std::string, std::optional<std::string>>> modifiers;  // -m
    bool conflictCheck = true;
};

// Exit statuses of the check.
inline constexpr int compatible = 0;
inline constexpr int incompatible = 1;
inline constexpr int badRequest = 2;
inline constexpr int releaseInError = 3;

int checkCompatibility(const CompatibilityRequest &request);

}  // namespace vekc::compat
