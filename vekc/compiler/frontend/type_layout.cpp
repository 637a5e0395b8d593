// The 32-bit type layout.
#include "compiler/frontend/type_layout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace vekc::front {

using namespace syntax;

// Builds TypeInfo values and turns them into C declaration text and into the compiler's type
// records. basicType and objectType start a value from a name, layout derives the size and
// alignment of a struct or union from its members, and compositeShape keeps the shape text short.
// typeHandle comes last, because it copies the fields into a record that the TypeInfo then
// remembers, so a later change to those fields does not reach the record. The declaration
// functions read only the text, the id and the two flags for objects and for passing by pointer.
TypeInfo basicType(const std::string &name) {
    struct Row {
        const char *name;
        int kind, size, alignment;
    };
    // Sizes and alignments of a 32-bit target (8-byte types align to 4).
    static const Row rows[] = {
        {"short", typeShort, 2, 2},
        {"long", typeLong, 4, 4},
        {"long long", typeLongLong, 8, 4},
        {"unsigned short", typeUnsignedShort, 2, 2},
        {"unsigned long", typeUnsignedLong, 4, 4},
        {"unsigned long long", typeUnsignedLongLong, 8, 4},
        {"float", typeFloat, 4, 4},
        {"double", typeDouble, 8, 4},
        {"char", typeChar, 1, 1},
        {"boolean", typeBoolean, 1, 1},
        {"octet", typeOctet, 1, 1},
        {"any", typeAny, 8, 4},
        {"void", typeVoid, 0, 1},
    };
    TypeInfo type;
    for (const Row &row : rows) {
        if (name == row.name) {
            type.text = name;
            type.kind = row.kind;
            type.size = row.size;
            type.alignment = row.alignment;
            type.isVoid = row.kind == typeVoid;
        }
    }
    // The id goes into C names, so spaces become underscores: "unsigned long" gives
    // "unsigned_long". For an unknown name the text, id and shape all stay empty, while kind, size
    // and alignment keep the defaults of TypeInfo.
    type.id = type.text;
    for (char &c : type.id) {
        if (c == ' ') c = '_';
    }
    type.shape = type.text;
    return type;
}

TypeInfo objectType(const std::string &cName) {
    TypeInfo type;
    type.id = cName;
    type.text = type.id + "*";
    // Size and alignment keep the TypeInfo defaults of 4, which is a pointer on the 32-bit target.
    type.object = true;
    type.kind = typeObject;
    type.shape = "object " + cName;
    return type;
}

bool isIntegral(int kind) {
    return kind == typeShort || kind == typeLong || kind == typeLongLong ||
           kind == typeUnsignedShort || kind == typeUnsignedLong || kind == typeUnsignedLongLong ||
           kind == typeChar || kind == typeOctet || kind == typeBoolean || kind == typeEnum;
}

void layout(TypeInfo &type, const std::vector<TypeInfo> &members, bool isUnion,
            const TypeInfo *discriminator) {
    long long offset = 0, largest = 0;
    int alignment = 1;
    for (const TypeInfo &member : members) {
        alignment = std::max(alignment, member.alignment);
        if (isUnion) {
            largest = std::max<long long>(largest, member.size);
        } else {
            // Rounds the offset up to the member's alignment, which must not be zero. A struct of
            // char, long and short goes 0 to 1, is padded to 4, then reaches 8 and 10; the
            // rounding at the end makes it 12.
            offset = (offset + member.alignment - 1) / member.alignment * member.alignment;
            offset += member.size;
        }
    }
    if (isUnion) {
        int discriminatorAlignment = discriminator ? discriminator->alignment : 1;
        alignment = std::max(alignment, discriminatorAlignment);
        long long start = discriminator ? discriminator->size : 0;
        int memberAlignment = 1;
        for (const TypeInfo &member : members)
            memberAlignment = std::max(memberAlignment, member.alignment);
        // The members of a union share one start, after the discriminator and aligned for the
        // strictest member. With a short discriminator and members char and double, start goes
        // from 2 to 4, largest is 8, and the size is 12 with alignment 4.
        start = (start + memberAlignment - 1) / memberAlignment * memberAlignment;
        offset = start + largest;
    }
    offset = (offset + alignment - 1) / alignment * alignment;
    // The sum is kept in a long long and capped here, so a huge struct gives INT_MAX and not a
    // wrapped size.
    type.size = static_cast<int>(std::min<long long>(offset, INT_MAX));
    type.alignment = alignment;
}

std::string compositeShape(const std::string &description) {
    // Nested aggregates would otherwise repeat their members' shapes at
    // every level: a shape stays short, so a deep nesting stays linear.
    constexpr std::size_t longestShape = 256;
    if (description.size() <= longestShape) return description;
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : description) digest = (digest ^ c) * 1099511628211ull;
    // Sixteen hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    return description.substr(0, description.find('{')) + "#" + text;
}

void *typeHandle(const TypeInfo &type) {
    // The handle is mutable, so it can be remembered in a const TypeInfo. Void takes the shared
    // record of voidType and not one made from a description.
    if (type.record.handle != nullptr) return type.record.handle;
    if (type.isVoid) return type.record.handle = voidType();
    TypeDescription description;
    description.text = type.text;
    description.shape = type.shape;
    description.kind = type.kind;
    description.size = type.size;
    description.alignment = type.alignment;
    return type.record.handle = makeType(description);
}

std::string plainDeclaration(const TypeInfo &type, const std::string &name,
                             const std::string &bounds) {
    if (type.object) return type.id + " *" + name + bounds;
    return type.text + " " + name + bounds;
}

void formParameterDeclaration(std::string &text, const TypeInfo &type, std::string_view name,
                              std::string_view bounds, ParameterMode mode) {
    // Text is overwritten first, so name and bounds must not be views into it.
    auto form = [&](const std::string &typeText, const char *between) {
        text.assign(typeText).append(between).append(name).append(bounds);
    };
    // Arrays, and "in" values but for a struct, union or sequence, are
    // declared as plainDeclaration does.
    auto plain = [&] { form(type.object ? type.id : type.text, type.object ? " *" : " "); };
    // Bounds are tested before the mode: an array parameter is already a pointer in C, so out and
    // inout add no star.
    if (!bounds.empty()) return plain();
    if (mode == ParameterMode::in) {
        if (type.inByPointer) return form(type.text, " *");
        return plain();
    }
    // An object is itself a pointer, so out takes two stars: "Foo **peer", against "long *count"
    // for a basic type.
    if (type.object) return form(type.id, " **");
    form(type.text, " *");
}

std::string parameterDeclaration(const TypeInfo &type, std::string_view name,
                                 std::string_view bounds, ParameterMode mode) {
    std::string text;
    formParameterDeclaration(text, type, name, bounds, mode);
    return text;
}

}  // namespace vekc::front
