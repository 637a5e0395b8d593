// The header frame and the new-method section, for record shapes the IDL
// cannot express: disguised overrides, reintroduced methods, a related
// class, the class-object class's methods, data chains naming nothing, and
// records the front end would never leave without a descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "compiler/services/builder.h"
#include "emitter_fixture.h"
#include "derovod/emitter.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

using SectionsTest = EmitterFixture;

// A plain substring search, so the tabs, newlines and trailing commas inside a needle count. They
// pin a match to whole lines of the header.
bool contains(const std::string &text, const std::string &needle) {
    return text.find(needle) != std::string::npos;
}

// The text between the first `from` at or after `start` and the next `to`.
std::string between(const std::string &text, const std::string &from, const std::string &to,
                    std::size_t start = 0) {
    // With no `from` after `start` the result is empty, which a comparison with expected text then
    // shows as a mismatch.
    std::size_t begin = text.find(from, start);
    if (begin == std::string::npos) return {};
    // Step over the marker, so that it is left out of the result and `to` is looked for behind it,
    // even where the two texts overlap.
    begin += from.size();
    std::size_t end = text.find(to, begin);
    // Without a closing `to` the rest of the text is returned, so a missing end marker shows up in
    // the failure output.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The record is made by addMethod like any new method, and only its overriddenMethod tells it from
// one. The emitter has to go by that field: "draw" gets its new-method text, while "area" gets
// neither the heading nor the macros that belong to a new method.
TEST_F(SectionsTest, NewMethodKindThatOverridesIsNoNewMethod) {
    Entry *base = makeClass({"Base"});
    Entry *inherited = addMethod(base, "area");
    Entry *cls = makeClass({"Shape"});
    addMethod(cls, "draw");
    Entry *disguised = addMethod(cls, "area");
    // Both links are set by hand because addMethod leaves a plain new method. Without them "area"
    // would be a method that Shape introduces, and the three negative checks below would fail.
    disguised->overriddenMethod = inherited;
    disguised->introducedBy = base;

    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "New Method: draw")) << header;
    EXPECT_TRUE(contains(header, "#define draw_vekApRdDefault\n"));
    EXPECT_FALSE(contains(header, "New Method: area"));
    EXPECT_FALSE(contains(header, "vekMN_area_defined"));
    EXPECT_FALSE(contains(header, "area_vekApRdDefault"));
}

// Two inherited methods are introduced again by Shape, one of them marked "class". Both add to the
// method count and both get a macro. emitText also checks that the copies made for them are given
// back.
TEST_F(SectionsTest, ReintroducedMethodsAreCountedDeclaredAndReleased) {
    Entry *base = makeClass({"Base"});
    Entry *again = addMethod(base, "resize");
    Entry *madeAgain = addMethod(base, "make");
    vekc::addModifier(madeAgain, "class");
    Entry *cls = makeClass({"Shape"});
    addMethod(cls, "draw");
    vekc::addReintroducedMethod(cls, again);
    vekc::addReintroducedMethod(cls, madeAgain);

    std::string header = emitText(cls);  // checks that the copies were released
    // The count is asked for after emitting, when the reintroduced copies are gone, so it covers
    // Shape's own methods. The header must show that count plus 2, one for "resize" and one for
    // "make".
    int ownCount = vektnewMethodsCount(cls, 0, 1);
    EXPECT_TRUE(
        contains(header, "\n#define Shape_MaxNoMethods " + std::to_string(ownCount + 2) + "\n"))
        << header;
    // Every reintroduced method gets its macro, whatever its pass.
    EXPECT_EQ(between(header, "#ifdef METHOD_MACROS\n", "#endif\n"),
              "  #define _draw vekSelf->draw\n"
              "  #define _resize vekSelf->resize\n"
              "  #define _make vekSelf->make\n");
    // The walk visits the class's own methods first.
    std::size_t draw = header.find("New Method: draw");
    std::size_t resize = header.find("New Method: resize");
    // Both positions must be real before they are compared: npos is the largest size_t, so a
    // missing "resize" would otherwise pass as coming after "draw".
    ASSERT_NE(draw, std::string::npos);
    ASSERT_NE(resize, std::string::npos);
    EXPECT_LT(draw, resize);
}

// The related class's selector comes first in the condition, ahead of those of the class and its
// module. Defining any one of the three selects the guarded part.
TEST_F(SectionsTest, RelatedClassIsAFurtherSelector) {
    Entry *cls = makeClass({"Shape"});
    vekc::setRelatedClass(cls, "ShapeImpl");
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "#if (defined(ShapeImpl_Class_Source) || "
                                 "defined(Shape_Class_Source) || "
                                 "defined(VEK_Module_shapes_Source))\n"))
        << header;
}

