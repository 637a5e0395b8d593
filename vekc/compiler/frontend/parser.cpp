// The IDL parser: one function per grammar rule, token helpers in the
// style of a hand-written recursive-descent parser, and statement-level
// recovery (skip to the next ";" or "}" at the statement's depth).
#include "compiler/frontend/parser.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

namespace vekc::front {

using namespace syntax;

namespace {

// A word the parser looks for, written as its text and numbered at compile
// time: a text that is no word (token.h) does not compile.
struct Spelled {
    // The implicit conversion lets lookingAt and consume take plain text. A throw reached in a
    // consteval function stops compilation, so a misspelt word cannot become Word::none, which
    // would match every token that is no word.
    consteval Spelled(const char *text) : word(wordOf(text)) {
        if (word == Word::none) throw "not a word of token.h";
    }
    Word word;
};

// Gives the bare number where no Spelled is wanted, as in the comparisons of tryConsume and the
// tables below.
consteval Word word(const char *text) { return Spelled(text).word; }

// The words of a kind, as a table by word number.
using WordSet = std::array<bool, std::size(wordTexts)>;

// The entry of Word::none stays false, since word() refuses a text without a number. A lookup for
// an ordinary name therefore answers false.
consteval WordSet wordSet(std::initializer_list<const char *> texts) {
    WordSet set{};
    for (const char *text : texts) set[static_cast<unsigned char>(word(text))] = true;
    return set;
}

// The section words releaseorder and passthru are not in the set, so they remain usable as names;
// parseImplementationItem tells their uses apart by the token that follows.
constexpr WordSet reservedWords = wordSet(
    {"module",  "interface", "typedef",  "struct",    "union",     "switch",        "case",
     "default", "enum",      "const",    "exception", "attribute", "readonly",      "oneway",
     "in",      "out",       "inout",    "raises",    "context",   "void",          "short",
     "long",    "unsigned",  "float",    "double",    "char",      "boolean",       "octet",
     "any",     "string",    "sequence", "TRUE",      "FALSE",     "implementation"});

// Words that begin a type, among them the definitions that parseTypeSpec accepts inline.
// parseImplementationItem relies on the set to send such statements to parseDataItem. It holds
// void too, which isTypeStart has to take out again.
constexpr WordSet basicTypeWords =
    wordSet({"short", "long", "unsigned", "float", "double", "char", "boolean", "octet", "any",
             "string", "sequence", "struct", "union", "enum", "void"});

// The basic types that are one word and no more.
constexpr WordSet oneWordBasicTypes =
    wordSet({"short", "float", "double", "char", "boolean", "octet", "any"});

bool isReserved(const Token &token) {
    return token.kind == TokenKind::identifier &&
           reservedWords[static_cast<unsigned char>(token.word)];
}

// A token as a message shows it; very long names are shortened.
std::string describe(const Token &token) {
    // Cuts after 60 bytes: a text of 61 is shown as its first 60 and "...".
    auto shortened = [](const std::string &text) {
        return text.size() > 60 ? text.substr(0, 60) + "..." : text;
    };
    switch (token.kind) {
    case TokenKind::endOfFile:
        return "end of input";
    case TokenKind::string:
        return "string literal \"" + shortened(token.text) + "\"";
    case TokenKind::character:
        return "character literal";
    case TokenKind::integer:
    case TokenKind::floating:
        return "number " + shortened(token.text);
    default:
        return "\"" + shortened(token.text) + "\"";
    }
}

// Recursive descent over a small window of tokens. A parse method starts with its first token as
// current() and, on success, leaves the token after its construct there. False or null means that
// the fault has been reported already; the result travels up to parseBlock, which skips the rest
// of the statement, so a method in between neither reports again nor skips.
class Parser {
public:
    // Takes the first token at once, so that current() is valid before any parse method runs.
    explicit Parser(TokenSource &source) : source_(source) { take(); }

    TranslationUnit parseTranslationUnit() {
        TranslationUnit unit;
        parseDefinitions(unit.declarations, /*inInterface=*/false, /*closing=*/false);
        return unit;
    }

private:
    // The parser looks back one token (where a missing ";" belongs) and
    // ahead at most two: the tokens it holds are a small ring, refilled from
    // the source as it goes.
    static constexpr size_t ringSize = 4;
    // The previous token, the current one and two ahead fill the four slots. A third place of
    // lookahead would overwrite the previous token, which missingSemicolon reads.
    static constexpr size_t maxLookahead = 2;

    TokenSource &source_;
    std::array<Token, ringSize> ring_;
    size_t position_ = 0;  // of the current token, counted from the first
    // Stays above position_ between calls, and taken_ - 1 is the newest token in the ring.
    size_t taken_ = 0;     // tokens taken from the source
    bool sawEnd_ = false;  // the last one taken is the endOfFile token
    // The number of live DepthGuards: definitions, types and unary operands that are still being
    // parsed.
    int depth_ = 0;
    bool abandoned_ = false;  // nesting too deep: the rest is not parsed
    bool inBound_ = false;    // string<N>, sequence<T, N>: ">>" closes, it does not shift
    // Filled by parseTypeSpec and emptied by parseDefinitions after each definition, whether or
    // not that definition succeeded.
    std::vector<DeclarationPtr> hoisted_;  // struct/union/enum defined inside a type

