// The parser: what each declaration parses into, and the errors of bad
// input with their positions and recovery.
#include <gtest/gtest.h>

#include "compilation_fixture.h"
#include "scratch_directory.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/frontend/parser.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"

namespace {

using namespace vekc::front;
using namespace vekc::front::syntax;

// Parses small declarations from a real file and checks the resulting syntax tree, or the
// diagnostics when the input is bad. parseText() writes the text to a scratch file, opens it with
// the preprocessor and hands that to the parser, so reports of both stages land in the same shared
// list. Tests of good input first assert that there are no errors and then walk the tree by index.
// Tests of bad input compare the reported positions and call resetCompilation() between texts,
// because the list otherwise keeps growing.
class ParserTest : public CompilationFixture {
protected:
    // Each call reuses the same path and replaces the previous text. The Preprocessor is local, so
    // the returned tree is examined after its token source is gone.
    TranslationUnit parseText(const std::string &text) {
        std::string path = scratch_.path() + "/parsed.idl";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the preprocessor opens the file. Binary mode keeps the bytes as given, which the
        // expected lines and columns depend on.
        std::ofstream(path, std::ios::binary) << text;
        Preprocessor source(path, {});
        return parse(source);
    }

    // "line:column:number" of every diagnostic.
    static std::vector<std::string> reported() {
        // One entry per diagnostic in the order reported, so a comparison checks order and count
        // as well as positions.
        std::vector<std::string> places;
        for (const vekc::Diagnostic &diagnostic : vekc::diagnostics()) {
            places.push_back(std::to_string(diagnostic.line) + ":" +
                             std::to_string(diagnostic.column) + ":" +
                             std::to_string(diagnostic.number));
        }
        return places;
    }