// The related name only starts a macro name, so a keyword is a usable one.
TEST_F(SectionsTest, RelatedClassNamedByAKeywordStillSelects) {
    Entry *cls = makeClass({"Shape"});
    // "delete" cannot be an identifier by itself, but delete_Class_Source is a single token and a
    // valid macro name. The check that refuses keywords for function names must therefore not be
    // applied here.
    vekc::setRelatedClass(cls, "delete");
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header,
                         "#if (defined(delete_Class_Source) || defined(Shape_Class_Source) || "
                         "defined(VEK_Module_shapes_Source))\n"))
        << header;
    EXPECT_TRUE(vekc::diagnostics().empty());
}

// The related class exists but has no name, so its selector is dropped and the other two remain.
// The class method and the implicit metaclass give the class a second pass, yet internal error 62
// is expected once.
TEST_F(SectionsTest, RelatedClassWithoutANameSelectsNothing) {
    Entry *cls = makeClass({"Shape"});
    vekc::addModifier(addMethod(cls, "create"), "class");
    vekc::setImplicitMeta(cls, true);
    vekc::setRelatedClass(cls, "ShapeImpl");
    // The name is cleared after the link is made, which leaves a related class that is present but
    // nameless. That differs from having no related class, which is no error.
    cls->relatedClass->name = nullptr;
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(
        header, "#if (defined(Shape_Class_Source) || defined(VEK_Module_shapes_Source))\n"))
        << header;
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].severity, vekc::Severity::internal);
    EXPECT_EQ(vekc::diagnostics()[0].number, 62);
    // The insert is the class being emitted, since the related one has no name to report.
    EXPECT_EQ(vekc::diagnostics()[0].inserts, std::vector<std::string>{"Shape"});
}

// The expected list is built in two steps. The class-object class gives vekNew and vekRenew in
// their own order, without vekInit, which it merely overrides. Then Shape's class methods follow:
// create is added, and its vekNew is dropped because that name is already listed. "draw" has no
// "class" modifier and stays out of this pass.
TEST_F(SectionsTest, MetaclassMacrosTakeTheClassObjectMethodsFirstAndOnce) {
    Entry *classObject = makeClass({"VEKClass"});
    addMethod(classObject, "vekNew");
    Entry *inherited = addMethod(makeClass({"VEKObject"}), "vekInit");
    vekc::addOverride(classObject, inherited, 3);  // not a method of its own
    addMethod(classObject, "vekRenew");
    vekc::setClassObjectClass(classObject);

    Entry *cls = makeClass({"Shape"});
    addMethod(cls, "draw");
    vekc::addModifier(addMethod(cls, "create"), "class");
    vekc::addModifier(addMethod(cls, "vekNew"), "class");  // named like a class-object method
    vekc::setImplicitMeta(cls, true);

    std::string header = emitText(cls);
    // The metaclass pass writes under the metaclass's name.
    std::size_t metaPass = header.find("#define M_Shape_MaxNoMethods");
    ASSERT_NE(metaPass, std::string::npos) << header;
    // The search starts at the metaclass pass because the class pass writes a METHOD_MACROS block
    // of its own earlier in the header.
    EXPECT_EQ(between(header, "#ifdef METHOD_MACROS\n", "#endif\n", metaPass),
              "  #define _vekNew vekSelf->vekNew\n"
              "  #define _vekRenew vekSelf->vekRenew\n"
              "  #define _create vekSelf->create\n");
}

// Members are laid out by rising group number and, within a group, in chain order. Here group 1
// gives y, group 2 gives shared and group 3 gives x.
TEST_F(SectionsTest, DataChainsLayOutTheMembers) {
    Entry *cls = makeClass({"Shape"});
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    vekc::addData(cls, "x", "long x", longType);
    vekc::addData(cls, "y", "long y", longType);
    vekc::addData(cls, "unlisted", "long unlisted", longType);
    // The chains decide alone: a "staticdata" item they name is a member.
    vekc::addModifier(vekc::addData(cls, "shared", "long shared", longType), "staticdata");
    vekc::addReleaseOrderCell(cls, "draw", addMethod(cls, "draw"));
    // The groups are filled in the order 3, 2, 1, so that a layout following the order of these
    // calls, or that of the data entries, would fail the test.
    vekc::addDataGroupName(cls, 3, "x");
    // The unknown name stands first in its group, which shows that skipping it does not end the
    // chain: "shared" after it is still laid out.
    vekc::addDataGroupName(cls, 2, "ghost");  // names no data entry: skipped
    vekc::addDataGroupName(cls, 2, "shared");
    vekc::addDataGroupName(cls, 1, "y");

    std::string header = emitText(cls);
    EXPECT_TRUE(
        contains(header, "typedef struct {\n\tlong y;\n\tlong shared;\n\tlong x;\n} ShapeData;\n"))
        << header;
    // The access macros follow the class's data entries and not the chains, so "unlisted" has a
    // macro although the struct above has no such member.
    EXPECT_TRUE(contains(header, "  #define _unlisted (vekThis->unlisted)\n"));
}

