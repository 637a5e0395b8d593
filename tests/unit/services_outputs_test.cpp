// Output files (temporary file, rename, unchanged headers, failed runs,
// standard output), fatal ends, module emission and diagnostics.
#include <gtest/gtest.h>

#include "compilation_fixture.h"
#include "scratch_directory.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/services/builder.h"
#include "stream_text.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes untranslated. A file that cannot be opened gives an empty string, the same as an
// empty file, so tests that care about the difference also list the directory.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream closes when it goes out of scope, so the bytes are on
// disk before the caller opens the same path through the services.
void writeFile(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Gives a test its own scratch directory as the output directory, so a listing of that directory
// shows exactly what the services left there, temporary files included.
class ServicesOutputsTest : public CompilationFixture {
protected:
    void SetUp() override {
        CompilationFixture::SetUp();
        directory_ = scratch_.path();
        // A failed assertion here returns before the output directory is set and keeps the test
        // body from running, so no test writes to an empty path.
        ASSERT_FALSE(directory_.empty());
        vekc::setOutputDirectory(directory_.string());
    }
    // Pending outputs are dropped while the scratch directory still exists: scratch_ is a member
    // and is destroyed after TearDown. The output directory then goes back to "." for the tests
    // that follow.
    void TearDown() override {
        vekc::discardOutputs();
        vekc::setOutputDirectory(".");
        CompilationFixture::TearDown();
    }
    std::vector<std::string> filesInDirectory() const {
        std::vector<std::string> names;
        for (const auto &item : fs::directory_iterator(directory_))
            names.push_back(item.path().filename());
        // Directory iteration has no fixed order, so the names are sorted to let the tests compare
        // whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchDirectory scratch_;
    fs::path directory_;
    FILE *diagnostics_ = nullptr;
};

TEST_F(ServicesOutputsTest, HeaderAppearsOnlyWhenCommitted) {
    FILE *stream = vektopenEmitFile("src/shapes.idl", "xih");
    ASSERT_NE(stream, nullptr);
    // The directory of the source path plays no part in the output path: src/shapes.idl and
    // other/shapes.idl both lead to shapes.xih in the output directory, so the second call hands
    // back the stream already open.
    EXPECT_EQ(vektopenEmitFile("other/shapes.idl", "xih"), stream) << "one header per final path";
    std::fputs("/* header */\n", stream);

    std::vector<std::string> pending = filesInDirectory();
    ASSERT_EQ(pending.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. What follows ".tmp" in the name is left open.
    EXPECT_EQ(pending[0].rfind("shapes.xih.tmp", 0), 0u)
        << "a temporary file beside the final path";
    // The list gives the final path even while just the temporary file exists.
    EXPECT_EQ(vekc::outputPaths(), std::vector<std::string>{(directory_ / "shapes.xih").string()});

    EXPECT_TRUE(vekc::commitOutputs());
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"shapes.xih"});
    EXPECT_EQ(readFile(directory_ / "shapes.xih"), "/* header */\n");
    struct stat status;
    ASSERT_EQ(stat((directory_ / "shapes.xih").c_str(), &status), 0);
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the expected mode is 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask)
        << "usual header permissions, not a private file";
}

TEST_F(ServicesOutputsTest, UnchangedHeaderKeepsItsModificationTime) {
    fs::path header = directory_ / "shapes.xih";
    writeFile(header, "same\n");
    // An hour back is far more than the resolution of file times, so a rewritten header could not
    // show the old time by chance.
    auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(header, oldTime);

    std::fputs("same\n", vektopenEmitFile("shapes.idl", "xih"));
    EXPECT_TRUE(vekc::commitOutputs());
    EXPECT_EQ(fs::last_write_time(header), oldTime);
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"shapes.xih"});

    // The commit before has finished with the first stream, so the same final path can be opened
    // and written again in one run.
    std::fputs("changed\n", vektopenEmitFile("shapes.idl", "xih"));
    EXPECT_TRUE(vekc::commitOutputs());
    EXPECT_EQ(readFile(header), "changed\n");
    EXPECT_NE(fs::last_write_time(header), oldTime);
}