    // ---- Token helpers -------------------------------------------------------

    Token &slot(size_t index) { return ring_[index % ringSize]; }
    const Token &slot(size_t index) const { return ring_[index % ringSize]; }

    // Writes over the token taken four before it, so a reference into the ring must not be kept
    // across that many tokens.
    void take() {
        Token &token = slot(taken_);
        source_.next(token);
        if (token.kind == TokenKind::endOfFile) {
            sawEnd_ = true;
            // The end of input is reported where the last token ends.
            if (token.location.line == 0 && taken_ > 0) {
                // taken_ does not count the new token yet, so taken_ - 1 is the last real one. If
                // that is a 5-byte name at column 10, the end of input is placed at column 15.
                const Token &last = slot(taken_ - 1);
                token.location = last.location;
                token.location.column += static_cast<int>(last.text.size());
            }
        }
        ++taken_;
    }

    const Token &current() const { return slot(position_); }
    Token &current() { return slot(position_); }
    // The token `offset` places ahead, or the endOfFile token before it.
    const Token &ahead(size_t offset) {
        while (taken_ <= position_ + offset && !sawEnd_) take();
        // Once the end is seen, taken_ - 1 is the endOfFile token; looking further ahead keeps
        // giving that token and never an old slot.
        return slot(std::min(position_ + offset, taken_ - 1));
    }
    // Needs position_ > 0, since the index would wrap around at the first token. consume tests
    // this before it calls missingSemicolon.
    const Token &previous() const { return slot(position_ - 1); }

    bool atEnd() const { return current().kind == TokenKind::endOfFile; }
    // Loops and block endings ask this first, so that a parse given up early does not go on to
    // report the tokens it left unread as faults.
    bool stopped() const { return abandoned_ || vekc::tooManyErrors(); }

    SourceLocation here() const { return current().location; }

    void advance() {
        // Staying on the endOfFile token means that callers may advance without testing for the
        // end, and that position_ never passes the last token.
        if (atEnd()) return;
        ++position_;
        // After a lookahead the next token may already be in the ring; taking another here would
        // advance the source too far.
        if (taken_ == position_) take();
    }

    // Compares the word alone and not the kind. It depends on literals carrying Word::none, as
    // Lexer::scanToken gives them.
    bool lookingAt(Spelled text) const { return current().word == text.word; }
    bool lookingAtAhead(size_t offset, Spelled text) {
        static_assert(maxLookahead < ringSize - 1);
        return offset <= maxLookahead && ahead(offset).word == text.word;
    }
    bool lookingAtIdentifier() const { return current().kind == TokenKind::identifier; }

    bool tryConsume(Spelled text) {
        if (lookingAt(text)) {
            advance();
            return true;
        }
        // ">>" closes two nested templates: take its first half.
        if (text.word == word(">") && lookingAt(">>")) {
            // The token is changed in place and position_ stays, so the second half is what the
            // next caller finds. In sequence<sequence<long>> the inner consume(">") turns ">>"
            // into a ">" one column further on, and the outer consume takes that one.
            Token &token = current();
            token.text = ">";
            token.word = word(">");
            token.location.column += 1;
            return true;
        }
        return false;
    }

    void error(diag::Number number, const std::vector<std::string> &inserts) {
        reportError(here(), number, inserts);
    }

    bool consume(Spelled text) {
        if (tryConsume(text)) return true;
        // With no token before it, there is no place to report the ";" after, so the general
        // message is used instead.
        if (text.word == word(";") && position_ > 0) return missingSemicolon();
        error(diag::expected_token,
              {"\"" + std::string(wordText(text.word)) + "\"", describe(current())});
        return false;
    }

    // A missing ";" is reported just after the token it should follow. When
    // the next token starts a later line, or closes the block, the statement
    // ends there: the next line is parsed, and its own errors reported.
    bool missingSemicolon() {
        // With "long a" on one line and "long b;" on the next, the result is true: the fault is
        // reported, a is kept and b is parsed as a member of its own. With both on one line it is
        // false, and the statement is dropped up to the ";".
        const Token &before = previous();
        reportError(afterToken(before), diag::expected_token, {"\";\"", describe(current())}, {},
                    0);
        const SourceLocation &next = current().location;
        // Line numbers of two files cannot be compared, so a token from another file counts as a
        // later line whatever its number. The names are compared as text, not as pointers.
        bool laterLine =
            std::string_view(next.file) != before.location.file || next.line > before.location.line;
        return laterLine || lookingAt("}") || atEnd();
    }

    // A name, or `what` reported as expected; a reserved word is no name
    // unless `allowReserved`.
    bool consumeIdentifier(std::string &name, const char *what, bool allowReserved = false) {
        if (!lookingAtIdentifier()) {
            error(diag::expected_token, {what, describe(current())});
            return false;
        }
        // Callers that pass allowReserved read names of the implementation section, such as
        // modifiers, where a word like "in" is harmless.
        if (!allowReserved && isReserved(current())) {
            error(diag::reserved_word_name, {current().text});
            return false;
        }
        name = current().text;
        advance();
        return true;
    }

