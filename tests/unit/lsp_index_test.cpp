// What a name stands for, as the language server's index resolves it: the
// scopes as the compiler sees them at the place the name is written, and
// inherited methods in the order the class lists them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "lsp/analysis.h"

namespace {

struct NameCase {
    const char *what;
    const char *idl;
    const char *word;
    int use;         // the occurrence of `word` that is used (1-based)
    int definition;  // the occurrence it must stand for; 0: none
};

// The 1-based line and column of the nth occurrence of a whole word.
std::pair<int, int> placeOf(const std::string &text, const std::string &word, int occurrence) {
    std::size_t at = std::string::npos;
    for (int found = 0; found < occurrence;) {
        at = text.find(word, at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return {0, 0};
        auto identifier = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        };
        if ((at == 0 || !identifier(text[at - 1])) &&
            (at + word.size() >= text.size() || !identifier(text[at + word.size()])))
            ++found;
    }
    int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    std::size_t lineStart = text.rfind('\n', at);
    return {line, static_cast<int>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1};
}

class LspIndexTest : public testing::TestWithParam<NameCase> {};

TEST_P(LspIndexTest, ANameStandsForWhatTheCompilerFinds) {
    const NameCase &c = GetParam();
    vekc::lsp::CheckOptions options;
    options.baseDirectory = VEKC_TEST_BASE_DIR;
    std::string text = c.idl;
    vekc::lsp::Analysis analysis = vekc::lsp::analyse("/lsp-index/case.idl", text, options);
    for (const vekc::Diagnostic &diagnostic : analysis.diagnostics)
        ADD_FAILURE() << c.what << ": the fixture is not clean: " << diagnostic.text;
    auto [line, column] = placeOf(text, c.word, c.use);
    ASSERT_GT(line, 0) << c.what;
    vekc::lsp::NameAt name = analysis.index.nameAt(analysis.mainFile, line, column);
    if (c.definition == 0) {
        EXPECT_LT(name.definition, 0) << c.what;
        return;
    }
    ASSERT_GE(name.definition, 0) << c.what;
    const vekc::lsp::Place &place =
        analysis.index.definitions()[static_cast<std::size_t>(name.definition)].place;
    EXPECT_EQ(std::make_pair(place.line, place.column), placeOf(text, c.word, c.definition))
        << c.what;
}

const NameCase nameCases[] = {
    {"an interface defined after its forward declaration",
     "interface A;\ninterface B : VEKObject { A peer(); };\ninterface A : VEKObject { };\n", "A", 2,
     3},
    {"the inner scope's name hides the outer one",
     "typedef long T;\nmodule M { typedef short T; interface I : VEKObject { T f(); }; };\n", "T",
     3, 2},
    {"a reopened module and the names of its first opening",
     "module M { struct S { long a; }; };\nmodule M { interface I : VEKObject { S f(); }; };\n",
     "S", 2, 1},
    {"the reopening of a module stands for the module", "module M { };\nmodule M { };\n", "M", 2,
     1},
    {"a type declared in a parent interface",
     "interface A : VEKObject { typedef long T; };\ninterface B : A { T f(); };\n", "T", 2, 1},
    {"each part of a name from the root",
     "module M { typedef long T; interface I : VEKObject { ::M :: T f(); }; };\n", "M", 2, 1},
    {"an enumerator in a constant", "enum Color { red, green };\nconst Color c = green;\n", "green",
     2, 1},
    {"a struct defined in a member's type names itself",
     "struct Outer { struct Inner { long a; } inner; };\nconst long n = 1;\n", "Inner", 1, 1},
    // The inherited methods: the parents in order, each parent's ancestors
    // before the next parent (not level by level).
    {"an override names the first inherited method of its name",
     "interface A : VEKObject { void m(); };\ninterface B : A { };\ninterface C : VEKObject { void m(); };\n"
     "interface D : B, C { implementation { m: override; }; };\n",
     "m", 3, 1},
    {"a method declared again stands for the inherited one",
     "interface A : VEKObject { void m(); };\ninterface B : A { void m(); };\n", "m", 2, 1},
    {"the release order names the class's own method before an inherited one",
     "interface A : VEKObject { void n(); };\n"
     "interface B : A { void m(); implementation { releaseorder: m; n: override; }; };\n",
     "m", 2, 1},
    {"a data item named by its modifiers",
     "interface A : VEKObject { implementation { long count; count: staticdata; }; };\n", "count",
     2, 1},
    {"the metaclass a modifier names",
     "interface MC : VEKClass { };\ninterface C : VEKObject { implementation { metaclass = MC; }; };\n",
     "MC", 2, 1},
    {"a class listed for direct initialization",
     "interface A : VEKObject { };\ninterface B : A { implementation { directinitclasses = \"VEKObject, A\"; }; };\n",
     "A", 3, 1},
    {"a parent named as a modifier target",
     "interface A : VEKObject { };\ninterface B : A { implementation { A: nolink; }; };\n", "A", 3,
     1},
    {"a modifier's own name stands for nothing",
     "interface A : VEKObject { implementation { majorversion = 1; }; };\n", "majorversion", 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Names, LspIndexTest, testing::ValuesIn(nameCases));

// A long-running server checks the document again on every edit: each
// check releases what it made, so once the first checks have settled what
// lasts (caches that grow to a size), the memory in use after many more
// checks, clean and in error by turns, is what it was.
TEST(LspAnalysisTest, HoldsNoMoreMemoryAfterManyChecks) {
    vekc::lsp::CheckOptions options;
    options.baseDirectory = VEKC_TEST_BASE_DIR;
    std::string text = "typedef sequence<long> Longs;\ninterface Wide : VEKObject {\n";
    for (int i = 0; i < 300; ++i)
        text += "  long op" + std::to_string(i) + "(in Longs a, out string b);\n";
    text += "  implementation { releaseorder: op0, op1; };\n};\n";
    std::size_t edit = text.find("op1(");
    auto check = [&](int round) {
        text[edit] = round % 2 ? 'x' : 'o';
        vekc::lsp::Analysis analysis = vekc::lsp::analyse("/lsp-index/wide.idl", text, options);
        EXPECT_EQ(analysis.diagnostics.empty(), round % 2 == 0) << "check " << round;
    };
    int round = 0;
    for (; round < 16; ++round) check(round);
    std::size_t settled = mallinfo2().uordblks;
    if (settled == 0) GTEST_SKIP() << "the allocator keeps no count";
    for (; round < 64; ++round) check(round);
    // A leak of a byte a method a check would be 14 KB.
    EXPECT_LE(mallinfo2().uordblks, settled + 1024);
}

}  // namespace
