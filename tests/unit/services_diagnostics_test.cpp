// The diagnostics engine: the warning options and the error limit on every
// path (the emitter's reports included), the underline's extent, and the
// source lines it shows or leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compilation_fixture.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

// Each test sets the engine's options, sends reports through vekc::report and the vektmri* calls,
// then compares the recorded diagnostics, the error count and the printed text with what those
// options should give. Options, records and counts belong to the engine and not to the fixture, so
// a test with several phases calls resetCompilation between them and sets its options again. The
// captured output runs on across such a reset, so a later phase looks only at the text past the
// length it noted before. The last tests give the engine source text through keepSource and check
// what it draws from it.
class DiagnosticsEngineTest : public CompilationFixture {
protected:
    // The options are set through a free function and would outlive the test, so the defaults are
    // put back before the base class tears down.
    void TearDown() override {
        vekc::setDiagnosticOptions({});
        CompilationFixture::TearDown();
    }
    // Each call starts from default options and replaces the whole set, so nothing carries over
    // from an earlier call: after disabledWarnings = {23}, a call that sets only warningsAsErrors
    // lets warning 23 through again. The plain function pointer accepts only lambdas without
    // captures.
    static void set(void (*change)(vekc::DiagnosticOptions &)) {
        vekc::DiagnosticOptions options;
        change(options);
        vekc::setDiagnosticOptions(options);
    }
    // The numbers come in recording order, so comparing the whole list catches a report that is
    // missing, extra or out of place.
    static std::vector<int> recordedNumbers() {
        std::vector<int> numbers;
        for (const vekc::Diagnostic &diagnostic : vekc::diagnostics())
            numbers.push_back(diagnostic.number);
        return numbers;
    }
};

TEST_F(DiagnosticsEngineTest, WarningOptionsApplyToTheEmittersReports) {
    set([](vekc::DiagnosticOptions &options) { options.disabledWarnings = {23}; });
    // The texts for the message form a list of varying length that ends with nullptr; warning 24
    // below passes none.
    vektmriwarn("a.idl", 3, 23, "stub", nullptr);
    vektmriwarn("a.idl", 4, 24, nullptr);
    EXPECT_EQ(recordedNumbers(), std::vector<int>{24});
    EXPECT_EQ(vekc::errorCount(), 0);

    // Drops the recorded 24 as well, which is why exactly one diagnostic is expected below.
    vekc::resetCompilation();
    set([](vekc::DiagnosticOptions &options) { options.warningsAsErrors = true; });
    vektmriwarn("a.idl", 3, 23, "stub", nullptr);
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].severity, vekc::Severity::error);
    EXPECT_EQ(vekc::errorCount(), 1) << "a warning made an error fails the run";

    vekc::resetCompilation();
    set([](vekc::DiagnosticOptions &options) {
        options.noWarnings = options.warningsAsErrors = true;
    });
    vektmriwarn("a.idl", 3, 23, "stub", nullptr);
    vektmrierror("a.idl", 4, 25, "Shape", "draw", nullptr);
    EXPECT_EQ(recordedNumbers(), std::vector<int>{25}) << "-w wins over -Werror; errors stay";
}

