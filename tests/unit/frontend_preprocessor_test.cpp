// The preprocessor: macros, conditionals, the include search, the files
// read, and the limits that turn hostile input into errors.
#include <gtest/gtest.h>

#include "compilation_fixture.h"
#include "scratch_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"

namespace {

using namespace vekc::front;

// Runs short IDL texts through the preprocessor and compares two flattened strings with what is
// expected: the token texts, and the places and numbers of the diagnostics. Each test writes its
// files into its own scratch directory, preprocesses main.idl from there and reads the result
// back. Diagnostics gather in state shared by the whole session, so a test that runs several texts
// calls vekc::resetCompilation() between them. That reset leaves the files on disk, which lets one
// set of include files serve many runs.
class PreprocessorTest : public CompilationFixture {
protected:
    void SetUp() override {
        CompilationFixture::SetUp();
        directory_ = scratch_.path();
        // With an empty path, write() would build names such as "/main.idl" at the root of the
        // file system. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(directory_.empty());
    }

    // Writes `text` to `name` under the test's directory; returns its path.
    std::string write(const std::string &name, const std::string &text) {
        std::string path = directory_ + "/" + name;
        // Names may hold directories, as "sub/nested.idl" does, and an output stream does not
        // create them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps the bytes as given, which the line and column checks count on. The
        // temporary stream closes at the end of this statement, so the text is on disk before the
        // path is returned, and opening truncates, so a later run replaces main.idl.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The text goes to main.idl each time, which is why the expected reports below name that file.
    PreprocessResult run(const std::string &mainText, PreprocessOptions options = {}) {
        return preprocess(write("main.idl", mainText), options);
    }

    // The token texts, blank-separated, without the final endOfFile.
    static std::string texts(const PreprocessResult &result) {
        // Only texts are joined, not kinds: the literals "A" and 'A' both come out as a bare A, so
        // a test that cares about the kind has to look at the token itself.
        std::string joined;
        for (const Token &token : result.tokens) {
            if (token.kind == TokenKind::endOfFile) continue;
            if (!joined.empty()) joined += " ";
            joined += token.text;
        }
        return joined;
    }

    // "file:line:column:number" of every diagnostic, the file relative to
    // the test's directory.
    std::string reported() const {
        std::string places;
        for (const vekc::Diagnostic &diagnostic : vekc::diagnostics()) {
            std::string file = diagnostic.file;
            // A search from the end limited to position 0 can match only at the start, so this is
            // a prefix test. Names outside the directory, such as "<stdin>" or a file name set by
            // #line, stay whole.
            if (file.rfind(directory_ + "/", 0) == 0) file = file.substr(directory_.size() + 1);
            if (!places.empty()) places += " ";
            places += file + ":" + std::to_string(diagnostic.line) + ":" +
                      std::to_string(diagnostic.column) + ":" + std::to_string(diagnostic.number);
        }
        return places;
    }

    ScratchDirectory scratch_;
    std::string directory_;
};

// One input with its expected outcome. The second field holds token texts in some tests and the
// reported() string in the error tests, so check which one a loop compares before adding a case.
struct SourceCase {
    const char *input;
    const char *tokens;
};

TEST_F(PreprocessorTest, ObjectLikeMacros) {
    // The result of an expansion is scanned again: with A as "B C" and B as 2, A becomes B C and
    // then 2 C. A name that is already being expanded is left alone, so with A as B and B as A,
    // each of the two ends as itself.
    const SourceCase cases[] = {
        {"#define A 1\nA", "1"},
        {"#define A B C\n#define B 2\nA", "2 C"},
        {"#define A B\n#define B 3\nA", "3"},  // expanded where used, not where defined
        {"#define A A + 1\nA", "A + 1"},       // never self-recursive
        {"#define A B\n#define B A\nA B", "A B"},
        {"#define EMPTY\nx EMPTY y", "x y"},
        {"#define A 1\n#undef A\nA", "A"},
        {"#undef NEVER\nNEVER", "NEVER"},
        {"#define A 1\n\"A\" 'A'", "A A"},  // literals are not expanded
        {"#define F (x)\nF", "( x )"},      // a blank before "(": object-like
        {"#define A 1 /* note */ + // more\n2\nA", "2 1 +"},
        {"#define A 1 \\\n + 2\nA", "1 + 2"},  // a continued line
        {"__VEKC__", "1"},
    };
    for (const SourceCase &c : cases) {
        // Without the reset, reports of an earlier case would still be listed and fail the
        // comparison with "".
        vekc::resetCompilation();
        EXPECT_EQ(texts(run(c.input)), c.tokens) << c.input;
        EXPECT_EQ(reported(), "") << c.input;
    }
}

TEST_F(PreprocessorTest, ExpandedTokensCarryTheLocationOfTheUse) {
    PreprocessResult result = run("#define LONG_NAME value\n  x LONG_NAME\n");
    ASSERT_EQ(result.tokens.size(), 3u);
    const Token &value = result.tokens[1];
    EXPECT_EQ(value.text, "value");
    EXPECT_EQ(value.kind, TokenKind::identifier);
    EXPECT_EQ(value.location.line, 2);
    EXPECT_EQ(value.location.column, 5);
    EXPECT_TRUE(value.location.inMainFile);
    EXPECT_EQ(result.tokens.back().kind, TokenKind::endOfFile);
}

TEST_F(PreprocessorTest, CommandLineDefinesAndUndefines) {
    PreprocessOptions options;
    // An entry is a name, an optional value and an optional flag that undefines. FLAG has no value
    // and expands to 1, and the text 2+3 is split into three tokens. The last two entries undefine
    // GONE and the predefined macro, so both names come through unexpanded.
    options.macros = {{"FLAG", std::nullopt},
                      {"SUM", "2+3"},
                      {"GONE", "1"},
                      {"EMPTY", ""},
                      {"GONE", std::nullopt, true},
                      {compilerMacro, std::nullopt, true}};
    EXPECT_EQ(texts(run("FLAG SUM GONE EMPTY __VEKC__", options)), "1 2 + 3 GONE __VEKC__");
    EXPECT_EQ(reported(), "");

    // In command-line order: the last -D or -U of a name decides.
    vekc::resetCompilation();
    options = {};
    options.macros = {
        {"BACK", std::nullopt, true}, {"BACK", "7"}, {"OUT", "1"}, {"OUT", std::nullopt, true}};
    EXPECT_EQ(texts(run("BACK OUT", options)), "7 OUT");

    vekc::resetCompilation();
    options = {};
    options.macros = {{"9bad", std::nullopt}};
    run("x", options);
    // A name from the command line has no place in a source, so the file is empty and line and
    // column are 0. The number is the one that "#define defined 1" gets in a file.
    EXPECT_EQ(reported(), ":0:0:125");
}

// Standard input: the text comes with the options, the name is only a
// name (diagnostics), and no file of that name is read or listed.
TEST_F(PreprocessorTest, MainTextThatIsNoFile) {
    PreprocessOptions options;
    options.mainFileText = "first\n#error stop\n";
    PreprocessResult result = preprocess("<stdin>", options);
    EXPECT_EQ(texts(result), "first");
    // The location holds a C string. Turning one side into a std::string compares the characters;
    // two plain pointers would be compared by address.
    EXPECT_EQ(result.tokens.front().location.file, std::string("<stdin>"));
    EXPECT_TRUE(result.tokens.front().location.inMainFile);
    EXPECT_TRUE(result.filesRead.empty());
    EXPECT_EQ(reported(), "<stdin>:2:1:109");
}

TEST_F(PreprocessorTest, MacroDefinitionErrors) {
    // Here the second field is the expected report. Column 9 is the macro name, right after
    // "#define "; when no usable name follows, the report falls back to the directive's own column
    // 1.
    const SourceCase cases[] = {
        {"#define F(x) x\nF", "main.idl:1:9:119"},
        {"#define\n#undef 3\nok", "main.idl:1:1:120 main.idl:2:1:120"},
        {"#define defined 1", "main.idl:1:9:125"},
    };
    for (const SourceCase &c : cases) {
        vekc::resetCompilation();
        run(c.input);
        EXPECT_EQ(reported(), c.tokens) << c.input;
    }
    // A different redefinition warns; the same one is silent.
    vekc::resetCompilation();
    EXPECT_EQ(texts(run("#define A 1\n#define A 1\n#define A 2\nA")), "2");
    EXPECT_EQ(reported(), "main.idl:3:9:126");
    EXPECT_EQ(vekc::errorCount(), 0);
}

TEST_F(PreprocessorTest, Conditionals) {
    // Each condition joins several checks with &&, so one wrong operator makes the group vanish: 7
    // / 2 must truncate to 3, and 6 & 3 must give 2. Names that are not macros count as 0. The
    // last case needs signed 64-bit arithmetic that wraps, because 9223372036854775807 is the
    // largest such value and adding 1 must turn negative.
    const SourceCase cases[] = {
        {"#ifdef __VEKC__\na\n#else\nb\n#endif", "a"},
        {"#ifndef __VEKC__\na\n#else\nb\n#endif", "b"},
        {"#define X\n#if defined(X) && !defined Y\nyes\n#endif", "yes"},
        {"#if (2 + 3) * 4 == 20 && 7 / 2 == 3 && 7 % 4 == 3 && -1 < 0 && 1 << 4 == 16\nyes\n#endif",
         "yes"},
        {"#if 0x10 == 16 && 010 == 8 && 'A' == 65 && 10UL == 10 && ~0 == -1\nyes\n#endif", "yes"},
        {"#if 1 >= 1 && 1 <= 1 && 2 > 1 && 1 != 2 && (0 || 3) && !0 && (6 & 3) == 2\nyes\n#endif",
         "yes"},
        {"#if (5 | 2) == 7 && (5 ^ 1) == 4 && 16 >> 2 == 4 && (1 ? 2 : 3) == 2\nyes\n#endif",
         "yes"},
        {"#define V 3\n#if V > 2\nyes\n#endif", "yes"},
        {"#if UNDEFINED_NAME\nno\n#else\nyes\n#endif", "yes"},
        {"#if 0\na\n#elif 0\nb\n#elif 1\nc\n#elif 1\nd\n#else\ne\n#endif", "c"},
        {"#if 1\na\n#elif 1/0\nb\n#endif", "a"},  // an #elif after a taken branch is not evaluated
        {"#if 0 && 1 / 0\n#elif 1 || 1 % 0\nyes\n#endif", "yes"},
        {"#if 0\n#if 1/0\n#else\n#error hidden\n#endif\n#endif\nafter", "after"},
        {"#if 0\ndon't \"open\n@ $\n#unknown\n#include <nothing>\n#endif\nok", "ok"},
        {"#if 0\n/* #endif */\n#endif\nok", "ok"},
        {"  #  if 1\nyes\n  #  endif  // note\n", "yes"},
        {"x # if 0\ny", "x # if 0 y"},  // "#" that is not first on its line
        {"#\n#pragma anything at all\n#pragma once\nok", "ok"},
        {"#if -9223372036854775807 - 1 < 0 && 9223372036854775807 + 1 < 0\nwraps\n#endif", "wraps"},
    };
    for (const SourceCase &c : cases) {
        vekc::resetCompilation();
        EXPECT_EQ(texts(run(c.input)), c.tokens) << c.input;
        EXPECT_EQ(reported(), "") << c.input;
    }
}

TEST_F(PreprocessorTest, DirectiveErrorsAreReportedAndRecovered) {
    const SourceCase cases[] = {
        {"#else\n#endif\n#elif 1", "main.idl:1:1:105 main.idl:2:1:105 main.idl:3:1:105"},
        {"#if 1\n#else\n#else\n#elif 1\n#endif", "main.idl:3:1:106 main.idl:4:1:106"},
        {"a\n  #if 1\n#ifdef X", "main.idl:3:1:107 main.idl:2:3:107"},
        {"#foo bar\n#includes", "main.idl:1:1:108 main.idl:2:1:108"},
        {"#error stop here\n#error", "main.idl:1:1:109 main.idl:2:1:109"},
        {"#include\n#include name\n#include \"open",
         "main.idl:1:1:121 main.idl:2:1:121 main.idl:3:1:121"},
        {"#if\n#endif", "main.idl:1:1:122"},
        {"#if 1 +\n#endif", "main.idl:1:8:122"},
        {"#if (1\n#endif", "main.idl:1:7:122"},
        {"#if 1 / 0\n#endif", "main.idl:1:7:122"},
        {"#if 1 2\n#endif", "main.idl:1:7:122"},
        {"#if \"s\"\n#endif", "main.idl:1:5:122"},
        {"#if defined(X\n#endif", "main.idl:1:5:122"},
        {"#if 99999999999999999999\n#endif", "main.idl:1:5:122"},
        {"#ifdef\n#endif", "main.idl:1:1:120"},
        {"#line x\n#line 0\n", "main.idl:1:1:127 main.idl:2:1:127"},
    };
    for (const SourceCase &c : cases) {
        vekc::resetCompilation();
        run(c.input);
        EXPECT_EQ(reported(), c.tokens) << c.input;
    }
    vekc::resetCompilation();
    run("#error stop  here  \n");
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    // The message repeats the directive as written: the two blanks inside stay, the two at the end
    // go.
    EXPECT_EQ(vekc::diagnostics()[0].text, "#error stop  here");
}

TEST_F(PreprocessorTest, LineDirectiveRenumbers) {
    PreprocessResult result = run("#line 40 \"other.idl\"\nx\n#line 7\ny");
    ASSERT_EQ(result.tokens.size(), 3u);
    EXPECT_STREQ(result.tokens[0].location.file, "other.idl");
    EXPECT_EQ(result.tokens[0].location.line, 40);
    EXPECT_EQ(result.tokens[1].location.line, 7);
    EXPECT_EQ(reported(), "");
}

TEST_F(PreprocessorTest, IncludeSearchOrder) {
    write("x.idl", "beside");
    write("first/x.idl", "first_x");
    write("first/y.idl", "first_y");
    write("second/y.idl", "second_y");
    write("second/z.idl", "second_z");
    // Both sub/ and the main file's directory hold a w.idl with different text, so the token shows
    // which directory was searched first.
    write("sub/nested.idl", "#include \"w.idl\"");
    write("sub/w.idl", "sub_w");
    write("w.idl", "top_w");
    PreprocessOptions options;
    options.includeDirectories = {directory_ + "/first", directory_ + "/second"};
    const SourceCase cases[] = {
        {"#include \"x.idl\"", "beside"},   // the including file's directory first
        {"#include <x.idl>", "first_x"},    // angled: the include directories only
        {"#include \"y.idl\"", "first_y"},  // then the directories in order
        {"#include <z.idl>", "second_z"},
        {"#include \"sub/nested.idl\"", "sub_w"},  // beside the file that includes it
    };
    for (const SourceCase &c : cases) {
        vekc::resetCompilation();
        EXPECT_EQ(texts(run(c.input, options)), c.tokens) << c.input;
        EXPECT_EQ(reported(), "") << c.input;
    }
    vekc::resetCompilation();
    run("\n#include <w.idl>\n#include \"missing.idl\"\n", options);
    EXPECT_EQ(reported(), "main.idl:2:10:101 main.idl:3:10:101");
    ASSERT_EQ(vekc::diagnostics().size(), 2u);
    EXPECT_EQ(vekc::diagnostics()[1].text, "cannot find include file \"missing.idl\"");
}

TEST_F(PreprocessorTest, FilesReadAndMainFileTokens) {
    // The macro is defined in the prelude and used in the files after it, so p in the output shows
    // that definitions carry over from one file to the next.
    std::string prelude = write("base/prelude.idl", "#define FROM_PRELUDE p\nbase");
    write("shared.idl", "shared FROM_PRELUDE");
    write("other.idl", "#include \"shared.idl\"\nother");
    PreprocessOptions options;
    options.preludeFiles = {prelude};
    PreprocessResult result =
        run("#include \"shared.idl\"\n#include \"other.idl\"\nmain FROM_PRELUDE\n", options);
    EXPECT_EQ(reported(), "");
    // A file included twice without a cycle is read twice and listed once.
    EXPECT_EQ(texts(result), "base shared p shared p other main p");
    // Files are listed in the order in which they were first opened: the prelude comes before the
    // main file, and shared.idl, opened again through other.idl, keeps its first place.
    std::vector<std::string> expectedFiles = {
        prelude, directory_ + "/main.idl", directory_ + "/shared.idl", directory_ + "/other.idl"};
    EXPECT_EQ(result.filesRead, expectedFiles);
    std::string mainTokens;
    for (const Token &token : result.tokens) {
        // The p in the main text counts as a main file token although its macro body comes from
        // the prelude: the flag follows the place of use, like the line and column. The end of
        // file is left out here and checked separately below.
        if (token.location.inMainFile && token.kind != TokenKind::endOfFile)
            mainTokens += token.text + " ";
    }
    EXPECT_EQ(mainTokens, "main p ");
    EXPECT_TRUE(result.tokens.back().location.inMainFile);
}

TEST_F(PreprocessorTest, PragmaOnceIncludesAFileOnce) {
    write("once.idl", "#pragma once\nonce");
    EXPECT_EQ(texts(run("#include \"once.idl\"\n#include \"once.idl\"\n")), "once");
    EXPECT_EQ(reported(), "");
}

// A file wholly one "#ifndef NAME" group is not read again while NAME is
// defined. Each case includes g.idl, reaches "mid", then appends "changed"
// to g.idl on disk before it includes g.idl again: "changed" shows that
// the second include read the file.
TEST_F(PreprocessorTest, GuardedFileIsReadOnceWhileItsGuardIsDefined) {
    struct GuardCase {
        const char *file;
        const char *between;  // main's text between the two includes
        const char *tokens;
    };
    // In the first case the second include adds nothing, so the output is "body mid end". With
    // "#undef G" in between, the file is opened again, its group is compiled once more and the
    // appended word follows, giving "body mid body changed end". Where G is still defined but the
    // file is read again, only text outside the skipped group appears.
    const GuardCase cases[] = {
        {"#ifndef G\n#define G\nbody\n#endif\n", "", "body mid end"},
        {"/* a */\n// b\n#if !defined G\n#define G\nbody\n#endif // G\n\n", "", "body mid end"},
        {"#if !defined(G)\n#define G\nbody\n#endif", "", "body mid end"},
        {"#ifndef G\n#define G\n#if 0\nno\n#else\nbody\n#endif\n#endif\n", "", "body mid end"},
        // Read again: a token or a directive outside the group.
        {"#ifndef G\n#define G\nbody\n#endif\ntail\n", "", "body tail mid tail changed end"},
        {"head\n#ifndef G\n#define G\nbody\n#endif\n", "", "head body mid head changed end"},
        {"#ifndef G\n#define G\nbody\n#endif\n#define OTHER\n", "", "body mid changed end"},
        {"#\n#ifndef G\n#define G\nbody\n#endif\n", "", "body mid changed end"},
        // Read again: the group has another branch, or tests something else.
        {"#ifndef G\n#define G\nbody\n#else\nagain\n#endif\n", "", "body mid again changed end"},
        {"#if !defined G || 0\n#define G\nbody\n#endif\n", "", "body mid changed end"},
        {"#ifdef H\n#else\n#define H\nbody\n#endif\n", "", "body mid changed end"},
        // Read again: the guard is not defined at the second include.
        {"#ifndef G\n#define G\nbody\n#endif\n", "#undef G\n", "body mid body changed end"},
        {"#ifndef G\nbody\n#endif\n", "", "body mid body changed end"},
    };
    for (const GuardCase &c : cases) {
        SCOPED_TRACE(c.file);
        std::string guarded = write("g.idl", c.file);
        // The Preprocessor is driven directly instead of through run(), because the file has to
        // change between the two includes. Pulling tokens one by one gives the test a moment to do
        // so, when "mid" arrives and the second include is still ahead.
        Preprocessor preprocessor(write("main.idl", std::string("#include \"g.idl\"\nmid\n") +
                                                        c.between + "#include \"g.idl\"\nend\n"),
                                  {});
        PreprocessResult result;
        do {
            preprocessor.next(result.tokens.emplace_back());
            // The leading newline matters for the case whose text ends in "#endif" without one:
            // "changed" must start a line of its own, not become part of the directive.
            if (result.tokens.back().text == "mid")
                std::ofstream(guarded, std::ios::app) << "\nchanged\n";
        } while (result.tokens.back().kind != TokenKind::endOfFile);
        EXPECT_EQ(texts(result), c.tokens);
        vekc::resetCompilation();
    }
}

// A file that reported anything while it was read is read again, and
// reports again what it reports in a group that is not compiled.
TEST_F(PreprocessorTest, GuardedFileThatReportedIsReadAgain) {
    write("g.idl", "#ifndef G\n#define G\n#if 0\n#else\n#else\n#endif\n#endif\n");
    run("#include \"g.idl\"\n#include \"g.idl\"\n");
    EXPECT_EQ(reported(), "g.idl:5:1:106 g.idl:5:1:106");
}

// A guarded file skipped under another name is still listed under it.
TEST_F(PreprocessorTest, SkippedGuardedFileIsListedUnderEachName) {
    std::string guarded = write("g.idl", "#ifndef G\n#define G\nbody\n#endif\n");
    PreprocessResult result = run("#include \"g.idl\"\n#include \"./g.idl\"\n");
    EXPECT_EQ(texts(result), "body");
    // Paths are listed as they were put together, so "./" stays in the name and the same file on
    // disk appears twice, although its body comes out once.
    std::vector<std::string> expectedFiles = {directory_ + "/main.idl", guarded,
                                              directory_ + "/./g.idl"};
    EXPECT_EQ(result.filesRead, expectedFiles);
}

TEST_F(PreprocessorTest, ConditionalsDoNotCrossFiles) {
    write("open.idl", "#if 1\nopened");
    write("close.idl", "#endif\nclosed");
    // The include inside "#if 0" is not followed, so close.idl accounts for one report, not two.
    // The group left open in open.idl ends with that file: its #if is reported there, and "middle"
    // is still compiled.
    PreprocessResult result =
        run("#include \"open.idl\"\nmiddle\n#if 0\n#include \"close.idl\"\n#endif\n"
            "#include \"close.idl\"\nend");
    EXPECT_EQ(texts(result), "opened middle closed end");
    EXPECT_EQ(reported(), "open.idl:1:1:107 close.idl:1:1:105");
}

TEST_F(PreprocessorTest, MissingMainFile) {
    preprocess(directory_ + "/absent.idl", {});
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].number, 100);
    // No source line asked for the main file, so the diagnostic has no file of its own and the
    // missing name appears in the message text.
    EXPECT_EQ(vekc::diagnostics()[0].file, "");
    EXPECT_NE(vekc::diagnostics()[0].text.find("absent.idl"), std::string::npos);
}

