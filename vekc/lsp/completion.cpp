/*
 * Works out what may be typed at a cursor and lists it. completionContextAt() scans the text from
 * its start to the cursor, keeping a stack of open blocks and the tokens of the current statement,
 * and names the context from those two. completionsAt() turns the context into items, taken from
 * the modifierNames() table and the symbol index. modifierDescriptionAt() asks the same scanner
 * about the start of a word and looks the word up in the same table. No parse tree is built, so
 * half-typed text can be read.
 */
#include "lsp/completion.h"

#include <set>

#include "compiler/services/identifier_characters.h"

namespace vekc::lsp {

namespace {

// One open brace. Each "{" pushes a block, even of kind other, so that the matching "}" brings the
// enclosing block back.
struct Block {
    enum class Kind { module, interface, implementation, other } kind;
    std::string name;
};

// The statement being typed: its words and punctuation since the last ";",
// "{" or "}".
struct Statement {
    std::vector<std::string> tokens;
    void clear() { tokens.clear(); }
};

// Judges the brace by the statement's first words: "interface A : B {" gives interface A, while
// "struct S {" gives other. The caller must ask before it clears the statement.
Block blockOpenedBy(const Statement &statement) {
    const std::vector<std::string> &words = statement.tokens;
    if (words.size() >= 2 && words[0] == "module") return {Block::Kind::module, words[1]};
    if (words.size() >= 2 && words[0] == "interface") return {Block::Kind::interface, words[1]};
    if (!words.empty() && words[0] == "implementation") return {Block::Kind::implementation, ""};
    return {Block::Kind::other, ""};
}

const char *basicTypes[] = {
    "short",  "long",     "long long", "unsigned short", "unsigned long", "unsigned long long",
    "float",  "double",   "char",      "boolean",        "octet",         "any",
    "string", "sequence", "void"};

CompletionKind kindOfType(DefinitionKind kind) {
    switch (kind) {
    case DefinitionKind::interface:
        return CompletionKind::interface;
    case DefinitionKind::enumeration:
        return CompletionKind::enumeration;
    case DefinitionKind::structure:
    case DefinitionKind::unionType:
    case DefinitionKind::exception:
        return CompletionKind::structure;
    default:
        return CompletionKind::typeParameter;
    }
}

std::string joinedScope(const std::vector<std::string> &scope) {
    std::string text;
    for (const std::string &part : scope) text += (text.empty() ? "" : "::") + part;
    return text;
}

void addTypeNames(std::vector<CompletionItem> &items, const CompletionContext &context,
                  const SymbolIndex &index) {
    for (const char *type : basicTypes)
        items.push_back({type, CompletionKind::keyword, "basic type", ""});
    // A name declared in a scope around the cursor is written plainly;
    // any other by its scoped name.
    std::set<std::string> around{""};
    // For the scope {"M", "A"} the set becomes "", "M" and "M::A": the global scope and each scope
    // on the way in.
    std::string prefix;
    for (const std::string &part : context.scope)
        around.insert(prefix += (prefix.empty() ? "" : "::") + part);
    // Two types may come down to the same written text, such as M::T and a global T seen from
    // inside M; the first in the index's order is kept.
    std::set<std::string> offered;
    for (const TypeName &type : index.typeNames()) {
        // "M::N::T" splits at its last "::" into the scope "M::N"; a name without one belongs to
        // the global scope "". Seen from M, the scope M::N is not around the cursor, so that type
        // is written in full, while M::T is written "T".
        std::size_t last = type.scopedName.rfind("::");
        std::string enclosing = last == std::string::npos ? "" : type.scopedName.substr(0, last);
        std::string written = around.count(enclosing) ? type.name : type.scopedName;
        if (!offered.insert(written).second) continue;
        items.push_back({type.name, kindOfType(type.kind), type.scopedName,
                         written == type.name ? "" : written});
    }
}

}  // namespace

const std::vector<ModifierName> &modifierNames() {
    using M = ModifierName;
    // Completion and hover share this table, and `where` decides at which cursor an entry counts.
    // The enumerators of Where also index the two whereText arrays below, so the arrays must keep
    // their order.
    static const std::vector<ModifierName> names = {
        {"metaclass", M::ofClass, "the class's explicit metaclass: an interface defined before"},
        {"functionprefix", M::ofClass, "the prefix of the class's method procedures"},
        {"classprefix", M::ofClass, "the prefix of the metaclass's names"},
        {"externalprefix", M::ofClass, "the prefix of the class's external names"},
        {"majorversion", M::ofClass, "the class's major version number"},
        {"minorversion", M::ofClass, "the class's minor version number"},
        {"classinit", M::ofClass, "the routine that initializes the class object"},
        {"shadow", M::ofClass, "the class may override inherited initializers"},
        {"directinitclasses", M::ofClass, "the ancestors the class initializes directly: \"A, B\""},
        {"align", M::ofClass, "the alignment of the instance data"},
        {"relatedclass", M::ofClass, "the class whose implementation section this one selects"},
        {"vekallocate", M::ofClass, "the procedure that allocates the class's objects"},
        {"vekdeallocate", M::ofClass, "the procedure that frees the class's objects"},
        {"override", M::ofMethod, "overrides the inherited method"},
        {"init", M::ofMethod, "an initializer: takes the control record first"},
        {"class", M::ofMethod, "belongs to the metaclass"},
        {"procedure", M::ofMethod, "a procedure: called directly, not through the method table"},
        {"noself", M::ofMethod, "a procedure without the object argument"},
        {"namelookup", M::ofMethod, "callers find the method by name"},
        {"descriptor", M::ofMethod, "the method's descriptor (default: its scoped name)"},
        {"apply", M::ofMethod, "the apply stub the method uses"},
        {"generateapply", M::ofMethod, "the apply stub the header generates for the method"},
        {"nonstatic", M::ofMethod, "a method without a static method-table entry"},
        {"nonstaticaccessors", M::ofMethod, "accessors without static method-table entries"},
        {"select", M::ofMethod, "the inherited method selected when two parents provide it"},
        {"migrate", M::ofMethod, "the class the inherited method's implementation migrates from"},
        {"nodata", M::ofData, "an attribute without an instance data item"},
        {"staticdata", M::ofData, "class data, not instance data"},
        {"public", M::ofData, "data other classes may reach"},
        {"private", M::ofData, "data of this class alone"},
        {"abstract", M::ofParent, "the parent is abstract"},
        {"nolink", M::ofParent, "the class does not link against the parent's creation routine"},
    };
    return names;
}

// Reaching the cursor inside a comment, a directive or a quoted text returns none at once.
// Otherwise the open blocks and the unfinished statement left at the end of the loop decide. Text
// past the offset is looked at just to find where a token ends.
CompletionContext completionContextAt(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::vector<Block> blocks;
    Statement statement;
    CompletionContext context;
    // True until the line shows something other than blanks, so that an indented "#" still opens a
    // directive and one later in the line does not.
    bool lineStart = true;
    for (std::size_t at = 0; at < offset;) {
        char c = text[at];
        if (c == '\n') {
            lineStart = true;
            ++at;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
            continue;
        }
        bool directive = lineStart && c == '#';
        lineStart = false;
        if (directive || text.compare(at, 2, "//") == 0) {
            // A directive or a line comment runs to the line's end
            // (continued lines aside).
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos || end >= offset)
                return {CompletionContext::Kind::none, {}, {}};
            // Stops on the newline, not behind it, so that the next round sets lineStart and sees
            // a directive on the following line.
            at = end;
            continue;
        }
        if (text.compare(at, 2, "/*") == 0) {
            std::size_t end = text.find("*/", at + 2);
            if (end == std::string_view::npos || end + 2 > offset)
                return {CompletionContext::Kind::none, {}, {}};
            at = end + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t end = at + 1;
            // A backslash takes the character behind it along, so an escaped quote does not end
            // the text.
            while (end < text.size() && text[end] != c && text[end] != '\n')
                end += text[end] == '\\' ? 2 : 1;
            if (end >= offset) return {CompletionContext::Kind::none, {}, {}};
            // Just the quote mark is kept: a ";", "{" or "=" inside the quotes must not end the
            // statement or look like an assignment.
            statement.tokens.emplace_back(1, c);
            at = end + 1;
            continue;
        }
        if (isIdentifierCharacter(c)) {
            // With "draw: over" before the cursor the tokens stay "draw" and ":", so the
            // half-typed word does not alter the context. A word that ends right at the cursor
            // counts as unfinished too.
            std::size_t end = at;
            while (end < text.size() && isIdentifierCharacter(text[end])) ++end;
            // The word the cursor stands in is the one being completed.
            if (end >= offset) break;
            statement.tokens.emplace_back(text.substr(at, end - at));
            at = end;
            continue;
        }
        if (c == '{') {
            blocks.push_back(blockOpenedBy(statement));
            statement.clear();
        } else if (c == '}') {
            if (!blocks.empty()) blocks.pop_back();
            statement.clear();
        } else if (c == ';') {
            statement.clear();
        } else if (text.compare(at, 2, "::") == 0) {
            // Kept as one token, so that the "::" of a scoped type such as M::T is not taken for
            // the ":" after a target.
            statement.tokens.emplace_back("::");
            ++at;
        } else {
            statement.tokens.emplace_back(1, c);
        }
        ++at;
    }
    // Structs and the implementation section itself add no name: in the implementation of
    // interface A in module M the scope is still {"M", "A"}.
    for (const Block &block : blocks)
        if (block.kind == Block::Kind::module || block.kind == Block::Kind::interface)
            context.scope.push_back(block.name);
    // Just the innermost block counts: in a struct nested in an implementation section the
    // default, typeName, holds again.
    if (blocks.empty() || blocks.back().kind != Block::Kind::implementation) return context;
    const std::vector<std::string> &tokens = statement.tokens;
    // "draw: override, " leaves the tokens "draw", ":", "override" and ",", so the target is
    // "draw" and another modifier may follow.
    if (tokens.size() >= 2 && tokens[1] == ":") {
        context.kind = tokens[0] == "releaseorder" ? CompletionContext::Kind::releaseOrder
                                                   : CompletionContext::Kind::targetModifier;
        context.target = tokens[0];
        // After "name =" a value is typed, not a modifier.
        if (tokens.back() == "=") context.kind = CompletionContext::Kind::none;
        return context;
    }
    // "majorversion = " holds an "=" and offers nothing, "unsigned " holds none and offers types,
    // and an empty statement offers whatever can start one.
    bool assigns = false;
    for (const std::string &token : tokens) assigns |= token == "=";
    // A statement begun is a data item's type ("unsigned ", "sequence<"),
    // unless it gives a class modifier its value.
    context.kind = tokens.empty() ? CompletionContext::Kind::classStatement
                   : assigns      ? CompletionContext::Kind::none
                                  : CompletionContext::Kind::typeName;
    return context;
}