    ScratchDirectory scratch_;
};

TEST_F(ParserTest, ModulesInterfacesAndParents) {
    TranslationUnit unit = parseText("module Outer { module Inner {\n"
                                     "  interface Later;\n"
                                     "  interface Shape : ::Base, Outer::Other, Plain { };\n"
                                     "}; };\n"
                                     "module Outer { };\n");
    ASSERT_EQ(vekc::errorCount(), 0) << testing::PrintToString(reported());
    // The second "module Outer" remains a declaration of its own; the parser does not merge it
    // into the first.
    ASSERT_EQ(unit.declarations.size(), 2u);
    const Declaration &outer = *unit.declarations[0];
    EXPECT_EQ(outer.kind, Declaration::Kind::module);
    EXPECT_EQ(outer.name, "Outer");
    const Declaration &inner = *outer.body.at(0);
    ASSERT_EQ(inner.body.size(), 2u);
    EXPECT_EQ(inner.body[0]->kind, Declaration::Kind::forwardInterface);
    const Declaration &shape = *inner.body[1];
    EXPECT_EQ(shape.kind, Declaration::Kind::interface);
    EXPECT_EQ(shape.name, "Shape");
    EXPECT_EQ(shape.location.line, 3);
    // The location is that of the name, not of the keyword: two blanks, "interface" and another
    // blank put Shape at column 13.
    EXPECT_EQ(shape.location.column, 13);
    ASSERT_EQ(shape.parents.size(), 3u);
    // Parent names keep their spelling, including the leading "::"; nothing is looked up, as Base
    // and the others are not declared in this text.
    EXPECT_EQ(shape.parents[0].text(), "::Base");
    EXPECT_EQ(shape.parents[1].text(), "Outer::Other");
    EXPECT_EQ(shape.parents[2].text(), "Plain");
}

TEST_F(ParserTest, TypesOfEveryForm) {
    TranslationUnit unit = parseText(
        "typedef unsigned long long Big, Grid[3][4];\n"
        "typedef sequence<sequence<string<8>, (4 >> 1)>> Nested;\n"
        "typedef struct Point { long x, y; double weights[2]; } PointAlias;\n"
        "union Value switch (long) { case 1: case 2: long number; default: char letter; };\n"
        "enum Color { red, green, blue };\n"
        "const long mask = (1 << 4) | ~0x0F - -3 % 2;\n"
        "exception Failed { string reason; };\n"
        "const string greeting = \"Hello, \" \"world\";\n");
    ASSERT_EQ(vekc::errorCount(), 0) << testing::PrintToString(reported());
    const auto &declarations = unit.declarations;
    // Eight statements give nine declarations, so the indexes below are one ahead of the
    // statements from the typedef of Point on.
    ASSERT_EQ(declarations.size(), 9u);  // the struct inside the typedef comes first

    const Declaration &big = *declarations[0];
    // Both names of the typedef share one type; the array bounds belong to the declarator, so Grid
    // has two and the type itself is unchanged.
    EXPECT_EQ(big.type->basicName, "unsigned long long");
    ASSERT_EQ(big.declarators.size(), 2u);
    EXPECT_EQ(big.declarators[1].name, "Grid");
    EXPECT_EQ(big.declarators[1].arrayBounds.size(), 2u);

    // ">>" closes two sequences.
    const TypeSpec &outer = *declarations[1]->type;
    EXPECT_EQ(outer.kind, TypeSpec::Kind::sequence);
    EXPECT_EQ(outer.bound, nullptr);
    const TypeSpec &inner = *outer.element;
    EXPECT_EQ(inner.kind, TypeSpec::Kind::sequence);
    ASSERT_NE(inner.bound, nullptr);
    // The shift inside the parentheses is the inner sequence's bound. The parentheses leave no
    // node of their own, so the bound is the shift itself, and the ">>" after them is split to
    // close the inner and the outer sequence.
    EXPECT_EQ(inner.bound->text, ">>");
    EXPECT_EQ(inner.element->kind, TypeSpec::Kind::string);
    ASSERT_NE(inner.element->bound, nullptr);

    EXPECT_EQ(declarations[2]->kind, Declaration::Kind::structDecl);
    // Members count by statement, not by name: "long x, y" is one and "double weights[2]" the
    // other.
    EXPECT_EQ(declarations[2]->members.size(), 2u);
    EXPECT_EQ(declarations[3]->kind, Declaration::Kind::typedefDecl);
    // The typedef refers to the struct by name instead of holding its definition.
    EXPECT_EQ(declarations[3]->type->name.text(), "Point");

    const Declaration &value = *declarations[4];
    ASSERT_EQ(value.members.size(), 2u);
    // Consecutive case labels are gathered on the one member that follows them.
    EXPECT_EQ(value.members[0].caseLabels.size(), 2u);
    EXPECT_TRUE(value.members[1].isDefaultCase);

    const List<std::string> &enumerators = declarations[5]->enumerators;
    EXPECT_EQ(std::vector<std::string>(enumerators.begin(), enumerators.end()),
              (std::vector<std::string>{"red", "green", "blue"}));

    // Precedence: | binds loosest, then <<, then -, then unary.
    const Expression &mask = *declarations[6]->value;
    ASSERT_EQ(mask.kind, Expression::Kind::binary);
    EXPECT_EQ(mask.text, "|");
    EXPECT_EQ(mask.left->text, "<<");
    EXPECT_EQ(mask.right->text, "-");
    EXPECT_EQ(mask.right->left->kind, Expression::Kind::unary);
    EXPECT_EQ(mask.right->right->text, "%");

    EXPECT_EQ(declarations[7]->kind, Declaration::Kind::exceptionDecl);
    // Adjacent string literals are one string.
    EXPECT_EQ(declarations[8]->value->text, "Hello, world");
}

TEST_F(ParserTest, OperationsAndAttributes) {
    TranslationUnit unit = parseText(
        "interface Shop {\n"
        "  oneway void ping();\n"
        "  Item buy(in long count, out string receipt, inout Item::Kind kind, in long v[10])\n"
        "      raises (SoldOut, ::Errors::Closed) context (\"user\", \"lang\");\n"
        "  readonly attribute long size, weight;\n"
        "  attribute string name;\n"
        "};\n");
    ASSERT_EQ(vekc::errorCount(), 0) << testing::PrintToString(reported());
    const auto &body = unit.declarations.at(0)->body;
    // The two names of "size, weight" stay in one attribute declaration with two declarators, so
    // the interface has four entries, not five.
    ASSERT_EQ(body.size(), 4u);
    EXPECT_TRUE(body[0]->oneway);
    EXPECT_EQ(body[0]->type->basicName, "void");

    const Declaration &buy = *body[1];
    EXPECT_EQ(buy.name, "buy");
    EXPECT_EQ(buy.location.line, 3);
    ASSERT_EQ(buy.parameters.size(), 4u);
    EXPECT_EQ(buy.parameters[0].mode, ParameterMode::in);
    EXPECT_EQ(buy.parameters[1].mode, ParameterMode::out);
    EXPECT_EQ(buy.parameters[2].mode, ParameterMode::inout);
    EXPECT_EQ(buy.parameters[2].type->name.text(), "Item::Kind");
    // As in a typedef, the array bound of v[10] is held by the parameter's declarator and not by
    // its type.
    EXPECT_EQ(buy.parameters[3].declarator.arrayBounds.size(), 1u);
    ASSERT_EQ(buy.raises.size(), 2u);
    EXPECT_EQ(buy.raises[1].text(), "::Errors::Closed");
    EXPECT_TRUE(buy.hasContext);
    // The List is copied into a std::vector so that it can be compared with the expected one in a
    // single step.
    EXPECT_EQ(std::vector<std::string>(buy.context.begin(), buy.context.end()),
              (std::vector<std::string>{"user", "lang"}));

    EXPECT_TRUE(body[2]->readonly);
    EXPECT_EQ(body[2]->declarators.size(), 2u);
    EXPECT_FALSE(body[3]->readonly);
}

TEST_F(ParserTest, ImplementationItems) {
    TranslationUnit unit = parseText("interface A {\n"
                                     "  implementation {\n"
                                     "    releaseorder: f, _get_size, count;\n"
                                     "    majorversion = 2;\n"
                                     "    shadow;\n"
                                     "    align = -4;\n"
                                     "    metaclass = Meta::Class;\n"
                                     "    classinit = \"init\" \"Routine\";\n"
                                     "    f: procedure, apply = myStub, descriptor = \"x\";\n"
                                     "    passthru C_xih_after = \"line one\\n\" \"line two\\n\";\n"
                                     "    long count;\n"
                                     "    char name[32], tag;\n"
                                     "    Other::Type peer;\n"
                                     "  };\n"
                                     "};\n");
    ASSERT_EQ(vekc::errorCount(), 0) << testing::PrintToString(reported());
    const Declaration &implementation = *unit.declarations.at(0)->body.at(0);
    const auto &items = implementation.implementation;
    using Kind = ImplementationItem::Kind;
    // Items keep the order of the text: the release order at 0, class modifiers at 1 to 5, the
    // modifiers of f at 6, the passthru at 7 and data at 8 to 10.
    ASSERT_EQ(items.size(), 11u);

    EXPECT_EQ(items[0].kind, Kind::releaseOrder);
    ASSERT_EQ(items[0].releaseOrder.size(), 3u);
    EXPECT_EQ(items[0].releaseOrder[1].name, "_get_size");

    // A null value stands for a modifier written without "=", which the parser must leave without
    // a value instead of giving it an empty one.
    struct Expected {
        const char *name;
        const char *value;  // null: no value
    };
    // Values are kept as text whatever their form: the sign stays with the number in "-4", a
    // scoped name is joined with its "::", and adjacent strings become one without quotes.
    const Expected classModifiers[] = {{"majorversion", "2"},
                                       {"shadow", nullptr},
                                       {"align", "-4"},
                                       {"metaclass", "Meta::Class"},
                                       {"classinit", "initRoutine"}};
    for (size_t i = 0; i < std::size(classModifiers); ++i) {
        // The class modifiers start after the release order, hence the offset of one.
        const ImplementationItem &item = items[1 + i];
        EXPECT_EQ(item.kind, Kind::classModifier) << i;
        EXPECT_EQ(item.modifier.name, classModifiers[i].name);
        if (classModifiers[i].value) {
            EXPECT_EQ(item.modifier.value, classModifiers[i].value);
        } else {
            EXPECT_FALSE(item.modifier.value.has_value()) << item.modifier.name;
        }
    }

    const ImplementationItem &targeted = items[6];
    EXPECT_EQ(targeted.kind, Kind::targetModifiers);
    EXPECT_EQ(targeted.target, "f");
    ASSERT_EQ(targeted.modifiers.size(), 3u);
    EXPECT_FALSE(targeted.modifiers[0].value.has_value());
    // A bare name and a quoted string both arrive as plain text, so the tree's value does not show
    // which was written.
    EXPECT_EQ(targeted.modifiers[1].value, "myStub");
    EXPECT_EQ(targeted.modifiers[2].value, "x");

    EXPECT_EQ(items[7].kind, Kind::passthru);
    EXPECT_EQ(items[7].passthruKey, "C_xih_after");
    // The C++ literal above holds a backslash and an n, so the parsed text has real newlines only
    // because the escapes were resolved before the pieces were joined.
    EXPECT_EQ(items[7].passthruText, "line one\nline two\n");

    EXPECT_EQ(items[8].kind, Kind::data);
    // "char name[32], tag" is one data item with two declarators, and only the first has a bound.
    EXPECT_EQ(items[9].declarators.size(), 2u);
    EXPECT_EQ(items[9].declarators[0].arrayBounds.size(), 1u);
    // A member whose type is a scoped name starts with an identifier, as a modifier does, yet must
    // be taken as data.
    EXPECT_EQ(items[10].type->name.text(), "Other::Type");
}

// Each bad input: the diagnostics as "line:column:number", in order. After
// an error the parser goes on at the next statement.
TEST_F(ParserTest, ErrorsCarryPositionsAndParsingRecovers) {
    struct Case {
        const char *source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"interface A { long f(in long x; void g(); long h(; };\n", {"1:31:130", "1:50:130"}},
        {"interface A {\n  void f(long x);\n  void g(out);\n};\n", {"2:10:130", "3:13:134"}},
        {"module M {\n  long x;\n  interface B {};\n};\nlong y;\n", {"2:3:131", "5:1:131"}},
        {"interface A {}\ninterface B {};\n", {"1:15:130"}},
        {"interface A { implementation { passthru C_h = \"x\"; f: ; releaseorder: 1; }; };\n",
         {"1:41:137", "1:55:130", "1:71:130"}},
        {"struct S { long a; long module; };\ntypedef sequence<long Bad;\n",
         {"1:25:133", "2:23:130"}},
        {"interface Open {\n  void f();\n", {"3:1:130"}},
        {"const long c = (1 + ;\n", {"1:21:135"}},
        {"}; interface Fine {};\n", {"1:1:131"}},
        // The parser takes the tokens as they are read: the reports of
        // the preprocessor and of the parser come in the order of the text.
        {"#error early\ninterface A { long f(in long x; };\n#error late\n",
         {"1:1:109", "2:31:130", "3:1:109"}},
        {"interface A { void f(in sequence<sequence<long>> s, in string<2>> t); };\n",
         {"1:65:130"}},
    };
    for (const Case &testCase : cases) {
        vekc::resetCompilation();
        parseText(testCase.source);
        // The whole list must match, so an error that sets off further reports fails the case; the
        // good void g() between two bad operations must add none.
        EXPECT_EQ(reported(), testCase.expected) << testCase.source;
    }
}

