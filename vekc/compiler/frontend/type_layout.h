// Types as declarations use them: their C text, and the kind, size and
// alignment of a 32-bit target, whatever the host is. Nothing here needs a
// name: type_resolver.h turns a written type into one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/services/builder.h"
#include "compiler/frontend/syntax.h"

namespace vekc::front {

// The compiler's type record of a type, made when first asked for. A copy
// or an assignment starts without one: the copy's fields may then change.
class TypeHandleCache {
public:
    TypeHandleCache() = default;
    TypeHandleCache(const TypeHandleCache &) {}
    TypeHandleCache &operator=(const TypeHandleCache &) {
        handle = nullptr;
        return *this;
    }
    void *handle = nullptr;
};

struct TypeInfo {
    std::string text;    // C text as a type: "long", "Foo*", "_IDL_SEQUENCE_long"
    std::string id;      // the part of a sequence's name: "long", "unsigned_long", "Foo"
    std::string enumId;  // an enum, also through typedefs: the enum's C name
    // What a compiled client sees of the type, whatever it is named: equal
    // for a typedef and its type, different when a member, an enumerator or
    // a bound of the structure changes (typeShape).
    std::string shape;
    bool object = false;       // an object reference: "Foo *name"
    bool inByPointer = false;  // struct, union, sequence: an "in" parameter is a pointer
    bool isVoid = false;
    int kind = typeLong;
    int size = 4;
    int alignment = 4;
    // typeHandle's record; a type is changed only before it is asked for.
    mutable TypeHandleCache record;
};

// A basic type by its IDL name ("unsigned long"); an unknown name gives an
// empty text.
TypeInfo basicType(const std::string &name);
// An object reference to the interface of this C name.
TypeInfo objectType(const std::string &cName);
bool isIntegral(int kind);

// Size and alignment of a struct (members in order) or union.
void layout(TypeInfo &type, const std::vector<TypeInfo> &members, bool isUnion,
            const TypeInfo *discriminator);

// The shape of a struct, union or enum made of the shapes of its parts;
// a long one is shortened to a digest of itself.
std::string compositeShape(const std::string &description);

// The compiler's type record of the type, made once per TypeInfo.
void *typeHandle(const TypeInfo &type);

// "long count", "Foo *peer", "char name[32]".
std::string plainDeclaration(const TypeInfo &type, const std::string &name,
                             const std::string &bounds);
// A parameter: in: by value (struct, union and sequence by pointer);
// out and inout: by pointer; arrays keep their bounds in every mode.
std::string parameterDeclaration(const TypeInfo &type, std::string_view name,
                                 std::string_view bounds, syntax::ParameterMode mode);
// The same into a text kept by the caller (replacing what it held), so
// that a long run of parameters forms them without an allocation each.
void formParameterDeclaration(std::string &text, const TypeInfo &type, std::string_view name,
                              std::string_view bounds, syntax::ParameterMode mode);

}  // namespace vekc::front