// The method has no descriptor modifier, so the text is put together from the scope names and the
// method name, joined by "::".
TEST_F(SectionsTest, MissingDescriptorFallsBackToTheScopedName) {
    Entry *cls = makeClass({"Geo", "Shape"});
    addMethod(cls, "draw");
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "static char *vekDS_draw = \"Geo::Shape::draw\";\n")) << header;
}

// A modifier whose value goes into the header, given without one or with
// one the header cannot hold, is an error reported once although the class
// has two passes and several sections read it; it counts as absent and no
// such text reaches the header.
struct UnwritableValueCase {
    // Used as the last part of the test's name, where googletest accepts letters, digits and
    // underscores, so a title must not hold blanks or hyphens.
    const char *title;
    const char *modifier;
    const char *value;  // null: given without a value
    // True puts the modifier on the method "draw", false on the class. The line expected in the
    // report depends on it.
    bool onMethod;
    // The expected message: 230 for a modifier without a value, 61 for a prefix that cannot start
    // an identifier, 60 for a value that cannot be a whole identifier, keywords included.
    int number;
    const char *absentForm;  // what the header holds instead
};

// googletest finds this by argument-dependent lookup and prints the title for a failing case.
// Without it the struct would be shown as raw bytes.
void PrintTo(const UnwritableValueCase &test, std::ostream *out) { *out << test.title; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class UnwritableValueTest : public SectionsTest,
                            public ::testing::WithParamInterface<UnwritableValueCase> {};

TEST_P(UnwritableValueTest, IsReportedOnceAndCountsAsAbsent) {
    const UnwritableValueCase &test = GetParam();
    vekc::setClassPrefix("");
    vekc::setGlobalModifier("notc");  // the apply stubs are written
    Entry *cls = makeClass({"Shape"});
    Entry *method = addMethod(cls, "draw", 17);
    // The class method and the implicit metaclass cause the second pass, without which "reported
    // once" would prove little. The "classprefix" cases also need "create", as its declaration is
    // where that prefix would show.
    vekc::addModifier(addMethod(cls, "create", 18), "class");
    vekc::setImplicitMeta(cls, true);
    // Left unset, this stands for a modifier written without a value, which is a different case
    // from one with an unusable text.
    vekc::ModifierValue value;
    if (test.value != nullptr) value = test.value;
    vekc::addModifier(test.onMethod ? method : cls, test.modifier, value);

    std::string header = emitText(cls);
    EXPECT_FALSE(contains(header, "\x01")) << header;
    if (test.value != nullptr) {
        // The value is searched for where a function name would stand, after VEKLINK. A short one
        // such as "int" could turn up elsewhere in the header for other reasons.
        EXPECT_FALSE(contains(header, std::string("VEKLINK ") + test.value)) << header;
    }
    EXPECT_TRUE(contains(header, test.absentForm)) << header;
    EXPECT_FALSE(contains(header, "Custom Class initialize routine"));
    // Fatal on a mismatch, because the next line reads element 0.
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    const vekc::Diagnostic &report = vekc::diagnostics()[0];
    EXPECT_EQ(report.severity, vekc::Severity::error);
    EXPECT_EQ(report.number, test.number);
    EXPECT_EQ(report.file, source());
    // 17 is the line given to "draw" above. The class was made without a line, so a report about
    // it carries 0.
    EXPECT_EQ(report.line, test.onMethod ? 17 : 0);
    // The inserts are the modifier and, if there is one, its value in quotes: classinit with the
    // value int gives classinit and "int", while align without a value gives align alone.
    std::vector<std::string> inserts{test.modifier};
    if (test.value != nullptr) inserts.push_back(std::string("\"") + test.value + "\"");
    EXPECT_EQ(report.inserts, inserts);
}

// To add a case, choose an absentForm that the header holds when the modifier is not given at all;
// that is what "counts as absent" is checked against. Titles must differ, since they become the
// test names.
INSTANTIATE_TEST_SUITE_P(
    Modifiers, UnwritableValueTest,
    ::testing::Values(UnwritableValueCase{"externalprefix_none", "externalprefix", nullptr, false,
                                          230, "#define VEK_Scope static\n"},
                      UnwritableValueCase{"classprefix_none", "classprefix", nullptr, false, 230,
                                          "VEKLINK create("},
                      UnwritableValueCase{"classinit_none", "classinit", nullptr, false, 230,
                                          "\n#define Shape_MaxNoMethods"},
                      UnwritableValueCase{"descriptor_none", "descriptor", nullptr, true, 230,
                                          "static char *vekDS_draw = \"Shape::draw\";\n"},
                      UnwritableValueCase{"vekallocate_none", "vekallocate", nullptr, false, 230,
                                          "    0, /* number of general methods */\n"},
                      UnwritableValueCase{"vekdeallocate_none", "vekdeallocate", nullptr, false,
                                          230, "    0, /* number of general methods */\n"},
                      UnwritableValueCase{"directinitclasses_none", "directinitclasses", nullptr,
                                          false, 230,
                                          "    -1, /* use parents as DirectInitClasses */\n"},
                      UnwritableValueCase{"align_none", "align", nullptr, false, 230,
                                          "    0, /* default alignment */\n"},
                      UnwritableValueCase{"externalprefix_leading_digit", "externalprefix", "2nd_",
                                          false, 61, "#define VEK_Scope static\n"},
                      UnwritableValueCase{"classprefix_blank", "classprefix", "a b", false, 61,
                                          "VEKLINK create("},
                      UnwritableValueCase{"classinit_comment", "classinit", "init */ int x; /*",
                                          false, 60, "\n#define Shape_MaxNoMethods"},
                      UnwritableValueCase{"vekallocate_blank", "vekallocate", "new object", false,
                                          60, "    0, /* number of general methods */\n"},
                      UnwritableValueCase{"vekdeallocate_keyword", "vekdeallocate", "delete", false,
                                          60, "    0, /* number of general methods */\n"},
                      UnwritableValueCase{"classinit_keyword", "classinit", "int", false, 60,
                                          "\n#define Shape_MaxNoMethods"},
                      // A stub name that is none leaves the method its own stub.
                      UnwritableValueCase{"apply_blank", "apply", "two words", true, 60,
                                          "static void VEKLINK vekAP_draw(Shape *vekSelf,\n"},
                      UnwritableValueCase{"generateapply_blank", "generateapply", "two words", true,
                                          60, "static void VEKLINK vekAP_draw(Shape *vekSelf,\n"}),
    [](const auto &info) { return std::string(info.param.title); });

// The hyphen cannot be part of an identifier, so the whole prefix is dropped and not cut down to
// "fp". The prefix comes from the session and not from a modifier on the class, and the report
// calls it "functionprefix".
TEST_F(SectionsTest, FunctionPrefixThatStartsNoIdentifierIsReportedAndNotWritten) {
    vekc::setClassPrefix("fp-");
    Entry *cls = makeClass({"Shape"});
    addMethod(cls, "draw", 17);
    vekc::addModifier(addMethod(cls, "create", 18), "class");
    vekc::setImplicitMeta(cls, true);

    std::string header = emitText(cls);
    EXPECT_FALSE(contains(header, "fp-")) << header;
    EXPECT_TRUE(contains(header, "#define VEK_Scope static\n"));
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    EXPECT_EQ(vekc::diagnostics()[0].number, 61);
    EXPECT_EQ(vekc::diagnostics()[0].inserts,
              (std::vector<std::string>{"functionprefix", "\"fp-\""}));
}

// The front end checks the class a migration names; a record from another
// compiler keeps the text after the marker as it stands.
TEST_F(SectionsTest, MigrationRowsKeepTheClassTextAfterTheMarker) {
    Entry *base = makeClass({"Base"});
    addMethod(base, "paint");
    addMethod(base, "erase");
    Entry *cls = makeClass({"Shape"});
    vekc::addParent(cls, base);
    // The modifier is named after the inherited method it moves. Of its value just the text behind
    // "migrate=" is used: "log," is passed over, and Source gives SourceClassData.paint.
    vekc::addModifier(cls, "paint", "log,migrate=Source");
    // Nothing follows the marker, so the class text is empty and the row reads ClassData.erase.
    // That is written without a message.
    vekc::addModifier(cls, "erase", "migrate=");

    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "    /*   in   */ (vekToken*)&(SourceClassData.paint),\n"))
        << header;
    EXPECT_TRUE(contains(header, "    /*   in   */ (vekToken*)&(ClassData.erase)};\n")) << header;
    EXPECT_TRUE(vekc::diagnostics().empty());
}

// The modifier has no value, which is error 230 in the classprefix_none case above, where the
// class has a class method. Here "draw" is an ordinary method, the prefix is not needed, and no
// message may appear.
TEST_F(SectionsTest, ClassPrefixIsCheckedOnlyWhereAClassMethodNeedsIt) {
    Entry *cls = makeClass({"Shape"});
    addMethod(cls, "draw");
    vekc::addModifier(cls, "classprefix");
    emitText(cls);
    EXPECT_TRUE(vekc::diagnostics().empty());
}

}  // namespace