    // "item, item, ...": parseOne reads each item; false at the first one in
    // error, which is not kept. Each is read in its place in the list, not
    // made beside it and moved in.
    template <typename Item, typename ParseOne>
    bool parseCommaList(List<Item> &items, ParseOne parseOne) {
        do {
            // At least one item is required, and "a, )" fails at the empty place after the comma.
            // A caller whose list may be empty has to test for the closing token first.
            if (!parseOne(items.emplace_back())) {
                items.pop_back();
                return false;
            }
        } while (tryConsume(","));
        return true;
    }

    // Adjacent string literals are one string, as in C.
    std::string adjacentStrings() {
        // The result is also empty when the current token is no string, so callers test the kind
        // before they call.
        std::string text;
        while (current().kind == TokenKind::string) {
            text += current().text;
            advance();
        }
        return text;
    }

    // Skips the rest of a statement: up to and including the next ";" at
    // this depth, or up to (not including) a "}" that closes the enclosing
    // block.
    void skipStatement() {
        // Counts the braces opened during the skip, so that a ";" in a nested body does not end
        // it. From "x { long a; }; long b;" the skip runs through the "};" and leaves "long b;" to
        // be parsed.
        int braces = 0;
        while (!atEnd()) {
            if (lookingAt("{")) {
                ++braces;
            } else if (lookingAt("}")) {
                // This "}" closes the enclosing block; parseBlock has to see it to end its loop.
                if (braces == 0) return;
                --braces;
                if (braces == 0) {
                    advance();
                    tryConsume(";");
                    return;
                }
            } else if (lookingAt(";") && braces == 0) {
                advance();
                return;
            }
            advance();
        }
    }

    // The statements of a block, up to its closing "}" (left for the caller)
    // or the end of input. parseStatement parses one statement and returns
    // false when it is in error; the rest of that statement is then
    // skipped, and parsing goes on with the next one.
    template <typename ParseStatement>
    void parseBlock(bool allowEmptyStatements, ParseStatement parseStatement) {
        // The loop cannot stand still: after a failed statement skipStatement either moves past a
        // ";" or a braced body, or stops at a "}" or the end of input, and both of those end the
        // loop.
        while (!stopped() && !lookingAt("}") && !atEnd()) {
            if (allowEmptyStatements && tryConsume(";")) continue;
            if (!parseStatement() && !stopped()) skipStatement();
        }
    }

    // "};" after the body of a module, an interface or an implementation
    // section; a fault is reported and the declaration is kept.
    void closeBlock() {
        // parseBlock ends at "}", at the end of input or when the parse has stopped, so a missing
        // "}" here means that the input ran out. The ";" is then not asked for, and one fault
        // gives one report.
        if (!stopped() && consume("}")) consume(";");
    }

    // Nesting guard: false (and the input abandoned) past the limit.
    struct DepthGuard {
        Parser &parser;
        bool ok;
        explicit DepthGuard(Parser &p) : parser(p), ok(true) {
            // Raised even past the limit, because the destructor lowers the count in every case.
            // Only the guard that first passes the limit reports; later ones fail silently while
            // the calls unwind.
            if (++parser.depth_ > maxNestingDepth) {
                if (!parser.abandoned_)
                    parser.error(diag::nesting_too_deep, {std::to_string(maxNestingDepth)});
                parser.abandoned_ = true;
                ok = false;
            }
        }
        ~DepthGuard() { --parser.depth_; }
    };

    // ---- Declarations --------------------------------------------------------

    // Definitions up to "}" (closing) or the end of input.
    void parseDefinitions(List<DeclarationPtr> &into, bool inInterface, bool closing) {
        for (;;) {
            parseBlock(true, [&] {
                DeclarationPtr declaration = parseDefinition(inInterface);
                // Hoisted definitions go in first, as the declaration refers to them by name:
                // "typedef struct S { long a; } T;" gives struct S and then the typedef. They are
                // kept even when the declaration itself is in error.
                for (auto &extra : hoisted_) into.push_back(std::move(extra));
                hoisted_.clear();
                if (!declaration) return false;
                into.push_back(std::move(declaration));
                return true;
            });
            // In a module or an interface the "}" is left for closeBlock.
            if (closing || stopped() || atEnd()) return;
            // A "}" at the top level closes nothing.
            error(diag::expected_declaration, {describe(current())});
            // The stray "}" must be passed here, since parseBlock would stop at it again without
            // reading anything.
            advance();
            tryConsume(";");
        }
    }

    DeclarationPtr newDeclaration(Declaration::Kind kind) {
        auto declaration = makeNode<Declaration>();
        declaration->kind = kind;
        declaration->location = here();
        return declaration;
    }

    // "keyword name" that opens a module, interface, struct, exception,
    // union or enum; the declaration stands where its name does. Null when
    // the name is missing (reported).
    DeclarationPtr parseKeywordAndName(Declaration::Kind kind, const char *what) {
        auto declaration = newDeclaration(kind);
        advance();
        // Read before the name is consumed; the location set by newDeclaration was that of the
        // keyword.
        declaration->location = here();
        if (!consumeIdentifier(declaration->name, what)) return nullptr;
        return declaration;
    }

    // "keyword type" that opens a typedef or a constant. Null when the type
    // is in error (reported).
    DeclarationPtr parseKeywordAndType(Declaration::Kind kind) {
        auto declaration = newDeclaration(kind);
        advance();
        declaration->type = parseTypeSpec(false);
        if (!declaration->type) return nullptr;
        return declaration;
    }

