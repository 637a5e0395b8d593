// Completion: modifier names in an implementation section, type names
// elsewhere. What the cursor stands in is read from the text before it,
// which need not parse (it is being typed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/symbol_index.h"

namespace vekc::lsp {

struct CompletionContext {
    enum class Kind {
        typeName,        // a declaration's type: in a module, an interface, a struct
        classStatement,  // the start of a statement of an implementation section
        targetModifier,  // after "target:" (or a "," after a modifier)
        releaseOrder,    // after "releaseorder:"
        none,            // inside a comment, a string or a directive
    };
    Kind kind = Kind::typeName;
    std::vector<std::string>
        scope;           // the modules and interfaces around the cursor, outermost first
    std::string target;  // targetModifier: the statement's target
};

CompletionContext completionContextAt(std::string_view text, std::size_t offset);

// The modifiers vekc and its emitters read.
struct ModifierName {
    const char *name;
    enum Where { ofClass, ofMethod, ofData, ofParent } where;
    const char *what;
};
const std::vector<ModifierName> &modifierNames();

// LSP CompletionItemKind values.
enum class CompletionKind {
    method = 2,
    field = 5,
    variable = 6,
    interface = 8,
    module = 9,
    property = 10,
    enumeration = 13,
    keyword = 14,
    structure = 22,
    typeParameter = 25
};

struct CompletionItem {
    std::string label;
    CompletionKind kind;
    std::string detail;
    std::string insertText;  // empty: the label
};

// What hover says of a modifier name at the offset of an implementation
// section ("override: method modifier: ..."); empty elsewhere.
std::string modifierDescriptionAt(std::string_view text, std::size_t offset);

std::vector<CompletionItem> completionsAt(std::string_view text, std::size_t offset,
                                          const SymbolIndex &index);

}  // namespace vekc::lsp
