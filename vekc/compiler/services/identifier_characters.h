// The characters of an identifier, as IDL and C spell them: ASCII letters,
// digits and "_". A byte of 0x80 or more belongs to no identifier.
#pragma once

namespace vekc {

constexpr bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

constexpr bool isIdentifierCharacter(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

}  // namespace vekc
