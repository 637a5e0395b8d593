// The numbers of the preprocessor's and lexer's messages in the diagnostic
// catalogue.
#pragma once

#include <cstddef>

namespace vekc::front {

inline constexpr int messageCannotRead = 100;
inline constexpr int messageIncludeNotFound = 101;
inline constexpr int messageIncludeTooDeep = 102;
inline constexpr int messageIncludeCycle = 103;
inline constexpr int messageConditionalTooDeep = 104;
inline constexpr int messageWithoutIf = 105;
inline constexpr int messageAfterElse = 106;
inline constexpr int messageWithoutEndif = 107;
inline constexpr int messageUnknownDirective = 108;
inline constexpr int messageErrorDirective = 109;
inline constexpr int messageUnterminatedComment = 110;
inline constexpr int messageUnterminatedString = 111;
inline constexpr int messageUnterminatedCharacter = 112;
inline constexpr int messageNulByte = 113;
inline constexpr int messageInvalidUtf8 = 114;
inline constexpr int messageUnexpectedCharacter = 115;
inline constexpr int messageInvalidNumber = 116;
inline constexpr int messageUnknownEscape = 117;
inline constexpr int messageCharacterLength = 118;
inline constexpr int messageFunctionLikeMacro = 119;
inline constexpr int messageMacroNameExpected = 120;
inline constexpr int messageIncludeSyntax = 121;
inline constexpr int messageBadCondition = 122;
inline constexpr int messageEscapeOutOfRange = 123;
inline constexpr int messageExpansionTooLarge = 124;
inline constexpr int messageBadMacroName = 125;
inline constexpr int messageMacroRedefined = 126;
inline constexpr int messageBadLineDirective = 127;
inline constexpr int messageLineNumberTooLarge = 128;
inline constexpr int messageLineNumbersExhausted = 129;

// The limits that keep hostile input from exhausting the stack or memory.
inline constexpr int maximumConditionalDepth = 256;
inline constexpr int maximumIncludeDepth = 200;
inline constexpr int maximumExpressionDepth = 256;
inline constexpr std::size_t maximumExpansionTokens = 1u << 16;
// Locations count lines in an int.
inline constexpr int maximumLineNumber = 2147483647;

}  // namespace vekc::front
