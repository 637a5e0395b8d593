// Overrides on records the IDL cannot express: the ancestor walk on
// lattices of diamonds (an exponential number of paths) and on cyclic class
// graphs, overrides the walk does not meet, and a root class of another name.
#include <string>
#include <vector>

#include "derovod/emitter.h"
#include "emitter_fixture.h"

namespace {

class OverridesTest : public EmitterFixture {
protected:
    Entry *classWithMethod(const std::string &name) {
        Entry *cls = makeClass({vekc::intern(name)});
        addMethod(cls, vekc::intern("m_" + name));
        return cls;
    }

    // The names of the class's ancestor list in the class pass.
    std::vector<std::string> ancestorNames(Entry *cls) {
        derovod::Pass pass(cls, 0);
        setUpPass(pass);
        derovod::buildAncestorMethodList(pass);
        std::vector<std::string> names;
        for (Entry *method : derovod::ancestorMethods(pass).entries())
            names.push_back(method->name);
        return names;
    }
};

// Forty stacked diamonds: each level's Top derives from a Left and a Right
// that both derive from the Top below. Walking every path would take 2^40
// steps; the list is the depth-first pre-order one: each Top and Left going
// down, then the Rights coming back up.
TEST_F(OverridesTest, LatticeOfDiamondsIsWalkedOncePerClass) {
    constexpr int depth = 40;
    Entry *top = classWithMethod("T0");
    std::vector<std::string> expectedDown, expectedUp;
    for (int level = 1; level <= depth; ++level) {
        std::string n = std::to_string(level);
        Entry *left = classWithMethod("L" + n);
        Entry *right = classWithMethod("R" + n);
        vekc::addParent(left, top);
        vekc::addParent(right, top);
        top = classWithMethod("T" + n);
        vekc::addParent(top, left);
        vekc::addParent(top, right);
        expectedDown.insert(expectedDown.begin(), {"m_T" + n, "m_L" + n});
        expectedUp.push_back("m_R" + n);
    }
    std::vector<std::string> expected = expectedDown;
    expected.push_back("m_T0");
    expected.insert(expected.end(), expectedUp.begin(), expectedUp.end());

    Entry *cls = makeClass({"Bottom"});
    vekc::addParent(cls, top);
    EXPECT_EQ(ancestorNames(cls), expected);

    // The lowest Top is also a direct parent: reached along 2^40 + 1 paths,
    // it is not walked from here, and its method comes in through the
    // lattice with the same introducer, so nothing is reported.
    Entry *alsoRoot = makeClass({"AlsoRoot"});
    vekc::addParent(alsoRoot, top);
    Entry *bottomTop = top;
    while (bottomTop->parents != nullptr)
        bottomTop = static_cast<Entry *>(bottomTop->parents->entry->fileOrType);
    vekc::addParent(alsoRoot, bottomTop);
    EXPECT_EQ(ancestorNames(alsoRoot), expected);
    EXPECT_EQ(vekc::errorCount(), 0);
}

// A compiler may hand over a cyclic parent graph. A cycle beyond the parent
// is walked once around; a cycle back to the parent makes its paths
// endless, so it is not walked at all. Either way the walk ends.
TEST_F(OverridesTest, CyclicParentGraphEnds) {
    Entry *x = classWithMethod("X");
    Entry *y = classWithMethod("Y");
    Entry *z = classWithMethod("Z");
    vekc::addParent(x, y);
    vekc::addParent(y, z);
    vekc::addParent(z, y);
    Entry *cls = makeClass({"C"});
    vekc::addParent(cls, x);
    EXPECT_EQ(ancestorNames(cls), (std::vector<std::string>{"m_X", "m_Y", "m_Z"}));

    vekc::addParent(z, x);
    EXPECT_TRUE(ancestorNames(cls).empty());
}

// An override whose name the walk does not meet: without parents it is
// declared from the method it names, then internal error 25 since no parent
// has it; one that names nothing is internal error 25 and left out.
TEST_F(OverridesTest, OverrideOutsideTheAncestorListFallsBackOrIsSkipped) {
    Entry *base = classWithMethod("Base");
    Entry *cls = makeClass({"Orphan"});
    vekc::addOverride(cls, base->methodList, 7);
    Entry *nameless = addMethod(cls, "lost", 9);
    nameless->kind = kindOverrideMethod;

    std::string header = emitText(cls);
    EXPECT_NE(header.find("static char *vekMN_Orphanm_Base = \"Base::m_Base\";"),
              std::string::npos);
    EXPECT_EQ(header.find("vekTD_xih_Orphan_m_Base"), std::string::npos);
    EXPECT_EQ(header.find("Overridden method: lost"), std::string::npos);
    std::string messages = diagnosticOutput();
    EXPECT_NE(
        messages.find(":7: internal error: class Orphan: no parent provides the method \"m_Base\""),
        std::string::npos)
        << messages;
    EXPECT_NE(
        messages.find(":9: internal error: class Orphan: no parent provides the method \"lost\""),
        std::string::npos)
        << messages;
}

// A default assignment operator takes the class's name where the root
// class's prototype says "VEKObject"; one whose prototype never says it (a
// compiler's own root class) is declared as it stands.
TEST_F(OverridesTest, DefaultAssignmentWithoutTheRootClassKeepsItsPrototype) {
    Entry *root = makeClass({"Root"});
    Entry *assign = vekc::addMethod(root, "vekDefaultAssign",
                                    vekc::makeType({"Root*", vekc::typeObject, 4, 4}), 3);
    Entry *cls = makeClass({"Copy"});
    vekc::addParent(cls, root);
    vekc::addOverride(cls, assign, 5);

    std::string header = emitText(cls);
    EXPECT_NE(header.find("VEK_Scope Root* VEKLINK vekDefaultAssign(Copy *vekSelf);"),
              std::string::npos)
        << header;
    EXPECT_EQ(vekc::errorCount(), 0) << diagnosticOutput();
}

// The first entry of each wanted name among many: a name met again keeps
// its first entry, a name not wanted is not kept, and the walk is told to
// stop once every wanted name has been met.
TEST(FirstOfNamesTest, KeepsTheFirstEntryOfEachWantedName) {
    Entry asker{}, first{}, second{}, other{}, last{};
    derovod::FirstOfNames names;
    names.want("a", &asker);
    names.want("b", &asker);
    names.want("a", &asker);  // once is enough
    EXPECT_TRUE(names.offer("a", &first));
    EXPECT_TRUE(names.offer("x", &other));
    EXPECT_TRUE(names.offer("a", &second));
    EXPECT_FALSE(names.offer("b", &last));
    EXPECT_FALSE(names.offer("b", &other));
    EXPECT_EQ(names.find("a"), &first);
    EXPECT_EQ(names.find("b"), &last);
    EXPECT_EQ(names.find("x"), nullptr);
    EXPECT_TRUE(names.wants("b"));
    EXPECT_FALSE(names.wants("x"));
    derovod::FirstOfNames none;
    EXPECT_FALSE(none.offer("a", &first));
}

// By text two strings of one name are that name; by pointer (a host that
// interns names) they are two, and the text is never read.
TEST(NameIndexTest, TextKeysCompareTextAndInternedKeysComparePointers) {
    static const char one[] = "paint";
    static const char other[] = "paint";
    Entry first{}, second{};
    for (derovod::NameKeys keys : {derovod::NameKeys::text, derovod::NameKeys::interned}) {
        bool byText = keys == derovod::NameKeys::text;
        SCOPED_TRACE(byText ? "text" : "interned");
        derovod::NameIndex index(keys);
        EXPECT_EQ(index.add(one, &first), nullptr);
        EXPECT_EQ(index.add(other, &second), byText ? &first : nullptr);
        EXPECT_EQ(index.find(other), byText ? &first : &second);
        EXPECT_EQ(index.find(nullptr), nullptr);
        // Enough names to grow the table past its first size.
        std::vector<std::string> texts;
        for (int i = 0; i < 200; ++i) texts.push_back("m" + std::to_string(i));
        for (const std::string &text : texts) index.add(text.c_str(), &second);
        EXPECT_EQ(index.find(one), &first);
        EXPECT_EQ(index.find(texts[150].c_str()), &second);
        EXPECT_EQ(index.find("m150"), byText ? &second : nullptr);

        derovod::UniqueNameList list(keys);
        Entry a{}, b{};
        a.name = const_cast<char *>(one);
        b.name = const_cast<char *>(other);
        EXPECT_EQ(list.add(&a), nullptr);
        EXPECT_EQ(list.add(&b), byText ? &a : nullptr);
        std::vector<const char *> listed{one};
        if (!byText) listed.push_back(other);
        EXPECT_EQ(list.names(), listed);
    }
}

}  // namespace
