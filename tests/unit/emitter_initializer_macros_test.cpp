// The initializer, destructor and assignment-operator macros for record
// shapes the IDL cannot express: a direct-init list whose first name is no
// ancestor, an ancestor named VEKObject with initializers of its own, a
// second destructor, and a shadow class whose checks fail, whose header is
// still written in full.
#include <gtest/gtest.h>

#include <string>

#include "compiler/services/builder.h"
#include "emitter_fixture.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

// Builds classes whose initializers take a control argument, the shape the macros under test are
// written for.
class InitializerMacrosTest : public EmitterFixture {
protected:
    // Qualified for a reason: an unqualified call with {name} would pick this same function and
    // recurse.
    Entry *makeClass(const char *name) { return EmitterFixture::makeClass({name}); }
    // The control name reaches the generated macro as a parameter: "ctrl" gives a macro with
    // (vekSelf, ctrl).
    Entry *addInitializer(Entry *cls, const char *name, const char *control) {
        Entry *method = addMethod(cls, name);
        vekc::addModifier(method, "init");
        vekc::addArgument(method, control, std::string("vekInitCtrl *") + control, controlType(),
                          3);
        return method;
    }
    void *controlType() { return vekc::makeType({"vekInitCtrl*", vekc::typePointer, 4, 4}); }
};

bool contains(const std::string &text, const std::string &needle) {
    return text.find(needle) != std::string::npos;
}

