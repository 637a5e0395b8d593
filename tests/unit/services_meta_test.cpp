// The metaclass pass: the class entry presents itself as its metaclass, and
// parent and class-object names are those of the metaclasses.
#include <gtest/gtest.h>

#include "compilation_fixture.h"

#include <string>

#include "compiler/services/builder.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

class ServicesMetaTest : public CompilationFixture {
protected:
    std::string buffer_ = std::string(VEKT_TEXT_BUFFER_SIZE, '\0');
};

TEST_F(ServicesMetaTest, ClassPresentsAsItsMetaclassDuringPassOneOnly) {
    Entry *explicitMeta = vekc::makeClass({"ShapeMeta"}, "shapes.idl");
    Entry *cls = vekc::makeClass({"Shapes", "Hello"}, "shapes.idl");
    vekc::setImplicitMeta(cls, true);
    Entry *method = vekc::addMethod(cls, "create", vekc::voidType(), 3);
    char *ownName = cls->name;

    EXPECT_EQ(vektimplicitMeta(cls), 1);
    vektinitialiseMeta(cls, vekc::symbolTable(), 0, 1);
    EXPECT_EQ(vektmeta, 0);
    EXPECT_STREQ(cls->name, "Shapes_Hello");

    vektinitialiseMeta(cls, vekc::symbolTable(), 1, 1);
    EXPECT_EQ(vektmeta, 1);
    EXPECT_STREQ(cls->name, "M_Shapes_Hello");
    EXPECT_STREQ(cls->qualifiedName[0], "Shapes");
    EXPECT_STREQ(cls->qualifiedName[1], "M_Shapes_Hello");
    EXPECT_EQ(cls->qualifiedName[2], nullptr);
    EXPECT_STREQ(vektincludeOnce(cls, "mxih", buffer_.data()), "VEK_M_Shapes_Hello_mxih");
    EXPECT_STREQ(vektprefixedPrototype(buffer_.data(), method, ", ", 0, ""),
                 "void VEKLINK create(M_Shapes_Hello *vekSelf)");
    EXPECT_STREQ(vektclsname(cls), "M_Shapes_Hello");

    vektuninitialiseMeta(cls);
    EXPECT_EQ(vektmeta, 0);
    EXPECT_EQ(cls->name, ownName);
    EXPECT_STREQ(cls->qualifiedName[1], "Hello");

    // A named metaclass gives its name; during the pass the entry has no metaclass of its own.
    vekc::setMetaclass(cls, explicitMeta);
    vektinitialiseMeta(cls, vekc::symbolTable(), 1, 1);
    EXPECT_STREQ(cls->name, "ShapeMeta");
    EXPECT_EQ(cls->metaclass, nullptr);
    vektinitialiseMeta(cls, vekc::symbolTable(), 0, 1);
    EXPECT_EQ(cls->name, ownName);
    EXPECT_EQ(cls->metaclass, explicitMeta);
}

TEST_F(ServicesMetaTest, ParentNamesFollowThePass) {
    Entry *withMeta = vekc::makeClass({"Animal"}, "a.idl");
    vekc::setImplicitMeta(withMeta, true);
    Entry *plainA = vekc::makeClass({"Plain"}, "a.idl");
    Entry *plainB = vekc::makeClass({"Other"}, "a.idl");
    Entry *named = vekc::makeClass({"Named"}, "a.idl");
    vekc::setMetaclass(named, vekc::makeClass({"NamedMeta"}, "a.idl"));
    Entry *cls = vekc::makeClass({"Dog"}, "a.idl");
    vekc::setImplicitMeta(cls, true);
    Entry *refs[] = {vekc::addParent(cls, withMeta), vekc::addParent(cls, plainA),
                     vekc::addParent(cls, plainB), vekc::addParent(cls, named)};

    // Class pass: each parent's own name.
    const char *classPass[] = {"Animal", "Plain", "Other", "Named"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(vektgetNonRepeatedParent(refs[i], i), classPass[i]);

    // Metaclass pass: the parents' metaclasses; a metaclass already listed is repeated.
    vektinitialiseMeta(cls, vekc::symbolTable(), 1, 1);
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[0], 0), "M_Animal");
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[1], 1), "VEKClass");
    EXPECT_EQ(vektgetNonRepeatedParent(refs[2], 2), nullptr);
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[3], 2), "NamedMeta");
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[2], 0), "VEKClass")
        << "nothing listed yet: never repeated";
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[2], 1), "VEKClass") << "only M_Animal listed so far";
    // A parent added later is listed with the rest, in both passes.
    Entry *late = vekc::addParent(cls, plainA);
    EXPECT_EQ(vektgetNonRepeatedParent(late, 3), nullptr);
    vektinitialiseMeta(cls, vekc::symbolTable(), 0, 1);
    EXPECT_EQ(vektgetNonRepeatedParent(late, 4), nullptr) << "Plain is listed second";
    EXPECT_STREQ(vektgetNonRepeatedParent(refs[1], 1), "Plain");
    vektinitialiseMeta(cls, vekc::symbolTable(), 1, 1);
    EXPECT_STREQ(vektclsname(withMeta), "M_Animal");
    EXPECT_STREQ(vektclsname(plainA), "Plain");
    // The references' scope parts name the same metaclasses.
    auto scoped = [&](Entry *reference) {
        return std::string(vektsatos(reference->qualifiedName, "::", buffer_.data()));
    };
    EXPECT_EQ(scoped(refs[0]), "::M_Animal");
    EXPECT_EQ(scoped(refs[1]), "::VEKClass");
    EXPECT_EQ(scoped(refs[3]), "::NamedMeta");
    vektuninitialiseMeta(cls);
    EXPECT_STREQ(vektclsname(withMeta), "Animal");
    EXPECT_EQ(scoped(refs[0]), "::Animal");
    EXPECT_EQ(scoped(refs[1]), "::Plain");
}