    // The first word decides the rule. Inside an interface, module and interface are not tested
    // for and so reach parseOperation, which rejects them because they start no type. A struct,
    // union or enum at this point is a definition statement: a ";" must follow its body, not a
    // declarator.
    DeclarationPtr parseDefinition(bool inInterface) {
        DepthGuard guard(*this);
        if (!guard.ok) return nullptr;
        if (!inInterface && lookingAt("module")) return parseModule();
        if (!inInterface && lookingAt("interface")) return parseInterface();
        if (lookingAt("typedef")) return parseTypedef();
        if (lookingAt("struct")) return finish(parseStruct(Declaration::Kind::structDecl));
        if (lookingAt("exception")) return finish(parseStruct(Declaration::Kind::exceptionDecl));
        if (lookingAt("union")) return finish(parseUnion());
        if (lookingAt("enum")) return finish(parseEnum());
        if (lookingAt("const")) return parseConst();
        if (inInterface) {
            if (lookingAt("attribute") || lookingAt("readonly")) return parseAttribute();
            if (lookingAt("implementation")) return parseImplementation();
            return parseOperation();
        }
        error(diag::expected_declaration, {describe(current())});
        return nullptr;
    }

    // A struct/union/enum definition statement ends with ";".
    DeclarationPtr finish(DeclarationPtr declaration) {
        // A null declaration is passed on without asking for the ";", as its fault has been
        // reported.
        if (!declaration || !consume(";")) return nullptr;
        return declaration;
    }

    DeclarationPtr parseModule() {
        auto module = parseKeywordAndName(Declaration::Kind::module, "a module name");
        // If the name is missing, the body is not parsed at all: the null result makes parseBlock
        // skip it as one statement, counting its braces.
        if (!module || !consume("{")) return nullptr;
        parseDefinitions(module->body, false, true);
        closeBlock();
        return module;
    }

    DeclarationPtr parseInterface() {
        auto interface = parseKeywordAndName(Declaration::Kind::interface, "an interface name");
        if (!interface) return nullptr;
        // "interface A;" only announces the name. The kind is changed afterwards, because the node
        // was made before the ";" could be seen. The test precedes the one for ":", so a forward
        // declaration has no parents.
        if (tryConsume(";")) {
            interface->kind = Declaration::Kind::forwardInterface;
            return interface;
        }
        if (tryConsume(":") && !parseScopedNames(interface->parents)) return nullptr;
        if (!consume("{")) return nullptr;
        parseDefinitions(interface->body, true, true);
        closeBlock();
        return interface;
    }

    DeclarationPtr parseTypedef() {
        auto typedefDecl = parseKeywordAndType(Declaration::Kind::typedefDecl);
        // The typedef itself keeps the location of its keyword, while each new name is a
        // declarator with its own.
        if (!typedefDecl || !parseDeclarators(typedefDecl->declarators, true)) return nullptr;
        if (!consume(";")) return nullptr;
        return typedefDecl;
    }

    // struct S { members } / exception E { members }, without the ";".
    DeclarationPtr parseStruct(Declaration::Kind kind) {
        auto structDecl = parseKeywordAndName(
            kind, kind == Declaration::Kind::structDecl ? "a struct name" : "an exception name");
        if (!structDecl || !consume("{")) return nullptr;
        // Empty statements are off, so a stray ";" reaches parseTypeSpec and is reported there. A
        // member in error is dropped, but the struct and its other members are kept.
        parseBlock(false, [&] {
            Member member;
            member.location = here();
            if (!parseMemberDeclaration(member)) return false;
            structDecl->members.push_back(std::move(member));
            return true;
        });
        // When the parse has stopped, the half-read declaration is dropped and its "}" is not
        // reported as missing.
        if (stopped() || !consume("}")) return nullptr;
        return structDecl;
    }

    // "type name, name[N];" of a struct, exception or union member.
    bool parseMemberDeclaration(Member &member) {
        member.type = parseTypeSpec(false);
        return member.type && parseDeclarators(member.declarators, true) && consume(";");
    }

    // union U switch (T) { case 1: long a; default: char b; }, without the ";".
    DeclarationPtr parseUnion() {
        auto unionDecl = parseKeywordAndName(Declaration::Kind::unionDecl, "a union name");
        if (!unionDecl || !consume("switch") || !consume("(")) return nullptr;
        // An enum may be defined right here, as in "switch (enum E { a, b })"; it goes to hoisted_
        // and the union refers to it by name.
        unionDecl->type = parseTypeSpec(false);
        if (!unionDecl->type || !consume(")") || !consume("{")) return nullptr;
        parseBlock(false, [&] {
            Member member;
            member.location = here();
            bool ok = true;
            if (!lookingAt("case") && !lookingAt("default")) {
                error(diag::expected_token, {"\"case\" or \"default\"", describe(current())});
                ok = false;
            }
            // Gathers all labels ahead of one member: "case 1: case 2: long a;" gives a single
            // member with two labels, and "default:" may stand among them. A missing ":" clears ok
            // and ends the loop.
            while (ok && (lookingAt("case") || lookingAt("default"))) {
                if (tryConsume("default")) {
                    member.isDefaultCase = true;
                } else {
                    advance();
                    ExpressionPtr label = parseExpression();
                    if (!label) {
                        ok = false;
                        break;
                    }
                    member.caseLabels.push_back(std::move(label));
                }
                if (!consume(":")) ok = false;
            }
            ok = ok && parseMemberDeclaration(member);
            if (ok) unionDecl->members.push_back(std::move(member));
            return ok;
        });
        if (stopped() || !consume("}")) return nullptr;
        return unionDecl;
    }

