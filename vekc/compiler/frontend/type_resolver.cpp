// The resolution of written types.
#include "compiler/frontend/type_resolver.h"

#include <climits>

#include "compiler/frontend/c_declarations.h"
#include "compiler/frontend/constant_evaluator.h"
#include "compiler/frontend/report.h"
#include "compiler/frontend/scopes.h"

namespace vekc::front {

using namespace syntax;

namespace {

// What a type made of another is made of: the element's text, name part,
// shape and layout.
void appendElementKey(std::string &key, const TypeInfo &element) {
    // The null after each text keeps neighbours apart: without it "ab" and "c" would give the same
    // key as "a" and "bc".
    key.append(element.text).push_back('\0');
    key.append(element.id).push_back('\0');
    key.append(element.enumId).push_back('\0');
    key.append(element.shape).push_back('\0');
    // The numbers go in as raw bytes of fixed length and need no separator. The three flags share
    // one number: an object reference gives 1, a struct passed by pointer gives 2.
    for (int number : {element.kind, element.size, element.alignment,
                       element.object + 2 * element.inByPointer + 4 * element.isVoid})
        key.append(reinterpret_cast<const char *>(&number), sizeof number);
}

}  // namespace

// A deque does not move its elements when it grows at the end, so references handed out earlier
// stay valid. An unknown name is stored too, with an empty text.
const TypeInfo &TypeResolver::basic(std::string_view name) {
    for (const auto &[known, type] : basics_)
        if (known == name) return type;
    return basics_.emplace_back(std::string(name), basicType(std::string(name))).second;
}

const TypeInfo *TypeResolver::resolve(const TypeSpec &typeSpec, Scope *scope) {
    switch (typeSpec.kind) {
    case TypeSpec::Kind::basic:
        return &basic(typeSpec.basicName);
    case TypeSpec::Kind::string: {
        // The bound is checked only for errors. It does not enter the type, so bounded and
        // unbounded strings share string_.
        if (typeSpec.bound && !constants_.positiveBound(*typeSpec.bound, scope, "string"))
            return nullptr;
        if (string_.text.empty()) {
            string_.text = string_.id = string_.shape = "string";
            string_.kind = typeString;
        }
        return &string_;
    }
    case TypeSpec::Kind::sequence: {
        // The element comes first, since resolving a nested sequence writes key_ as well; the key
        // of this sequence may be formed only after that call.
        const TypeInfo *element = resolve(*typeSpec.element, scope);
        if (!element) return nullptr;
        if (typeSpec.bound && !constants_.positiveBound(*typeSpec.bound, scope, "sequence"))
            return nullptr;
        key_.clear();
        appendElementKey(key_, *element);
        // References to the values of an unordered_map survive later insertions, which lets the
        // address of the type be returned.
        auto [found, made] = sequences_.try_emplace(key_);
        Sequence &sequence = found->second;
        TypeInfo &type = sequence.type;
        if (made) {
            // The id is built from the element's id, so nesting repeats the prefix: a sequence of
            // sequences of long is named "_IDL_SEQUENCE__IDL_SEQUENCE_long".
            type.text = type.id = "_IDL_SEQUENCE_" + element->id;
            type.kind = typeSequence;
            type.shape = "sequence<" + element->shape + ">";
            type.size = 12;  // maximum, length, buffer
            type.inByPointer = true;
        }
        // Recorded at its first use outside the base definitions.
        if (declarations_ && !sequence.declared)
            sequence.declared = declarations_->sequence(typeSpec.location, type, *element);
        return &type;
    }
    case TypeSpec::Kind::named: {
        Symbol *symbol = scopes_.resolve(typeSpec.name, scope);
        if (!symbol) return nullptr;
        if (symbol->kind != Symbol::Kind::interface &&
            symbol->kind != Symbol::Kind::forwardInterface &&
            symbol->kind != Symbol::Kind::typeDefinition) {
            reportError(typeSpec.name.location, diag::not_a_type, {typeSpec.name.text()});
            return nullptr;
        }
        return &symbol->type;
    }
    }
    return nullptr;
}

const TypeInfo *TypeResolver::declared(const TypeInfo &type, const Declarator &declarator,
                                       Scope *scope, std::string *bounds) {
    // Without array bounds the caller gets its own type back and the bounds text is left alone.
    if (declarator.arrayBounds.empty()) return &type;
    long long size = type.size;
    std::string written;
    for (const ExpressionPtr &bound : declarator.arrayBounds) {
        auto value = constants_.positiveBound(*bound, scope, declarator.name);
        if (!value) return nullptr;
        // Checked at each dimension, so the cast to int below loses nothing. For long with [2][3]
        // the size goes 4, 8, 24.
        if (__builtin_mul_overflow(size, *value, &size) || size > INT_MAX) {
            reportError(bound->location, diag::bad_constant_expression,
                        {"array \"" + declarator.name + "\" is too large"});
            return nullptr;
        }
        written += "[" + std::to_string(*value) + "]";
    }
    *bounds += written;
    key_.assign(*bounds).push_back('\0');
    appendElementKey(key_, type);
    // A new array starts as a copy of its element and so keeps the element's id, enumId and
    // alignment. The copy has no type record yet, so the array gets its own and not the element's.
    auto [found, made] = arrays_.try_emplace(key_, type);
    TypeInfo &result = found->second;
    if (made) {
        result.text = type.text + *bounds;
        result.shape = type.shape + *bounds;
        result.kind = typeArray;
        result.size = static_cast<int>(size);
        // Both flags are cleared because the array is declared from its text, which already holds
        // the star of an object element.
        result.inByPointer = false;
        result.object = false;
    }
    return &result;
}

}  // namespace vekc::front