TEST_F(DiagnosticsEngineTest, TheErrorLimitCountsEveryPath) {
    set([](vekc::DiagnosticOptions &options) { options.errorLimit = 3; });
    vekc::report(vekc::Severity::error, "a.idl", 1, 1, vekc::diag::undefined_name, {"A"});
    vektmrierror("a.idl", 2, 25, "Shape", "draw", nullptr);
    vektmriinternal("a.idl", 3, 25, "Shape", nullptr);
    // Three errors, each through a different call, reach the limit of 3 without passing it. The
    // fourth passes it: its own text is not printed, and the closing message 231 stands in its
    // place.
    EXPECT_FALSE(vekc::tooManyErrors());
    vekc::report(vekc::Severity::error, "a.idl", 4, 1, vekc::diag::undefined_name, {"B"});
    EXPECT_TRUE(vekc::tooManyErrors());
    std::string printed = diagnosticOutput();
    EXPECT_EQ(printed.find("\"B\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("too many errors, stopping [231]"), std::string::npos) << printed;

    vekc::resetCompilation();
    set([](vekc::DiagnosticOptions &options) { options.errorLimit = 0; });
    for (int i = 0; i < 100; ++i) vektmrierror("a.idl", i + 1, 25, "Shape", "m", nullptr);
    EXPECT_FALSE(vekc::tooManyErrors()) << "0: no limit";
}

// A note joins the report shown last; a report not shown takes none.
TEST_F(DiagnosticsEngineTest, NotesJoinTheReportShownLast) {
    set([](vekc::DiagnosticOptions &options) { options.disabledWarnings = {23}; });
    vektmrierror("a.idl", 3, 35, "B::draw", "Left", "Right", nullptr);
    vektmrinote("a.idl", 1, 297, "draw", "Left", nullptr);
    vektmriwarn("a.idl", 4, 23, "stub", nullptr);
    vektmrinote("a.idl", 2, 297, "draw", "Left", nullptr);
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    ASSERT_EQ(vekc::diagnostics()[0].notes.size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].notes[0].place.line, 1);
    EXPECT_EQ(diagnosticOutput(),
              "a.idl:3: error: \"B::draw\" is inherited from both \"Left\" and \"Right\" [35]\n"
              "a.idl:1: note: the inherited method \"draw\" of Left is declared here [297]\n");

    // A JSON line waits for its notes.
    std::size_t printedBefore = diagnosticOutput().size();
    vekc::resetCompilation();
    set([](vekc::DiagnosticOptions &options) { options.format = vekc::DiagnosticFormat::json; });
    vektmrierror("a.idl", 3, 35, "B::draw", "Left", "Right", nullptr);
    vektmrinote("a.idl", 1, 297, "draw", "Left", nullptr);
    // No further report follows, so this call ends the wait for notes and lets the line be written
    // before the output is read.
    vekc::finishDiagnostics();
    std::string line = diagnosticOutput().substr(printedBefore);
    EXPECT_NE(line.find("\"notes\":[{\"file\":\"a.idl\",\"line\":1,\"column\":0,\"number\":297"),
              std::string::npos)
        << line;
}

// Reports that are not printed are recorded whole, their notes included.
TEST_F(DiagnosticsEngineTest, UnprintedReportsAreRecordedWithTheirNotes) {
    set([](vekc::DiagnosticOptions &options) { options.printed = false; });
    // Notes arrive in two ways: here together with the report in one call, below through a
    // separate vektmrinote after the error. Both must end up in the record, and both errors count
    // although nothing is printed.
    vekc::report(vekc::Severity::error, "a.idl", 2, 5, vekc::diag::undefined_name, {"A"},
                 {{{"a.idl", 1, 1}, vekc::diag::note_declared_here, {"A"}}});
    vektmrierror("a.idl", 3, 35, "B::draw", "Left", "Right", nullptr);
    vektmrinote("a.idl", 1, 297, "draw", "Left", nullptr);
    vekc::finishDiagnostics();
    EXPECT_EQ(diagnosticOutput(), "");
    ASSERT_EQ(vekc::diagnostics().size(), 2u);
    EXPECT_EQ(vekc::diagnostics()[0].notes.size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[1].notes.size(), 1u);
    EXPECT_EQ(vekc::errorCount(), 2);
}

// The underline spans the token at the place: a name with its scopes, a
// literal with its escapes, a two-byte operator.
TEST_F(DiagnosticsEngineTest, TheUnderlineSpansTheTokenAtThePlace) {
    vekc::keepSource("t.idl", "in A::B::C x; ::Root \"a\\\"b\" 0x1F;\n>> :: ; 'c'\r\n");
    struct Case {
        int line, column, length;
    };
    const Case cases[] = {
        {1, 1, 2}, {1, 4, 7}, {1, 12, 1}, {1, 13, 1}, {1, 15, 6}, {1, 22, 6}, {1, 29, 4},
        {2, 1, 2}, {2, 4, 2}, {2, 7, 1},  {2, 9, 3},  {2, 12, 0}, {3, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vekc::tokenLengthAt("t.idl", c.line, c.column), c.length)
            << c.line << ":" << c.column;
    // A file whose text was never kept gives 0 too.
    EXPECT_EQ(vekc::tokenLengthAt("nowhere.idl", 1, 1), 0);
}

TEST_F(DiagnosticsEngineTest, SourceLinesAreShownWhereTheyAreKnown) {
    vekc::keepSource("s.idl", "interface A {\n    void f();\n};\n");
    // This call takes a line but no column, so the source line is shown without a caret under it.
    vektmrierror("s.idl", 2, 25, "A", "f", nullptr);
    vektmrierror("s.idl", 0, 25, "A", "f", nullptr);
    // Column 11 is the A after "interface ", and the caret stands below it.
    vekc::report(vekc::Severity::error, "s.idl", 1, 11, vekc::diag::undefined_name, {"A"}, {}, 0);
    EXPECT_EQ(
        diagnosticOutput(),
        "s.idl:2: error: class A: no parent provides the method \"f\" that it overrides [25]\n"
        "    2 |     void f();\n"
        "s.idl: error: class A: no parent provides the method \"f\" that it overrides [25]\n"
        "s.idl:1:11: error: \"A\" is not defined [150]\n"
        "    1 | interface A {\n"
        "      |           ^\n");

    // After #line the lines no longer match their numbers: none is shown.
    std::size_t printedBefore = diagnosticOutput().size();
    vekc::resetCompilation();
    // The text is kept again after the reset, so that its absence from the output is due to
    // forgetSourceLines alone.
    vekc::keepSource("s.idl", "interface A {\n    void f();\n};\n");
    vekc::forgetSourceLines("s.idl");
    vektmrierror("s.idl", 2, 25, "A", "f", nullptr);
    EXPECT_EQ(
        diagnosticOutput().substr(printedBefore),
        "s.idl:2: error: class A: no parent provides the method \"f\" that it overrides [25]\n");
}

}  // namespace