    // enum E { a, b }, without the ";".
    DeclarationPtr parseEnum() {
        auto enumDecl = parseKeywordAndName(Declaration::Kind::enumDecl, "an enum name");
        if (!enumDecl || !consume("{")) return nullptr;
        // Each turn must read a name, so neither an empty enum nor a comma before the "}" is
        // accepted. The two lists grow together: location i belongs to enumerator i.
        do {
            SourceLocation location = here();
            std::string enumerator;
            if (!consumeIdentifier(enumerator, "an enumerator")) return nullptr;
            enumDecl->enumerators.push_back(std::move(enumerator));
            enumDecl->enumeratorLocations.push_back(location);
        } while (tryConsume(","));
        if (!consume("}")) return nullptr;
        return enumDecl;
    }

    DeclarationPtr parseConst() {
        auto constDecl = parseKeywordAndType(Declaration::Kind::constDecl);
        if (!constDecl) return nullptr;
        // Moves the location from the const keyword to the name, which has to happen before
        // consumeIdentifier steps past it.
        constDecl->location = here();
        if (!consumeIdentifier(constDecl->name, "a constant name") || !consume("=")) return nullptr;
        constDecl->value = parseExpression();
        if (!constDecl->value || !consume(";")) return nullptr;
        return constDecl;
    }

    DeclarationPtr parseAttribute() {
        auto attribute = newDeclaration(Declaration::Kind::attribute);
        attribute->readonly = tryConsume("readonly");
        if (!consume("attribute")) return nullptr;
        attribute->type = parseTypeSpec(false);
        if (!attribute->type) return nullptr;
        // Arrays are switched off, so a "[" after the name is left unread and reported as standing
        // where the ";" should be.
        if (!parseDeclarators(attribute->declarators, false) || !consume(";")) return nullptr;
        return attribute;
    }

    DeclarationPtr parseOperation() {
        auto operation = newDeclaration(Declaration::Kind::operation);
        operation->oneway = tryConsume("oneway");
        // A token that can begin no result type is reported as a missing declaration rather than a
        // missing type. Stray text in an interface body ends up here, as parseDefinition has no
        // other rule left for it.
        if (!isTypeStart() && !lookingAt("void")) {
            error(diag::expected_declaration, {describe(current())});
            return nullptr;
        }
        operation->type = parseTypeSpec(true);
        if (!operation->type) return nullptr;
        operation->location = here();
        if (!consumeIdentifier(operation->name, "an operation name") || !consume("("))
            return nullptr;
        // parseCommaList wants at least one item, so the empty "()" is tested for first.
        if (!lookingAt(")") &&
            !parseCommaList(operation->parameters, [&](Parameter &p) { return parseParameter(p); }))
            return nullptr;
        if (!consume(")")) return nullptr;
        // raises must come before context; in the other order the word raises is reported where
        // the ";" is due. Neither list may be empty.
        if (tryConsume("raises")) {
            if (!consume("(") || !parseScopedNames(operation->raises) || !consume(")"))
                return nullptr;
        }
        if (tryConsume("context")) {
            operation->hasContext = true;
            if (!consume("(") ||
                !parseCommaList(operation->context,
                                [&](std::string &name) { return parseContextName(name); }) ||
                !consume(")"))
                return nullptr;
        }
        if (!consume(";")) return nullptr;
        return operation;
    }

    // "in long count": a mode, a type and a declarator.
    bool parseParameter(Parameter &parameter) {
        parameter.location = here();
        // The mode is mandatory. "inout" is one token with a word of its own, so testing "in"
        // first does not cut it in two.
        if (tryConsume("in")) {
            parameter.mode = ParameterMode::in;
        } else if (tryConsume("out")) {
            parameter.mode = ParameterMode::out;
        } else if (tryConsume("inout")) {
            parameter.mode = ParameterMode::inout;
        } else {
            error(diag::expected_token, {"\"in\", \"out\" or \"inout\"", describe(current())});
            return false;
        }
        parameter.type = parseTypeSpec(false);
        return parameter.type && parseDeclarator(parameter.declarator, true);
    }

    bool parseContextName(std::string &name) {
        // Takes exactly one literal and joins nothing: in ("a" "b") the second one is reported
        // where "," or ")" should be.
        if (current().kind != TokenKind::string) {
            error(diag::expected_token, {"a context name (string literal)", describe(current())});
            return false;
        }
        name = current().text;
        advance();
        return true;
    }

    // ---- The implementation section --------------------------------------------

    DeclarationPtr parseImplementation() {
        auto implementation = newDeclaration(Declaration::Kind::implementation);
        advance();
        if (!consume("{")) return nullptr;
        // A struct, union or enum defined inside a data item goes through hoisted_ into the body
        // of the interface, ahead of the implementation section.
        parseBlock(true, [&] {
            ImplementationItem item;
            item.location = here();
            if (!parseImplementationItem(item)) return false;
            implementation->implementation.push_back(std::move(item));
            return true;
        });
        closeBlock();
        return implementation;
    }