// The header stream compares with the old file while it is written and
// makes the temporary file only at the first byte that differs, whether the
// difference comes early, past a comparison block, or at the end.
TEST_F(ServicesOutputsTest, TemporaryFileIsMadeOnlyWhereTheHeaderDiffers) {
    std::string large(600 * 1024, 'x');
    struct Case {
        const char *what;
        std::string previous;
        std::string header;
    } cases[] = {
        {"the same bytes", "same\n", "same\n"},
        {"the same large header", large, large},
        {"a change in the first byte", "old\n", "new\n"},
        {"a change past the first blocks", large + "a", large + "b"},
        {"a longer header", "start\n", "start\nand more\n"},
        {"a shorter header", large, large.substr(0, 1000)},
        {"an empty header", "old\n", ""},
        {"a header over an empty file", "", "new\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path: the header committed by one case is overwritten with the
        // previous contents of the next.
        fs::path header = directory_ / "shapes.xih";
        writeFile(header, c.previous);
        FILE *stream = vektopenEmitFile("shapes.idl", "xih");
        std::size_t half = c.header.size() / 2;
        // Half the header is written and flushed, so that these bytes have left the stdio buffer
        // when the directory is listed.
        std::fwrite(c.header.data(), 1, half, stream);
        std::fflush(stream);
        // Tells whether the first half matches the old file. For "new\n" over "old\n" half is 2
        // and "ne" differs from "ol", so two files are expected. For the large header ending in
        // "b" half is 307200, still inside the equal bytes, so there is one. "start\nand more\n"
        // has half 7, beyond the 6 old bytes, which counts as a difference.
        bool samePrefix =
            c.previous.compare(0, half, c.header, 0, half) == 0 && half <= c.previous.size();
        EXPECT_EQ(filesInDirectory().size(), samePrefix ? 1u : 2u)
            << "a temporary file only once the header differs";
        std::fwrite(c.header.data() + half, 1, c.header.size() - half, stream);
        EXPECT_EQ(streamText(stream), c.header) << "what was written reads back through the stream";
        // For the shorter and the empty header no written byte differs from the old file. That the
        // old file goes on is known only once the header ends, so the commit has to notice it.
        ASSERT_TRUE(vekc::commitOutputs()) << diagnosticOutput();
        EXPECT_EQ(readFile(header), c.header);
        EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"shapes.xih"});
    }
}

// When one header of an input cannot be put in place, the headers already
// replaced get their old contents back and a new one is removed: the
// outputs of one input change together or not at all.
TEST_F(ServicesOutputsTest, FailedRenameRestoresTheOutputsReplacedBefore) {
    vekc::setSourceFile("shapes.idl");
    // Just the xih header exists beforehand, so the failure has to be undone in both ways: old
    // contents put back for xih, and the new xh removed.
    writeFile(directory_ / "shapes.xih", "old xih\n");
    std::fputs("new xih\n", vektopenEmitFile("shapes.idl", "xih"));
    std::fputs("new xh\n", vektopenEmitFile("shapes.idl", "xh"));
    std::fputs("new xc\n", vektopenEmitFile("shapes.idl", "xc"));
    // Something takes the last header's name once the header is open.
    fs::create_directory(directory_ / "shapes.xc");
    // A file cannot be renamed over a directory, so putting shapes.xc in place fails after the
    // commit has begun.
    EXPECT_FALSE(vekc::commitOutputs());
    EXPECT_EQ(readFile(directory_ / "shapes.xih"), "old xih\n");
    // The shapes.xc listed here is the directory made above. The missing shapes.xh and the absence
    // of temporary names show that the new files were cleaned up.
    EXPECT_EQ(filesInDirectory(), (std::vector<std::string>{"shapes.xc", "shapes.xih"}));
    std::string printed = diagnosticOutput();
    // The expected text starts at the last slash of the path, which keeps the name of the scratch
    // directory out of the comparison.
    EXPECT_NE(
        printed.find(
            "/shapes.xc\": Is a directory [234]\nshapes.idl: note: no output of this input was changed [243]\n"),
        std::string::npos)
        << printed;
}