// Finds the whole word around the offset, then asks for the context at its start, where the word
// is not yet a token. Hovering over "override" in "draw: override" thus sees "draw" and ":", and a
// class modifier sees an empty statement.
std::string modifierDescriptionAt(std::string_view text, std::size_t offset) {
    if (offset > text.size()) return "";
    std::size_t start = offset, end = offset;
    while (start > 0 && isIdentifierCharacter(text[start - 1])) --start;
    while (end < text.size() && isIdentifierCharacter(text[end])) ++end;
    if (start == end) return "";
    std::string_view word = text.substr(start, end - start);
    CompletionContext context = completionContextAt(text, start);
    bool ofClass = context.kind == CompletionContext::Kind::classStatement;
    if (!ofClass && context.kind != CompletionContext::Kind::targetModifier) return "";
    for (const ModifierName &modifier : modifierNames()) {
        if (word != modifier.name || (modifier.where == ModifierName::ofClass) != ofClass) continue;
        static const char *const whereText[] = {"class", "method", "data", "parent"};
        return "`" + std::string(modifier.name) + "`: " + whereText[modifier.where] +
               " modifier: " + modifier.what + ".";
    }
    return "";
}

std::vector<CompletionItem> completionsAt(std::string_view text, std::size_t offset,
                                          const SymbolIndex &index) {
    CompletionContext context = completionContextAt(text, offset);
    std::vector<CompletionItem> items;
    // In an implementation section this is the scoped name of the interface around it, by which
    // methodsOf() finds the methods to offer.
    std::string interface = joinedScope(context.scope);
    auto addMethods = [&] {
        for (int method : index.methodsOf(interface)) {
            const Definition &definition = index.definitions()[static_cast<std::size_t>(method)];
            items.push_back({definition.name, CompletionKind::method, definition.signature, ""});
        }
    };
    switch (context.kind) {
    case CompletionContext::Kind::none:
        break;
    case CompletionContext::Kind::typeName:
        addTypeNames(items, context, index);
        break;
    case CompletionContext::Kind::releaseOrder:
        addMethods();
        break;
    case CompletionContext::Kind::classStatement:
        for (const ModifierName &modifier : modifierNames())
            if (modifier.where == ModifierName::ofClass)
                items.push_back({modifier.name, CompletionKind::property,
                                 std::string("class modifier: ") + modifier.what, ""});
        // Inserts the colon as well, which brings the cursor to where completionContextAt()
        // answers releaseOrder.
        items.push_back({"releaseorder", CompletionKind::keyword,
                         "the order of the class's new methods", "releaseorder: "});
        items.push_back({"passthru", CompletionKind::keyword,
                         "text the header carries: C_xih, C_xih_after, C_ih, C_ih_after", ""});
        // The statement may be a method's modifiers or a data item.
        addMethods();
        addTypeNames(items, context, index);
        break;
    case CompletionContext::Kind::targetModifier:
        for (const ModifierName &modifier : modifierNames()) {
            if (modifier.where == ModifierName::ofClass) continue;
            // The first text is never used, since class modifiers were skipped above, but it keeps
            // the others at their numbers in Where.
            static const char *const whereText[] = {
                "", "method modifier: ", "data modifier: ", "parent modifier: "};
            items.push_back({modifier.name, CompletionKind::property,
                             std::string(whereText[modifier.where]) + modifier.what, ""});
        }
        break;
    }
    return items;
}

}  // namespace vekc::lsp