    // One statement of an implementation section.
    bool parseImplementationItem(ImplementationItem &item) {
        // Special only before ":". With "releaseorder = x;" the word is an ordinary modifier name
        // and is handled further down.
        if (lookingAt("releaseorder") && lookingAtAhead(1, ":")) return parseReleaseOrder(item);
        // Followed by ":", "=" or ";" the word passthru is a target or a modifier of that name;
        // anything else makes it a passthru statement.
        if (lookingAt("passthru") && !lookingAtAhead(1, ":") && !lookingAtAhead(1, "=") &&
            !lookingAtAhead(1, ";"))
            return parsePassthru(item);
        // The second token decides: "x: m;" has a target, "x = 1;" and "x;" are modifiers, and "T
        // x;" falls through to a data item. So does "A::B x;", because "::" is one token and not
        // ":". Basic type words are kept out, so "long;" is reported as an incomplete data item
        // and not taken for a modifier.
        if (lookingAtIdentifier() && !isBasicTypeWord()) {
            if (lookingAtAhead(1, ":")) return parseTargetModifiers(item);
            if (lookingAtAhead(1, "=") || lookingAtAhead(1, ";")) return parseClassModifier(item);
        }
        return parseDataItem(item);
    }

    // releaseorder: a, b;
    bool parseReleaseOrder(ImplementationItem &item) {
        item.kind = ImplementationItem::Kind::releaseOrder;
        // The two steps pass the word and the ":", both already seen by parseImplementationItem.
        advance();
        advance();
        // The list may be empty, and reserved words are accepted as names in it.
        if (!lookingAt(";") && !parseCommaList(item.releaseOrder, [&](ReleaseOrderName &name) {
                name.location = here();
                return consumeIdentifier(name.name, "a release-order name", true);
            }))
            return false;
        return consume(";");
    }

    // passthru C_xih = "text";
    bool parsePassthru(ImplementationItem &item) {
        item.kind = ImplementationItem::Kind::passthru;
        advance();
        // Saved before the key is consumed, since error() would point at the token after it.
        SourceLocation keyLocation = here();
        if (!consumeIdentifier(item.passthruKey, "a passthru name", true)) return false;
        if (item.passthruKey != "C_xih" && item.passthruKey != "C_xih_after" &&
            item.passthruKey != "C_ih" && item.passthruKey != "C_ih_after") {
            reportError(keyLocation, diag::unknown_passthru_key, {item.passthruKey});
            return false;
        }
        if (!consume("=")) return false;
        if (current().kind != TokenKind::string) {
            error(diag::expected_token, {"a string literal", describe(current())});
            return false;
        }
        item.passthruText = adjacentStrings();
        return consume(";");
    }

    // target: mod, mod = value;
    bool parseTargetModifiers(ImplementationItem &item) {
        item.kind = ImplementationItem::Kind::targetModifiers;
        item.target = current().text;
        // Passes the target and then the ":"; the target's text has to be copied before this.
        advance();
        advance();
        return parseCommaList(item.modifiers, [&](Modifier &m) { return parseModifier(m); }) &&
               consume(";");
    }

    // name = value;  name;
    bool parseClassModifier(ImplementationItem &item) {
        item.kind = ImplementationItem::Kind::classModifier;
        return parseModifier(item.modifier) && consume(";");
    }

    // long count;
    bool parseDataItem(ImplementationItem &item) {
        item.kind = ImplementationItem::Kind::data;
        item.type = parseTypeSpec(false);
        return item.type && parseDeclarators(item.declarators, true) && consume(";");
    }

    bool parseModifier(Modifier &modifier) {
        modifier.location = here();
        if (!consumeIdentifier(modifier.name, "a modifier name", true)) return false;
        // modifier.value is assigned only after an "=" whose value has been read, which sets
        // "name;" apart from "name = value;".
        if (tryConsume("=")) {
            std::string value;
            if (!parseModifierValue(value)) return false;
            modifier.value = std::move(value);
        }
        return true;
    }

    // Identifier or scoped name, number (with a sign), or adjacent strings.
    bool parseModifierValue(std::string &value) {
        if (current().kind == TokenKind::string) {
            value += adjacentStrings();
            return true;
        }
        if (lookingAt("-") || lookingAt("+")) {
            // A minus is kept and a plus is dropped: "- 5" gives "-5" and "+5" gives "5". Only a
            // number may follow a sign, so "-name" is reported.
            value = lookingAt("-") ? "-" : "";
            advance();
            if (current().kind != TokenKind::integer && current().kind != TokenKind::floating) {
                error(diag::expected_modifier_value, {describe(current())});
                return false;
            }
        }
        if (current().kind == TokenKind::integer || current().kind == TokenKind::floating ||
            current().kind == TokenKind::character) {
            value += current().text;
            advance();
            return true;
        }
        if (lookingAtIdentifier() || lookingAt("::")) {
            ScopedName name;
            // Reserved words pass here, so TRUE can be a value. The parts are joined again as
            // written: "A::B" gives "A::B".
            if (!parseScopedName(name, false)) return false;
            value = name.text();
            return true;
        }
        error(diag::expected_modifier_value, {describe(current())});
        return false;
    }

    // ---- Types and declarators ------------------------------------------------

    bool isBasicTypeWord() const {
        return lookingAtIdentifier() && basicTypeWords[static_cast<unsigned char>(current().word)];
    }