TEST_F(ServicesOutputsTest, RunWithErrorsLeavesThePreviousHeader) {
    fs::path header = directory_ / "shapes.xih";
    writeFile(header, "previous\n");
    // This differs from the old header at its second byte, so without the error below the commit
    // would have replaced the file.
    std::fputs("partial", vektopenEmitFile("shapes.idl", "xih"));
    vektmrierror("shapes.idl", 4, 25, "Shape", "draw", nullptr);
    vekc::commitOutputs();
    EXPECT_EQ(readFile(header), "previous\n");
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"shapes.xih"});
}

TEST_F(ServicesOutputsTest, FatalEndRemovesTheRunsFiles) {
    std::fputs("partial", vektopenEmitFile("shapes.idl", "xih"));
    // Reporting the fatal error returns to the caller. The run ends in vektcleanFilesFatal, which
    // throws RunAborted carrying the status it was given.
    vektmrifatal("shapes.idl", 7, 24);
    try {
        vektcleanFilesFatal(-1);
        FAIL() << "the run goes on";
    } catch (const vekc::RunAborted &aborted) {
        EXPECT_EQ(aborted.status, -1);
    }
    // The files are already gone when the exception is caught; no commit or discard is called in
    // between.
    EXPECT_TRUE(filesInDirectory().empty());
    EXPECT_EQ(vekc::errorCount(), 1);
    EXPECT_NE(diagnosticOutput().find("shapes.idl:7: fatal error: "), std::string::npos);
}

TEST_F(ServicesOutputsTest, ProcessEndingWithoutCommitLeavesNoTemporaryFile) {
    // The statement runs in a child process because std::exit ends it. Exit handlers and static
    // destructors run there, but the fixture is not destroyed, so the removal cannot rely on
    // TearDown. The parent then looks at the directory both share.
    EXPECT_EXIT(
        {
            std::fputs("partial", vektopenEmitFile("shapes.idl", "xih"));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(filesInDirectory().empty());
}

TEST_F(ServicesOutputsTest, OutputThatCannotBeOpenedIsFatal) {
    vekc::setOutputDirectory((directory_ / "missing").string());
    // The failure shows when the header is opened, not at the commit, since the directory
    // "missing" was not created.
    EXPECT_THROW(vektopenEmitFile("shapes.idl", "xih"), vekc::RunAborted);
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].severity, vekc::Severity::fatal);
    EXPECT_EQ(vekc::diagnostics()[0].number, 232);
}

TEST_F(ServicesOutputsTest, StandardOutputReceivesTheHeaderOnly) {
    vekc::setOutputDirectory("-");
    fs::path captured = directory_ / "stdout.txt";
    // Text still buffered from earlier output would otherwise end up in the captured file.
    std::fflush(stdout);
    // freopen closes the descriptor behind stdout, so a duplicate is kept to restore it from.
    int saved = dup(fileno(stdout));
    ASSERT_TRUE(std::freopen(captured.c_str(), "w", stdout));
    std::fputs("/* to stdout */\n", vektopenEmitFile("shapes.idl", "xih"));
    bool committed = vekc::commitOutputs();
    // The buffered header must reach the captured file before dup2 points the descriptor back at
    // the original output.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    // Checked after stdout is restored, so that a failure message goes to the real output and not
    // into the file.
    EXPECT_TRUE(committed);
    EXPECT_EQ(readFile(captured), "/* to stdout */\n");
}

