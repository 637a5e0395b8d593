// Text services: joins, guards, identifier search, prototypes, argument
// lists, vararg declarations, comment blocks and the buffer limit.
#include <gtest/gtest.h>

#include "compilation_fixture.h"

#include <cstdio>
#include <string>

#include "compiler/services/builder.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

// Checks the text that the vekt services produce against exact expected strings. The fixture
// builds a small class through the vekc builder calls, and each test adds the records it needs
// before asking a service for text. Results written to buffer_ must be compared before the next
// call writes over them. Results written to a FILE are read back by streamText, which flushes,
// rewinds, reads to the end and closes the stream, so every further text needs a new tmpfile.
std::string streamText(FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}

class ServicesTextTest : public CompilationFixture {
protected:
    void SetUp() override {
        CompilationFixture::SetUp();
        longType_ = vekc::makeType({"long", vekc::typeLong, 4, 4});
        cls_ = vekc::makeClass({"Hello"}, "hello.idl");
        add_ = vekc::addMethod(cls_, "add", longType_, 3);
        // The first list holds declarations, which prototypes print, and the second the bare
        // names, which argument lists print. Both describe the same argument, so they must keep
        // the same order.
        vekc::setImplicitArguments(add_, {"Environment *ev"}, {"ev"});
        vekc::addArgument(add_, "a", "long a", longType_, 1);
        vekc::addArgument(add_, "b", "long b", longType_, 1);
    }
    // The services get only a pointer and no length, so the buffer must have the full
    // VEKT_TEXT_BUFFER_SIZE characters.
    std::string buffer_ = std::string(VEKT_TEXT_BUFFER_SIZE, '\0');
    void *longType_ = nullptr;
    Entry *cls_ = nullptr;
    Entry *add_ = nullptr;
};

TEST_F(ServicesTextTest, SatosBeginsWithTheSeparator) {
    char *parts[] = {const_cast<char *>("Shapes"), const_cast<char *>("Hello"), nullptr};
    EXPECT_STREQ(vektsatos(parts, "::", buffer_.data()), "::Shapes::Hello");
    // With no parts there is no separator either, so the result is empty rather than "::".
    char *none[] = {nullptr};
    EXPECT_STREQ(vektsatos(none, "::", buffer_.data()), "");
}

TEST_F(ServicesTextTest, IncludeGuardsAreIdentifiers) {
    // The last row has a dot in its kind, which must come out as an underscore for the guard to be
    // a valid macro name.
    struct Case {
        std::vector<std::string_view> qualifiedName;
        const char *kind;
        const char *guard;
    } cases[] = {
        {{"Hello"}, "xih", "VEK_Hello_xih"},
        {{"Shapes", "Circle"}, "xih", "VEK_Shapes_Circle_xih"},
        {{"Hello"}, "m.xih", "VEK_Hello_m_xih"},
    };
    for (const Case &c : cases) {
        Entry *cls = vekc::makeClass(c.qualifiedName, "x.idl");
        EXPECT_STREQ(vektincludeOnce(cls, c.kind, buffer_.data()), c.guard);
    }
}

TEST_F(ServicesTextTest, FindMethodNameMatchesWholeIdentifiersOnly) {
    // In "long value, long v" the v at 5 only begins "value", so the match is the one at 17. In
    // "long v_2, v" the underscore continues the identifier, which moves the match to 10, and in
    // "long *av" the letter before v rules it out.
    struct Case {
        const char *text;
        const char *name;
        int position;  // -1: not found
    } cases[] = {
        {"long v[10]", "v", 5},   {"long value, long v", "v", 17}, {"long *av", "v", -1},
        {"long v_2, v", "v", 10}, {"vekSelf", "vekSelf", 0},       {"", "v", -1},
    };
    for (const Case &c : cases) {
        // The result points into c.text itself, so the checks compare addresses, not characters.
        char *found = vektfindMethodName(c.text, c.name);
        if (c.position < 0)
            EXPECT_EQ(found, nullptr) << c.text;
        else
            EXPECT_EQ(found, c.text + c.position) << c.text;
    }
}