    bool isTypeStart() const {
        if (lookingAt("::")) return true;
        if (!lookingAtIdentifier()) return false;
        // void is a basic type word, but only an operation may have it as its result, so
        // parseOperation asks for it separately.
        if (isBasicTypeWord()) return !lookingAt("void");
        return !isReserved(current());
    }

    // A type; allowVoid for operation results. Struct, union and enum
    // definitions inside a type are hoisted to the enclosing scope.
    TypePtr parseTypeSpec(bool allowVoid) {
        // Nested sequences and structs within structs recurse through this method, so the guard
        // here limits both.
        DepthGuard guard(*this);
        if (!guard.ok) return nullptr;
        auto type = makeNode<TypeSpec>();
        type->location = here();
        if (lookingAt("struct") || lookingAt("union") || lookingAt("enum")) {
            DeclarationPtr definition = lookingAt("struct")
                                            ? parseStruct(Declaration::Kind::structDecl)
                                        : lookingAt("union") ? parseUnion()
                                                             : parseEnum();
            if (!definition) return nullptr;
            type->kind = TypeSpec::Kind::named;
            type->name.parts.push_back(definition->name);
            type->name.location = definition->location;
            // A definition is added after those inside it, since its members are parsed first:
            // "typedef struct A { struct B { long x; } b; } T;" hoists B and then A, which leaves
            // each type ahead of its use.
            hoisted_.push_back(std::move(definition));
            return type;
        }
        // Where void is not allowed, no later test accepts it either, and it is reported at the
        // end as an expected type.
        if (allowVoid && tryConsume("void")) {
            type->basicName = "void";
            return type;
        }
        if (tryConsume("unsigned")) {
            if (tryConsume("short")) {
                type->basicName = "unsigned short";
            } else if (tryConsume("long")) {
                // The second "long" is optional; without one the next token is left for the
                // declarator.
                type->basicName = tryConsume("long") ? "unsigned long long" : "unsigned long";
            } else {
                error(diag::expected_token, {"\"short\" or \"long\"", describe(current())});
                return nullptr;
            }
            return type;
        }
        if (tryConsume("long")) {
            type->basicName = tryConsume("long") ? "long long" : "long";
            return type;
        }
        if (lookingAtIdentifier() &&
            oneWordBasicTypes[static_cast<unsigned char>(current().word)]) {
            type->basicName = wordText(current().word);
            advance();
            return type;
        }
        if (tryConsume("string")) {
            type->kind = TypeSpec::Kind::string;
            if (tryConsume("<")) {
                type->bound = parseBound();
                if (!type->bound || !consume(">")) return nullptr;
            }
            return type;
        }
        if (tryConsume("sequence")) {
            type->kind = TypeSpec::Kind::sequence;
            if (!consume("<")) return nullptr;
            type->element = parseTypeSpec(false);
            if (!type->element) return nullptr;
            if (tryConsume(",")) {
                type->bound = parseBound();
                if (!type->bound) return nullptr;
            }
            if (!consume(">")) return nullptr;
            return type;
        }
        if (isTypeStart()) {
            type->kind = TypeSpec::Kind::named;
            if (!parseScopedName(type->name)) return nullptr;
            return type;
        }
        error(diag::expected_type, {describe(current())});
        return nullptr;
    }

    bool parseScopedName(ScopedName &name, bool rejectReserved = true) {
        name.location = here();
        // "::A::B" sets fromRoot and gives the parts A and B. A "::" with no name after it is
        // reported by consumeIdentifier.
        if (tryConsume("::")) name.fromRoot = true;
        do {
            std::string part;
            if (!consumeIdentifier(part, "a name", !rejectReserved)) return false;
            name.parts.push_back(std::move(part));
        } while (tryConsume("::"));
        return true;
    }

    // "A, B::C": the parents of an interface, the exceptions an operation raises.
    bool parseScopedNames(List<ScopedName> &names) {
        return parseCommaList(names, [&](ScopedName &name) { return parseScopedName(name); });
    }

    bool parseDeclarator(Declarator &declarator, bool allowArrays) {
        declarator.location = here();
        if (!consumeIdentifier(declarator.name, "a name")) return false;
        // Bounds are kept in the order written: "m[2][3]" gives 2 and then 3. An empty "[]" is
        // reported, since parseExpression needs a value.
        while (allowArrays && tryConsume("[")) {
            ExpressionPtr bound = parseExpression();
            if (!bound || !consume("]")) return false;
            declarator.arrayBounds.push_back(std::move(bound));
        }
        return true;
    }

    bool parseDeclarators(List<Declarator> &declarators, bool allowArrays) {
        return parseCommaList(declarators, [&](Declarator &declarator) {
            return parseDeclarator(declarator, allowArrays);
        });
    }

    // ---- Constant expressions -----------------------------------------------------

    ExpressionPtr parseExpression() { return parseBinary(0); }

    ExpressionPtr parseBound() {
        // The outer value is restored even when the bound is in error, or a later shift outside
        // any bound would be cut off.
        bool outer = inBound_;
        inBound_ = true;
        ExpressionPtr bound = parseExpression();
        inBound_ = outer;
        return bound;
    }