// A non-null value to compare with. It points to no stream and must not be used as one.
FILE *const memberSentinel = reinterpret_cast<FILE *>(0x10);
std::vector<std::string> emittedMembers;
// Stands in for the emitter of one module member. It has no parameter for a context of its own, so
// it records the names in a namespace-level vector.
FILE *recordMember(const char *, Entry *entry, Stab *table) {
    EXPECT_EQ(table, vekc::symbolTable());
    emittedMembers.push_back(entry->name);
    return memberSentinel;
}

TEST_F(ServicesOutputsTest, ModuleMembersAreEmittedInOrder) {
    Entry *module = vekc::makeModule("Shapes");
    vekc::addModuleMember(module, vekc::makeClass({"Shapes", "Circle"}, "shapes.idl"));
    vekc::addModuleMember(module, vekc::makeClass({"Shapes", "Square"}, "shapes.idl"));
    // The vector outlives the test, so names from an earlier repetition in the same process must
    // go first.
    emittedMembers.clear();
    vekc::setEmitFunction(recordMember);
    EXPECT_EQ(vektemitModule("shapes.idl", module, "xih"), memberSentinel);
    // Unhooked at once, so that no later test emits through this recorder.
    vekc::setEmitFunction(nullptr);
    EXPECT_EQ(emittedMembers, (std::vector<std::string>{"Shapes_Circle", "Shapes_Square"}));
}

TEST_F(ServicesOutputsTest, DiagnosticsArePrintedAndCounted) {
    vektmriwarn("a.idl", 3, 23, "stub", nullptr);
    // The null pointer ends the variable list of inserts and is not one itself: two inserts are
    // recorded here.
    vektmrierror("a.idl", 4, 25, "Shape", "draw", nullptr);
    vektmriinternal("a.idl", 5, 25, "Shape", nullptr);
    vekc::report(vekc::Severity::error, "a.idl", 6, 12, vekc::diag::apply_stub_missing, {});
    // The error, the internal error and the reported error make 3 of the 4 diagnostics.
    EXPECT_EQ(vekc::errorCount(), 3) << "warnings do not count";
    const std::vector<vekc::Diagnostic> &recorded = vekc::diagnostics();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[1].inserts, (std::vector<std::string>{"Shape", "draw"}));
    EXPECT_EQ(recorded[2].text, vekc::diagnosticText(25, {"Shape"}))
        << "a missing insert stays empty";
    std::string printed = diagnosticOutput();
    std::istringstream lines(printed);
    std::string line;
    std::vector<std::string> prefixes;
    // Cuts a line at its second ": ". In "a.idl:4: error: ..." the first follows the 4 and the
    // second follows "error", which leaves "a.idl:4: error". The last diagnostic has a column,
    // hence "a.idl:6:12: error".
    while (std::getline(lines, line))
        prefixes.push_back(line.substr(0, line.find(": ", line.find(": ") + 2)));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"a.idl:3: warning", "a.idl:4: error",
                                                  "a.idl:5: internal error", "a.idl:6:12: error"}));
    EXPECT_NE(printed.find(recorded[1].text + " [25]\n"), std::string::npos);
}

TEST_F(ServicesOutputsTest, ErrorsBeyondTheLimitAreCountedNotPrinted) {
    for (int i = 0; i < 25; ++i) vektmrierror("a.idl", i + 1, 25, "Shape", "m", nullptr);
    // The closing "too many errors" message does not add to the count.
    EXPECT_EQ(vekc::errorCount(), 25);
    EXPECT_TRUE(vekc::tooManyErrors());
    std::string printed = diagnosticOutput();
    int lines = 0;
    for (char c : printed) lines += c == '\n';
    // 20 errors are printed, then the one line that says the run is stopping.
    EXPECT_EQ(lines, 21);
    EXPECT_NE(printed.find("vekc: error: too many errors, stopping [231]\n"), std::string::npos);
}

}  // namespace