TEST_F(PreprocessorTest, IncludeCyclesShowTheChain) {
    write("a.idl", "#include \"b.idl\"\na");
    write("b.idl", "b\n#include \"a.idl\"\n");
    write("self.idl", "#include \"self.idl\"\n");
    run("#include \"a.idl\"\n#include \"self.idl\"\n");
    // The first cycle does not end the run, since self.idl is still reached and reported. Each
    // place is the file name in the #include that closes the cycle.
    EXPECT_EQ(reported(), "b.idl:2:10:103 self.idl:1:10:103");
    ASSERT_EQ(vekc::diagnostics().size(), 2u);
    const std::string &d = directory_;
    // The chain starts at the file that would be entered a second time, so main.idl, which is
    // outside the loop, is not shown.
    EXPECT_EQ(vekc::diagnostics()[0].text,
              "include cycle: " + d + "/a.idl -> " + d + "/b.idl -> " + d + "/a.idl");
    EXPECT_EQ(vekc::diagnostics()[1].text,
              "include cycle: " + d + "/self.idl -> " + d + "/self.idl");
}

TEST_F(PreprocessorTest, IncludeDepthLimit) {
    // f1 ... fN: each includes the next; the main file includes f1, so fK is
    // at include depth K.
    auto chain = [&](int files) {
        for (int i = 1; i <= files; ++i) {
            std::string text =
                i < files ? "#include \"f" + std::to_string(i + 1) + ".idl\"\n" : "last\n";
            write("f" + std::to_string(i) + ".idl", text);
        }
    };
    // f200 sits at depth 200, the deepest level accepted, and holds the only token of the whole
    // chain.
    chain(200);
    EXPECT_EQ(texts(run("#include \"f1.idl\"\n")), "last");
    EXPECT_EQ(reported(), "");

    // chain() rewrites f200 so that it includes f201. That include is refused inside f200, so the
    // last file with its token is not reached and the output is empty. A chain of 1000 gives the
    // same single report, because nothing below the refused include is opened.
    for (int files : {201, 1000}) {
        vekc::resetCompilation();
        chain(files);
        EXPECT_EQ(texts(run("#include \"f1.idl\"\n")), "") << files;
        EXPECT_EQ(reported(), "f200.idl:1:10:102") << files;
    }
}

