// The C declarations of the IDL's types, constants and interface types,
// which the usage headers carry (vektemitDeclarations). They are recorded
// in declaration order, each under a guard of its own, except those of the
// base definitions, which come with the run-time headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "compiler/frontend/type_layout.h"

namespace vekc::front {

// How a quoted text writes the control characters that C names.
enum class ControlEscapes {
    octal,  // every one in octal ("\012"), as the headers write them
    named,  // newline, tab and return by name ("\n"), as the messages show them
};
// `text` as a C string literal: in double quotes, `"` and `\` escaped, every
// control character an escape; other bytes as they are.
std::string cStringLiteral(std::string_view text, ControlEscapes escapes);

class CDeclarations {
public:
    explicit CDeclarations(std::vector<std::string> baseFiles) : baseFiles_(std::move(baseFiles)) {}

    // "typedef <parent type> Name;": a class is of its first parent's type.
    void interfaceType(const SourceLocation &location, const std::string &cName,
                       const std::string &parentType);
    void typeDefinition(const SourceLocation &location, const TypeInfo &type,
                        const std::string &cName, const std::string &bounds);
    // A struct or exception: its fields; a union: its discriminator _d and
    // the union _u of its fields.
    void aggregate(const SourceLocation &location, const std::string &cName,
                   const TypeInfo *discriminator, const std::vector<std::string> &fields);
    void enumeration(const SourceLocation &location, const std::string &cName,
                     const std::vector<std::string> &enumeratorCNames);
    // A constant of an integer value, or of a string or floating literal;
    // any other is left out.
    void constant(const SourceLocation &location, const std::string &cName,
                  std::optional<long long> value, const syntax::Expression &expression);
    // Whether it was recorded: a sequence used first in the base
    // definitions is recorded at its next use.
    bool sequence(const SourceLocation &location, const TypeInfo &sequence,
                  const TypeInfo &element);

private:
    std::vector<std::string> baseFiles_;

    // Whether it was recorded (it is not in the base definitions).
    bool add(const SourceLocation &location, const std::string &guard, const std::string &text);
};

}  // namespace vekc::front