// The answers do not depend on the order the parents are asked in; a
// reference that a host links into the list twice answers as at its first
// place.
TEST_F(ServicesMetaTest, RepeatedParentsWhateverTheOrderOfAsking) {
    Entry *a = vekc::makeClass({"A"}, "a.idl");
    Entry *b = vekc::makeClass({"B"}, "a.idl");
    Entry *cls = vekc::makeClass({"Child"}, "a.idl");
    Entry *refs[] = {vekc::addParent(cls, a), vekc::addParent(cls, b), vekc::addParent(cls, a),
                     vekc::addParent(cls, b), nullptr};
    EntryCell twice{refs[1], nullptr};
    EntryCell *last = cls->parents;
    while (last->next != nullptr) last = last->next;
    last->next = &twice;
    refs[4] = refs[1];

    // index 2: A and B are listed before, so the later A and B repeat them.
    const char *expected[] = {"A", "B", nullptr, nullptr, "B"};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5; ++i) {
            int asked = round == 0 ? i : 4 - i;
            EXPECT_STREQ(vektgetNonRepeatedParent(refs[asked], 2), expected[asked])
                << "parent " << asked << ", round " << round;
        }
    last->next = nullptr;
}

// Each case is asked of a class two levels below the ancestors named
// (found by searching) and of one forty levels further down (found through
// the index of all its ancestors), asking of the two in turn.
TEST_F(ServicesMetaTest, AncestorsByCNameScopedNameOrSimpleName) {
    Entry *root = vekc::makeClass({"Lib", "Root"}, "a.idl");
    Entry *other = vekc::makeClass({"Other", "Root"}, "a.idl");
    vekc::addParent(other, root);
    Entry *middle = vekc::makeClass({"Middle"}, "a.idl");
    vekc::addParent(middle, root);
    Entry *cls = vekc::makeClass({"Leaf"}, "a.idl");
    vekc::addParent(cls, middle);
    vekc::addParent(cls, other);
    Entry *deep = cls;
    for (int level = 0; level < 40; ++level) {
        Entry *below = vekc::makeClass({"Filler" + std::to_string(level)}, "a.idl");
        vekc::addParent(below, deep);
        deep = below;
    }

    struct Case {
        const char *name;
        Entry *found;     // from cls
        Entry *fromDeep;  // from deep
    } cases[] = {
        {"Middle", middle, middle},
        {"Lib_Root", root, root},
        {"Lib::Root", root, root},
        {"Middle ", middle, middle},
        {"\tOther_Root", other, other},
        {"Root", other, other},  // met before Lib::Root, breadth first
        {"Leaf", nullptr, cls},
        {"Lib", nullptr, nullptr},
        {"Lib::Roo", nullptr, nullptr},
        {"Lib::Root::", nullptr, nullptr},
        {"::Root", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vektAncestorClass(cls, c.name), c.found) << c.name;
        EXPECT_EQ(vektAncestorClass(deep, c.name), c.fromDeep) << c.name;
        // The same texts as the records hold them, interned.
        const char *interned = vekc::findInterned(c.name);
        if (interned != nullptr) {
            EXPECT_EQ(vektAncestorClass(deep, interned), c.fromDeep) << c.name;
        }
    }
    EXPECT_EQ(vektAncestorClass(deep, root->name), root);
    EXPECT_EQ(vektAncestorClass(deep, root->qualifiedName[0]), nullptr) << "Lib";
}

}  // namespace