TEST_F(ParserTest, NestingLimitIsReportedOnceAtItsBoundary) {
    // Builds modules nested to the given depth on a single line. Each opening is ten characters
    // long, which the expected column below relies on.
    auto modules = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "module m {";
        for (int i = 0; i < depth; ++i) text += "};";
        return text + "\n";
    };
    // Exactly at the limit the text must still parse without an error.
    parseText(modules(maxNestingDepth));
    EXPECT_EQ(vekc::errorCount(), 0);

    vekc::resetCompilation();
    parseText(modules(maxNestingDepth + 1));
    // Column 2561 is 256 times 10 plus 1, the start of the first module beyond a depth of 256.
    // Changing maxNestingDepth or the text of an opening changes this number. A single entry also
    // shows that the closing braces left over cause no further reports.
    EXPECT_EQ(reported(), (std::vector<std::string>{"1:2561:132"}));

    vekc::resetCompilation();
    // The limit applies to nested types too. With 50000 levels the parser has to stop descending
    // at the limit, and the unread rest, closing brackets included, must not add reports.
    std::string sequences = "typedef ";
    for (int i = 0; i < 50000; ++i) sequences += "sequence<";
    sequences += "long";
    for (int i = 0; i < 50000; ++i) sequences += ">";
    parseText(sequences + " T;\n");
    // Must hold before the entry is read by index; only the number is compared, not the position.
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].number, 132);
}

}  // namespace