TEST_F(PreprocessorTest, ConditionalDepthLimit) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "#if 1\n";
        text += "inside\n";
        for (int i = 0; i < depth; ++i) text += "#endif\n";
        return text + "after";
    };
    EXPECT_EQ(texts(run(nested(256))), "inside after");
    EXPECT_EQ(reported(), "");
    for (int depth : {257, 100000}) {
        vekc::resetCompilation();
        EXPECT_EQ(texts(run(nested(depth))), "after") << depth;
        EXPECT_EQ(reported(), "main.idl:257:1:104") << depth;
    }
}

TEST_F(PreprocessorTest, HostileExpressionsAndMacros) {
    // Deep parentheses and unary chains are an error, not a stack overflow.
    EXPECT_EQ(
        texts(run("#if " + std::string(200, '(') + "1" + std::string(200, ')') + "\nyes\n#endif")),
        "yes");
    EXPECT_EQ(reported(), "");
    std::string choices = "1", nestedChoices;
    for (int i = 0; i < 100000; ++i) {
        choices += " ? 1 : 1";    // a ? b : (c ? d : ...)
        nestedChoices += "1 ? ";  // a ? (b ? ... : d) : e
    }
    // Closes the conditionals opened above; with two levels the text would be "1 ? 1 ? 1 : 1 : 1".
    // Here the nesting is in the middle operand, while in choices it is in the last one, so both
    // ways of descending are tried.
    for (int i = 0; i < 100000; ++i) nestedChoices += i == 0 ? "1 : 1" : " : 1";
    for (const std::string &deep :
         {std::string(100000, '('), std::string(100000, '!') + "1", choices, nestedChoices}) {
        vekc::resetCompilation();
        run("#if " + deep + "\n#endif\nok");
        // Exactly one report is expected for each expression, so giving up at the depth limit must
        // not set off follow-up errors. The assertion also guards the index on the next line.
        ASSERT_EQ(vekc::diagnostics().size(), 1u);
        EXPECT_EQ(vekc::diagnostics()[0].number, 122);
    }

    // A chain of 100,000 macros expands without recursion.
    vekc::resetCompilation();
    // M0 stands for M1, M1 for M2 and so on up to M100000, which stands for "end", so the single
    // token M0 takes 100,001 replacements.
    std::string chain;
    for (int i = 0; i < 100000; ++i) {
        chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    }
    EXPECT_EQ(texts(run(chain + "#define M100000 end\nM0")), "end");
    EXPECT_EQ(reported(), "");

    // Each level doubles: the expansion is cut off with an error.
    vekc::resetCompilation();
    std::string doubling = "#define D0 x\n";
    for (int i = 1; i <= 40; ++i) {
        doubling += "#define D" + std::to_string(i) + " D" + std::to_string(i - 1) + " D" +
                    std::to_string(i - 1) + "\n";
    }
    run(doubling + "D40");
    EXPECT_EQ(reported(), "main.idl:42:1:124");
}

TEST_F(PreprocessorTest, HundredThousandCharacterMacroName) {
    // The same long name is defined, tested by #ifdef and expanded, so it has to be kept whole at
    // all three points.
    std::string name(100000, 'm');
    EXPECT_EQ(texts(run("#define " + name + " value\n#ifdef " + name + "\n" + name + "\n#endif")),
              "value");
    EXPECT_EQ(reported(), "");
}

TEST_F(PreprocessorTest, LexicalErrorsInIncludedFilesNameThatFile) {
    write("bad.idl", "ok\n  \"open\n");
    run("#include \"bad.idl\"\n");
    EXPECT_EQ(reported(), "bad.idl:2:3:111");
}

TEST_F(PreprocessorTest, StopsAfterTooManyErrors) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "#bad\n";
    run(text);
    EXPECT_TRUE(vekc::tooManyErrors());
    // A loose bound on purpose of the check: it shows that reporting stopped long before the 1000
    // bad lines were through, without fixing the exact limit.
    EXPECT_LT(vekc::diagnostics().size(), 100u);
}

}  // namespace
