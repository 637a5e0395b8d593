// The registration tables and the static class information, for record
// shapes the IDL cannot express: release orders that end early, repeated
// parents, overrides of the new-method kind, alignments beyond 16 bits and
// direct-init names another compiler left unresolved.
#include <gtest/gtest.h>

#include <string>

#include "compiler/services/builder.h"
#include "emitter_fixture.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

using TablesTest = EmitterFixture;

bool contains(const std::string &text, const std::string &needle) {
    return text.find(needle) != std::string::npos;
}

TEST_F(TablesTest, ClassDataEntriesEndAtTheFirstEmptyCell) {
    Entry *cls = makeClass({"Shape"});
    vekc::addReleaseOrderCell(cls, "draw", addMethod(cls, "draw"));
    vekc::addReleaseOrderCell(cls, "area", addMethod(cls, "area"));
    vekc::addReleaseOrderCell(cls, nullptr, nullptr);
    vekc::addReleaseOrderCell(cls, "size", addMethod(cls, "size"));
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "\n    2, /* number of classdata entries */\n")) << header;

    Entry *empty = makeClass({"Empty"});
    vekc::addReleaseOrderCell(empty, nullptr, nullptr);
    vekc::addReleaseOrderCell(empty, "draw", addMethod(empty, "draw"));
    header = emitText(empty);
    EXPECT_TRUE(contains(header, "\n    0, /* number of classdata entries */\n")) << header;
}

// A parent the compiler does not list is neither named nor counted, and the
// select-inherited parent number counts every parent cell.
TEST_F(TablesTest, RepeatedParentIsLeftOutButKeepsItsPosition) {
    Entry *base = makeClass({"Base"});
    Entry *paint = addMethod(base, "paint");
    Entry *other = makeClass({"Other"});
    Entry *cls = makeClass({"Shape"});
    vekc::addParent(cls, base);
    vekc::addParent(cls, base);
    vekc::addParent(cls, other);
    // An override of the new-method kind, known by its overridden method.
    Entry *disguised = addMethod(cls, "paint");
    disguised->overriddenMethod = paint;
    vekc::setIntroducedBy(disguised, base);
    vekc::addModifier(disguised, "select", "Other");

    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "static char * vekPCN_Shape_Base = \"Base\";\n"
                                 "static char * vekPCN_Shape_Other = \"Other\";\n"
                                 "\n"
                                 "static vekId vekPCShape[] = {\n"
                                 "    &vekPCN_Shape_Base,\n"
                                 "    &vekPCN_Shape_Other,\n"
                                 "};\n\n"))
        << header;
    EXPECT_TRUE(contains(header, ", Shape_MaxNoMethods, 2,\n"));
    EXPECT_TRUE(contains(header, "static vekInheritedMethod_t ShapeSO[] = {\n"
                                 "    /* override method */ (vekId*)&vekId_Shapepaint,\n"
                                 "    /* using parent #  */ 3,\n"
                                 "    /* method token    */ (vekMToken*)&BaseClassData.paint\n"
                                 "};\n\n"));
    EXPECT_FALSE(contains(header, "ShapeOM[]")) << "a selecting override has no override row";
}

// The root class has no parent, not even an implicit one.
TEST_F(TablesTest, RootClassListsNoParent) {
    Entry *root = makeClass({"VEKObject"});
    std::string header = emitText(root);
    EXPECT_FALSE(contains(header, "vekPCN_")) << header;
    EXPECT_TRUE(contains(header, "\nstatic vekId vekPCVEKObject[] = {\n};\n\n"));
    EXPECT_TRUE(contains(header, ", VEKObject_MaxNoMethods, 0,\n"
                                 "    &vekCN_VEKObject,\n"
                                 "    (vekId) NULL, 1,\n"
                                 "    (vekId *) NULL,\n"));
}

TEST_F(TablesTest, AlignmentIsReadAsSixteenBits) {
    Entry *cls = makeClass({"Shape"});
    vekc::setClassType(cls, vekc::makeType({"Shape", vekc::typeStruct, 8, 0x1fffe}));
    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "\n    -2, /* type code alignment */\n")) << header;
}

// The front end rejects such a name; records from elsewhere still get an
// error, once although both passes read the list, and the count describes
// the rows written.
TEST_F(TablesTest, DirectInitNameThatIsNoAncestorIsAnError) {
    Entry *base = makeClass({"Geo", "Base"});
    Entry *cls = makeClass({"Shape"});
    vekc::addParent(cls, base);
    vekc::addModifier(cls, "directinitclasses", "  Geo::Base, Stranger");
    vekc::addModifier(addMethod(cls, "create"), "class");
    vekc::setImplicitMeta(cls, true);

    std::string header = emitText(cls);
    EXPECT_TRUE(contains(header, "static char * vekDICN_Shape_Geo_Base = \"Geo::Base\";\n"))
        << header;
    EXPECT_TRUE(contains(header, "static vekId vekDICShape[] = {\n"
                                 "    &vekDICN_Shape_Geo_Base,\n"
                                 "};\n\n"));
    // The count is that of the names listed, as the initializer macros'
    // mask counts them.
    EXPECT_TRUE(contains(header, "    2, /* numDirectInitClasses */\n"
                                 "    vekDICShape, /* directinitclasses */\n"));
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    const vekc::Diagnostic &report = vekc::diagnostics()[0];
    EXPECT_EQ(report.severity, vekc::Severity::error);
    EXPECT_EQ(report.number, 40);
    EXPECT_EQ(report.file, source());
    EXPECT_EQ(report.inserts, (std::vector<std::string>{"Shape", "Stranger"}));
}

}  // namespace