TEST_F(ServicesTextTest, LowerCaseAndLastingCopies) {
    EXPECT_STREQ(vektdbcslowercase("Shapes_V2", buffer_.data()), "shapes_v2");
    std::string original = "stub";
    char *copy = vektstringFmt(original.c_str());
    // Changing the source after the call shows that the copy has storage of its own.
    original[0] = 'S';
    EXPECT_STREQ(copy, "stub");
}

TEST_F(ServicesTextTest, PrototypesAndArgumentLists) {
    EXPECT_STREQ(
        vektprefixedPrototype(buffer_.data(), add_, ",\n\t\t", 0, "Hello_"),
        "long VEKLINK Hello_add(Hello *vekSelf,\n\t\tEnvironment *ev,\n\t\tlong a,\n\t\tlong b)");
    // Works on the prototype the call above left in buffer_, so nothing may write to the buffer
    // between the two. The separator after vekSelf goes with it.
    EXPECT_STREQ(vektrmSelf(buffer_.data()),
                 "long VEKLINK Hello_add(Environment *ev,\n\t\tlong a,\n\t\tlong b)");
    EXPECT_STREQ(vektshortArgList(buffer_.data(), add_, ",", 0, 0), "a,b");
    // With a last argument of 1 the list also names vekSelf and the implicit arguments; with 0, as
    // above, it holds the declared ones only.
    EXPECT_STREQ(vektshortArgList(buffer_.data(), add_, ", ", 0, 1), "vekSelf, ev, a, b");
    // The leading comma lets the text follow an argument that is already written; a method without
    // implicit arguments gives an empty text instead, as checked for reset below.
    EXPECT_STREQ(vektimplicitArgs(add_), ",ev");

    Entry *oidl = vekc::addMethod(cls_, "reset", vekc::voidType(), 4);
    EXPECT_STREQ(vektprefixedPrototype(buffer_.data(), oidl, ", ", 0, nullptr),
                 "void VEKLINK reset(Hello *vekSelf)");
    // vekSelf is the only parameter here, so there is no separator to remove and the parentheses
    // stay empty.
    EXPECT_STREQ(vektrmSelf(buffer_.data()), "void VEKLINK reset()");
    EXPECT_STREQ(vektshortArgList(buffer_.data(), oidl, ",", 0, 0), "");
    EXPECT_STREQ(vektimplicitArgs(oidl), "");

    Entry *withContext = vekc::addMethod(cls_, "find", longType_, 5);
    vekc::setImplicitArguments(withContext, {"Environment *ev", "Context *ctx"}, {"ev", "ctx"});
    EXPECT_STREQ(vektimplicitArgs(withContext), ",ev,ctx");
    // Asks for add_ again after a method with two implicit arguments, so names left over from the
    // other list would show.
    EXPECT_STREQ(vektimplicitArgs(add_), ",ev") << "each list its own names";

    // Names are joined by their place: an unnamed first argument still
    // stands before its separator.
    Entry *unnamed = vekc::addMethod(cls_, "pair", longType_, 6);
    vekc::addArgument(unnamed, "", "long", longType_, 1);
    vekc::addArgument(unnamed, "b", "long b", longType_, 1);
    EXPECT_STREQ(vektshortArgList(buffer_.data(), unnamed, ",", 0, 0), ",b");
}

TEST_F(ServicesTextTest, TypedefNamesTheTypeAfterTheEntryName) {
    EXPECT_STREQ(
        vektfullTypedef(buffer_.data(), cls_, add_),
        "long (VEKLINK *vekTD_Hello_add)(Hello *vekSelf, Environment *ev, long a, long b)");
    // The emitter renames the class around the call; the parameter keeps the class's type.
    char *own = cls_->name;
    cls_->name = const_cast<char *>("xih_Hello");
    EXPECT_STREQ(
        vektfullTypedef(buffer_.data(), cls_, add_),
        "long (VEKLINK *vekTD_xih_Hello_add)(Hello *vekSelf, Environment *ev, long a, long b)");
    // A failed EXPECT does not leave the test, so the class gets its own name back on a mismatch
    // too.
    cls_->name = own;
}