    // The operand recursion is bounded by the precedence levels; nesting
    // depth is counted in parseUnary (parentheses and unary chains).
    ExpressionPtr parseBinary(int minimum) {
        ExpressionPtr left = parseUnary();
        while (left && current().kind == TokenKind::punctuation) {
            int level = binaryPrecedence(current().text);
            // The token is left whole for tryConsume(">") to split: in sequence<string<8>> the
            // bound ends after the 8. A shift within a bound needs parentheses, as in string<(16
            // >> 1)>.
            if (inBound_ && lookingAt(">>")) break;
            // Stopping at an equal level makes operators group to the left. In "8 - 2 - 1" the
            // right side is read with minimum 5 and stops at the second "-", which gives (8 - 2) -
            // 1. In "1 + 2 * 3" the "*" has level 6, above 5, so the right side takes 2 * 3.
            if (level == 0 || level <= minimum) break;
            auto binary = makeNode<Expression>();
            binary->kind = Expression::Kind::binary;
            binary->text = current().text;
            binary->location = here();
            advance();
            ExpressionPtr right = parseBinary(level);
            if (!right) return nullptr;
            binary->left = std::move(left);
            binary->right = std::move(right);
            left = std::move(binary);
        }
        return left;
    }

    ExpressionPtr parseUnary() {
        DepthGuard guard(*this);
        if (!guard.ok) return nullptr;
        auto expression = makeNode<Expression>();
        expression->location = here();
        if (lookingAt("-") || lookingAt("+") || lookingAt("~")) {
            expression->kind = Expression::Kind::unary;
            expression->text = current().text;
            advance();
            // A sign binds tighter than every binary operator: "-2 * 3" is (-2) * 3. Each further
            // sign recurses once more and is counted by the guard.
            expression->left = parseUnary();
            if (!expression->left) return nullptr;
            return expression;
        }
        if (tryConsume("(")) {
            bool outer = inBound_;
            inBound_ = false;  // (a >> b) shifts again
            ExpressionPtr inner = parseExpression();
            // Restored before the result is tested, so that a fault inside the parentheses does
            // not leave the flag cleared.
            inBound_ = outer;
            if (!inner || !consume(")")) return nullptr;
            // Parentheses get no node of their own, as the shape of the tree already keeps the
            // grouping.
            return inner;
        }
        switch (current().kind) {
        case TokenKind::integer:
            expression->kind = Expression::Kind::integer;
            break;
        case TokenKind::floating:
            expression->kind = Expression::Kind::floating;
            break;
        case TokenKind::string:
            expression->kind = Expression::Kind::string;
            break;
        case TokenKind::character:
            expression->kind = Expression::Kind::character;
            break;
        case TokenKind::identifier:
            // Both words are reserved, so parseScopedName would refuse them; they have to be
            // caught before it.
            if (lookingAt("TRUE") || lookingAt("FALSE")) {
                expression->kind = Expression::Kind::boolean;
                break;
            }
            expression->kind = Expression::Kind::name;
            if (!parseScopedName(expression->name)) return nullptr;
            return expression;
        case TokenKind::punctuation:
            if (lookingAt("::")) {
                expression->kind = Expression::Kind::name;
                if (!parseScopedName(expression->name)) return nullptr;
                return expression;
            }
            [[fallthrough]];
        default:
            error(diag::expected_constant, {describe(current())});
            return nullptr;
        }
        // adjacentStrings has already moved past its tokens, so this case must not reach the
        // advance below.
        if (expression->kind == Expression::Kind::string) {
            expression->text = adjacentStrings();
            return expression;
        }
        expression->text = current().text;
        advance();
        return expression;
    }
};

}  // namespace

// A higher level binds tighter. 0 means no binary operator of a constant expression, which is how
// parseBinary comes to stop at ">", "," or ")".
int syntax::binaryPrecedence(std::string_view op) {
    if (op == "|") return 1;
    if (op == "^") return 2;
    if (op == "&") return 3;
    if (op == "<<" || op == ">>") return 4;
    if (op == "+" || op == "-") return 5;
    if (op == "*" || op == "/" || op == "%") return 6;
    return 0;
}

std::string syntax::ScopedName::text() const {
    // Rebuilds the written form: fromRoot with the parts A and B gives "::A::B".
    std::string joined = fromRoot ? "::" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "::";
        joined += parts[i];
    }
    return joined;
}

syntax::Expression::~Expression() {
    // A long chain such as "1 + 1 + 1 ..." grows a left branch with one level per operator, which
    // the nesting guard does not count. Releasing it by recursion would use stack for every level,
    // so the nodes wait in a list instead.
    std::vector<ExpressionPtr> pending;
    if (left) pending.push_back(std::move(left));
    if (right) pending.push_back(std::move(right));
    while (!pending.empty()) {
        ExpressionPtr node = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before node is destroyed at the end of the turn; its own
        // destructor then finds none, and the recursion stays one level deep.
        if (node->left) pending.push_back(std::move(node->left));
        if (node->right) pending.push_back(std::move(node->right));
    }
}

TranslationUnit parse(TokenSource &tokens) {
    NodeArena nodes;
    // Stays in scope for the whole parse, so that every makeNode call of the parser runs while it
    // is active. It therefore has to come before the Parser.
    NodeArena::Filling filling(nodes);
    Parser parser(tokens);
    return parser.parseTranslationUnit();
}

}  // namespace vekc::front
