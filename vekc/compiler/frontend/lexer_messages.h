// The limits of the preprocessor and the lexer.
#pragma once

#include <cstddef>

namespace vekc::front {

// The limits that keep hostile input from exhausting the stack or memory.
inline constexpr int maximumConditionalDepth = 256;
inline constexpr int maximumIncludeDepth = 200;
inline constexpr int maximumExpressionDepth = 256;
inline constexpr std::size_t maximumExpansionTokens = 1u << 16;
// Locations count lines in an int.
inline constexpr int maximumLineNumber = 2147483647;

}  // namespace vekc::front