TEST_F(ServicesTextTest, VarargDeclarationsMatchWhatTheCallerPasses) {
    Entry *method = vekc::addMethod(cls_, "fill", vekc::voidType(), 6);
    vekc::setImplicitArguments(method, {"Environment *ev"}, {"ev"});
    vekc::addArgument(method, "name", "char *name",
                      vekc::makeType({"char*", vekc::typeString, 4, 4}), 1);
    // An array argument arrives as a pointer to its first element, so only the outermost dimension
    // goes: v[3] becomes long *, and grid[3][4] becomes long (*)[4].
    vekc::addArgument(method, "v", "long v[3]", nullptr, 1);
    vekc::addArgument(method, "grid", "long grid[3][4]", nullptr, 1);
    // C promotes short to int and float to double in a variable argument list, so va_arg must name
    // the promoted type and the result is cast back.
    vekc::addArgument(method, "small", "short small",
                      vekc::makeType({"short", vekc::typeShort, 2, 2}), 1);
    vekc::addArgument(method, "ratio", "float ratio",
                      vekc::makeType({"float", vekc::typeFloat, 4, 4}), 1);
    // The name also stands inside its own dimension, and in the next argument it is the struct tag
    // as well. The declared name has to be told apart from these other uses.
    vekc::addArgument(method, "n", "long n[n][2]", nullptr, 1);
    vekc::addArgument(method, "p", "struct p p[2]", nullptr, 1);
    FILE *stream = tmpfile();
    vektdeclareIdlVarargs(stream, method);
    EXPECT_EQ(streamText(stream), "\tEnvironment *ev = va_arg(__ap, Environment *);\n"
                                  "\tchar *name = va_arg(__ap, char *);\n"
                                  "\tlong *v = va_arg(__ap, long *);\n"
                                  "\tlong (*grid)[4] = va_arg(__ap, long (*)[4]);\n"
                                  "\tshort small = (short) va_arg(__ap, int);\n"
                                  "\tfloat ratio = (float) va_arg(__ap, double);\n"
                                  "\tlong (*n)[2] = va_arg(__ap, long (*)[2]);\n"
                                  "\tstruct p *p = va_arg(__ap, struct p *);\n");
}

TEST_F(ServicesTextTest, CommentBlockFraming) {
    // A final newline ends the last line without opening another, so "" and "\n" both give one
    // empty line, while "a\n\n" gives a line and an empty one. Empty lines carry no blank after
    // the star.
    struct Case {
        const char *text;
        const char *block;
    } cases[] = {
        {"-- Apply Stubs", "/*\n * -- Apply Stubs\n */\n"},
        {"one\n\ntwo\n", "/*\n * one\n *\n * two\n */\n"},
        {"", "/*\n *\n */\n"},
        {"\n", "/*\n *\n */\n"},
        {"a\n\n", "/*\n * a\n *\n */\n"},
    };
    for (const Case &c : cases) {
        FILE *stream = tmpfile();
        vektfullComment(stream, "%s", c.text);
        EXPECT_EQ(streamText(stream), c.block) << c.text;
    }
    // Each lambda runs while the table is being built, because the rows pass different argument
    // lists to vektfullComment and cannot share one call.
    struct Formatted {
        std::string written;
        const char *block;
    } formatted[] = {
        {[] {
             FILE *stream = tmpfile();
             vektfullComment(stream, "Overridden method: %s (%d)", "draw", 2);
             return streamText(stream);
         }(),
         "/*\n * Overridden method: draw (2)\n */\n"},
        {[] {
             FILE *stream = tmpfile();
             vektfullComment(stream, "%s of %s, 100%%", "one", "two");
             return streamText(stream);
         }(),
         "/*\n * one of two, 100%\n */\n"},
    };
    for (const Formatted &f : formatted) EXPECT_EQ(f.written, f.block);
}

