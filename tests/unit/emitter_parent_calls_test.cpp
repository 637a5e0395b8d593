// The parent call macros of overrides on records built directly: which
// parent method an override's macros stand for, and each parent's number.
#include <string>

#include "derovod/emitter.h"
#include "emitter_fixture.h"

namespace {

using ParentCallsTest = EmitterFixture;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A parent that inherits a method and declares one of the same name stands
// for the inherited one; a parent without the method gets no macro but keeps
// its number, so the third parent is resolved as parent 3 (the tokens are
// those of the declaration the override stands for, First's).
TEST_F(ParentCallsTest, InheritedMethodFirstAndParentsNumberedByPlace) {
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    Entry *root = makeClass({"Root"});
    Entry *inherited = addMethod(root, "m");
    Entry *first = makeClass({"First"});
    vekc::addParent(first, root);
    vekc::addInheritedMethod(first, inherited);
    vekc::addMethod(first, "m", longType, 2);
    Entry *second = makeClass({"Second"});
    addMethod(second, "other");
    Entry *third = makeClass({"Third"});
    vekc::addMethod(third, "m", longType, 3);

    Entry *cls = makeClass({"Child"});
    for (Entry *parent : {first, second, third}) vekc::addParent(cls, parent);
    vekc::addInheritedMethod(cls, inherited);
    vekc::addOverride(cls, inherited, 5);
    std::string header = emitText(cls);

    EXPECT_TRUE(contains(header, "typedef void (VEKLINK *vekTD_xih_Child_m)(Child *vekSelf);\n"))
        << header;
    EXPECT_TRUE(contains(header, "static vekMethodProc* Child_parent_First_m_resolved;\n"));
    EXPECT_FALSE(contains(header, "Child_parent_Second_m"));
    EXPECT_TRUE(contains(header, "#define Child_parents_m(vekSelf) (\\\n"
                                 "   Child_parent_First_m(vekSelf),\\\n"
                                 "   Child_parent_Third_m(vekSelf))\n"))
        << header;
    EXPECT_TRUE(contains(header, "    Child_parent_First_m_resolved = \n"
                                 "\tvekParentNumResolve(ChildCClassData.parentMtab, 1, "
                                 "FirstClassData.m);\n"
                                 "    Child_parent_Third_m_resolved = \n"
                                 "\tvekParentNumResolve(ChildCClassData.parentMtab, 3, "
                                 "FirstClassData.m);\n"))
        << header;
}

}  // namespace