// From the first `from` to the end of the macro: the first line that does
// not end in a backslash.
std::string macroAt(const std::string &text, const std::string &from) {
    // Finds the first place where the text starts with `from`, so a macro whose name is a prefix
    // of another's can match the longer one if that comes first. A missing macro gives an empty
    // string, which then fails the comparison.
    std::size_t begin = text.find(from);
    if (begin == std::string::npos) return {};
    std::size_t end = begin;
    while (true) {
        end = text.find('\n', end);
        // A backslash just before the newline means the macro goes on, so the search restarts
        // after that newline. The final newline is part of the result.
        if (end == std::string::npos || end == 0 || text[end - 1] != '\\') break;
        ++end;
    }
    return text.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

TEST_F(InitializerMacrosTest, NameThatIsNoAncestorKeepsItsPositionInEveryIndex) {
    Entry *left = makeClass("Left");
    addInitializer(left, "initLeft", "ctrl");
    Entry *cls = makeClass("Shape");
    vekc::addParent(cls, left);
    // Stranger is not among the ancestors and gets no macros, but it still takes position 0. Left
    // is therefore at 1, and the mask moves on by two places instead of one.
    vekc::addModifier(cls, "directinitclasses", "Stranger,Left");
    for (const char *name : {"vekDefaultInit", "vekDefaultCopyInit", "vekDefaultConstCopyInit",
                             "vekDestruct", "vekDefaultAssign"})
        addMethod(cls, name);

    std::string header = emitText(cls);
    EXPECT_FALSE(contains(header, "Stranger")) << header;
    // The parent's destructor is passed 0 for doFree, so it leaves the storage alone. The object
    // is freed in the last line, once Left is done with it, and only if the caller asked for it.
    EXPECT_EQ(macroAt(header, "#define Shape_EndDestructor"),
              "#define Shape_EndDestructor \\\n"
              "   ctrl->info = (vekDestructInfo*)(ctrl->infoSize + (char*)(ctrl->info)); \\\n"
              "   ctrl->mask += 2; \\\n"
              "   Shape_DeInit_Left_vekDestruct(vekSelf,0,ctrl); \\\n"
              "   if (doFree) _Shape->vekDeallocate((string)vekSelf);\n");
    EXPECT_TRUE(contains(macroAt(header, "#define Shape_BeginInitializer_vekDefaultInit"),
                         "   ctrl->mask += 2;\n"));
    EXPECT_TRUE(
        contains(macroAt(header, "#define Shape_BeginAssignmentOp"), "   ctrl->mask += 2;\n"));
    // Left is at position 1 everywhere, and 2 - 1 - 1 = 0 in its DeInit.
    for (const char *macro :
         {"#define Shape_Init_Left_vekDefaultCopyInit",
          "#define Shape_Init_Left_vekDefaultConstCopyInit",
          "#define Shape_Init_Left_vekDefaultInit", "#define Shape_Init_Left_initLeft",
          "#define Shape_Assign_Left_vekDefaultAssign",
          "#define Shape_Assign_Left_vekDefaultConstAssign"})
        EXPECT_TRUE(contains(macroAt(header, macro), "        if (myMask[1]&1) \\\n")) << macro;
    EXPECT_TRUE(contains(macroAt(header, "#define Shape_DeInit_Left_vekDestruct"),
                         "        if (myMask[0]&1) \\\n"));
    // initLeft is the only initializer Left has of its own, so its index in the parent's table is
    // 0. That index is separate from Left's position 1 in the mask.
    EXPECT_TRUE(
        contains(macroAt(header, "#define Shape_Init_Left_initLeft"),
                 "((vekParentMtabStructPtr)(LeftCClassData.parentMtab))->initializers[0]) \\\n"));
}

TEST_F(InitializerMacrosTest, DirectInitClassesWithoutValueLeavesTheParents) {
    Entry *left = makeClass("Left");
    Entry *cls = makeClass("Shape");
    vekc::addParent(cls, left);
    // With no value there is no list to follow, so the direct parents are used: Left is at
    // position 0 and the mask moves on by one.
    vekc::addModifier(cls, "directinitclasses");
    addMethod(cls, "vekDefaultInit");

    std::string header = emitText(cls);
    EXPECT_TRUE(contains(macroAt(header, "#define Shape_Init_Left_vekDefaultInit"),
                         "        if (myMask[0]&1) \\\n"))
        << header;
    EXPECT_TRUE(contains(macroAt(header, "#define Shape_BeginInitializer_vekDefaultInit"),
                         "   ctrl->mask += 1;\n"));
}

TEST_F(InitializerMacrosTest, VekObjectsOwnInitializersAreNotCalled) {
    Entry *root = makeClass("VEKObject");
    addInitializer(root, "initSpecial", "ctrl");
    Entry *cls = makeClass("Shape");
    vekc::addParent(cls, root);
    addMethod(cls, "vekDefaultInit");

    std::string header = emitText(cls);
    // The macro is still defined, so code that uses it compiles, but it only moves ctrl->info on
    // and never calls initSpecial.
    EXPECT_EQ(macroAt(header, "#define Shape_Init_VEKObject_initSpecial"),
              "#define Shape_Init_VEKObject_initSpecial(vekSelf, ctrl) \\\n"
              "        /* special case VEKObject */\\\n"
              "        ctrl->info = (vekInitInfo*)(ctrl->infoSize + (char*)(ctrl->info));\n")
        << header;
}

TEST_F(InitializerMacrosTest, OnlyTheFirstDestructorOfThePassCounts) {
    Entry *cls = makeClass("Shape");
    Entry *other = addMethod(cls, "vekDestruct");
    // The class modifier puts this destructor in the metaclass pass, so it must not count here
    // although it comes first. Of the two that remain, one set of macros is written.
    vekc::addModifier(other, "class");
    addMethod(cls, "vekDestruct");
    addMethod(cls, "vekDestruct");

    std::string header = emitText(cls);
    std::size_t first = header.find("#define Shape_BeginDestructor");
    ASSERT_NE(first, std::string::npos) << header;
    // The search starts one character past the first match, so only a second definition could be
    // found.
    EXPECT_EQ(header.find("#define Shape_BeginDestructor", first + 1), std::string::npos);
    EXPECT_EQ(header.find("#define Shape_EndDestructor"),
              header.rfind("#define Shape_EndDestructor"));
}

TEST_F(InitializerMacrosTest, FailedShadowChecksLeaveTheHeaderWhole) {
    Entry *original = makeClass("Original");
    // Making the parent a shadow class itself breaks one rule; leaving initA without an override
    // in Mirror breaks the other. Each gives one line of output.
    vekc::addModifier(original, "shadow");
    addInitializer(original, "initA", "ctrl");
    Entry *cls = makeClass("Mirror");
    vekc::addParent(cls, original);
    vekc::addModifier(cls, "shadow", "Original");
    addMethod(cls, "vekDefaultInit");

    // The error lines go to standard output and the numbered reports to the diagnostic stream, so
    // the two are collected and checked separately.
    testing::internal::CaptureStdout();
    std::string header = emitText(cls);
    std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(printed,
              "error -- class Mirror cannot shadow the shadow class Original\n"
              "error -- shadow class Mirror must override parent initializer Original::initA\n");
    std::string diagnostics = diagnosticOutput();
    std::size_t first = diagnostics.find("[33]");
    ASSERT_NE(first, std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("[33]", first + 1), std::string::npos) << diagnostics;
    // The messages must not end up in the generated header.
    EXPECT_FALSE(contains(header, "error --"));
    // The macro is written even though its override is missing: it looks the initializer up by
    // name at run time and calls it if the parent's mask bit is set.
    EXPECT_EQ(macroAt(header, "#define Mirror_Init_Original_initA"),
              "#define Mirror_Init_Original_initA(vekSelf, ctrl) \\\n"
              "        if (myMask[0]&1) \\\n"
              "           ((vekTD_Original_initA) \\\n"
              "              _Mirror->_get_vekDirectInitClasses()._buffer[0]->\\\n"
              "                  vekFindSMethodOk(vekIdFromString(\"Original::initA\")))\\\n"
              "\t\t(vekSelf, ctrl)\n")
        << header;
    // The closing line of the section shows that writing went on to its end after the errors.
    EXPECT_TRUE(contains(header, "#endif /* Primary Implementation Support */"));
}

}  // namespace