// Texts far longer than a line, and blocks of many empty lines, which
// grow the most when framed.
TEST_F(ServicesTextTest, LongCommentsAreFramedWhole) {
    std::string line(3000, 'x');
    std::string empties(2000, '\n');
    struct Case {
        std::string text;
        std::string block;
    } cases[] = {
        {line, "/*\n * " + line + "\n */\n"},
        {line + "\n" + line, "/*\n * " + line + "\n * " + line + "\n */\n"},
        {empties,
         [&] {
             std::string block = "/*\n";
             // Each newline of the text turns into the three characters " *\n", so 2000 of them
             // make a block of 6007 with the opening and closing lines.
             for (std::size_t i = 0; i < empties.size(); ++i) block += " *\n";
             return block + " */\n";
         }()},
    };
    for (const Case &c : cases) {
        FILE *stream = tmpfile();
        vektfullComment(stream, "%s", c.text.c_str());
        EXPECT_EQ(streamText(stream), c.block) << c.text.size();
        stream = tmpfile();
        vektfullComment(stream, "%s%d", c.text.c_str(), 7);
        std::string numbered = c.block;
        // A last line of its own after empty ones, else the end of the last.
        if (c.text.back() == '\n')
            numbered.insert(numbered.size() - 4, " * 7\n");
        else
            numbered.insert(numbered.size() - 5, "7");
        EXPECT_EQ(streamText(stream), numbered) << c.text.size();
    }
}

TEST_F(ServicesTextTest, PassthruBlocksByKeyAndPosition) {
    // This text has no final newline and the next one has; both must come out with exactly one.
    vekc::addPassthru(cls_, "C.xih", false, "#include <before.h>");
    vekc::addPassthru(cls_, "C.xih", true, "#define AFTER 1\n");
    struct Case {
        const char *key;
        const char *position;
        int written;
        const char *text;
    } cases[] = {
        {"C.xih", "!after", 1, "#include <before.h>\n"},
        {"C.xih", "after", 1, "#define AFTER 1\n"},
        {"C.ih", "!after", 0, ""},
    };
    for (const Case &c : cases) {
        FILE *stream = tmpfile();
        EXPECT_EQ(vektemitPassthru(stream, cls_, c.key, 2, c.position), c.written)
            << c.key << c.position;
        EXPECT_EQ(streamText(stream), c.text) << c.key << c.position;
    }
}

TEST_F(ServicesTextTest, TooLongTextIsReportedAndNeverOverflows) {
    // A guard region after the buffer shows any write past its end.
    std::string storage(VEKT_TEXT_BUFFER_SIZE + 64, '#');
    // As long as the whole buffer, so the name alone leaves no room for the terminating null.
    std::string longName(VEKT_TEXT_BUFFER_SIZE, 'n');
    Entry *method = vekc::addMethod(cls_, longName, vekc::voidType(), 9);
    char *buffer = storage.data();

    EXPECT_STREQ(vektprefixedPrototype(buffer, method, ", ", 0, ""), "");
    EXPECT_STREQ(vektshortArgList(buffer, add_, ",", 0, 0), "a,b") << "short texts still fit";
    Entry *longArguments = vekc::addMethod(cls_, "wide", vekc::voidType(), 10);
    vekc::addArgument(longArguments, "a", "long a", longType_, 1);
    // One character less than the buffer size would fit by itself, but "a," before it makes the
    // list two characters longer and pushes it over.
    vekc::addArgument(longArguments, longName.substr(1), "long " + longName, longType_, 1);
    EXPECT_STREQ(vektshortArgList(buffer, longArguments, ",", 0, 0), "");
    char *parts[] = {longName.data(), nullptr};
    EXPECT_STREQ(vektsatos(parts, "::", buffer), "");
    EXPECT_STREQ(vektdbcslowercase(longName.c_str(), buffer), "");

    EXPECT_EQ(storage.substr(VEKT_TEXT_BUFFER_SIZE), std::string(64, '#'));
    // One error for each text that came back empty: the prototype, the wide argument list, the
    // joined parts and the lower-case copy. The short list in between adds none.
    ASSERT_EQ(vekc::errorCount(), 4);
    for (const vekc::Diagnostic &diagnostic : vekc::diagnostics()) {
        EXPECT_EQ(diagnostic.number, 229);
        EXPECT_EQ(diagnostic.severity, vekc::Severity::error);
    }
}

}  // namespace
