// The methods visible from a class (vektvisibleMethods): the ancestor
// walk's list, whether the compiler walks the ancestors (a class asked
// first) or builds the list from its parents' lists (a class asked after
// them), and again once the records change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compilation_fixture.h"
#include "compiler/services/builder.h"
#include "vekc_services.h"

namespace {

class VisibleMethodsTest : public CompilationFixture {
protected:
    // A diamond with an override on one side and a reintroduction on the
    // other, below which D lists R again as a direct parent:
    //   R: r1 r2    A : R: a1, overrides r1    B : R: b1, reintroduces r2
    //   C : A, B: c1                           D : C, R: d1
    void SetUp() override {
        CompilationFixture::SetUp();
        build();
    }
    void build() {
        r = cls("R");
        Entry *r2 = method(r, "r2", 2);
        Entry *r1 = method(r, "r1", 1);
        // r2 is made first so that the methodList order (r1 after r2) is
        // not the order of making.
        a = cls("A", {r});
        method(a, "a1", 3);
        vekc::addOverride(a, r1, 4);
        b = cls("B", {r});
        method(b, "b1", 5);
        vekc::addReintroducedMethod(b, r2);
        c = cls("C", {a, b});
        method(c, "c1", 6);
        d = cls("D", {c, r});
        method(d, "d1", 7);
    }
    static Entry *cls(const char *name, std::vector<Entry *> parents = {}) {
        Entry *entry = vekc::makeClass({name}, "v.idl");
        for (Entry *parent : parents) vekc::addParent(entry, parent);
        return entry;
    }
    static Entry *method(Entry *owner, const char *name, int line) {
        return vekc::addMethod(owner, name, vekc::voidType(), line);
    }
    // Each visible method as name@line.
    static std::vector<std::string> visible(Entry *entry) {
        const EntryList *list = vektvisibleMethods(entry);
        std::vector<std::string> names;
        if (list == nullptr) return names;
        for (uint32_t i = 0; i < list->count; ++i)
            names.push_back(std::string(list->items[i]->name) + "@" +
                            std::to_string(list->items[i]->line));
        return names;
    }
    using Names = std::vector<std::string>;
    Entry *r, *a, *b, *c, *d;
};

TEST_F(VisibleMethodsTest, EveryOrderOfAskingGivesTheWalksList) {
    // r2 was made before r1, so R's own list is r2, r1.
    const std::vector<std::pair<Entry **, Names>> expected = {
        {&r, {"r2@2", "r1@1"}},
        {&a, {"a1@3", "r1@4", "r2@2"}},
        {&b, {"b1@5", "r2@2", "r1@1"}},
        {&c, {"c1@6", "a1@3", "r1@4", "r2@2", "b1@5"}},
        {&d, {"d1@7", "c1@6", "a1@3", "r1@4", "r2@2", "b1@5"}},
    };
    // Each order on fresh records: the leaf first (its list walked, then
    // every other one), root to leaf (each made from its parents' lists),
    // leaf to root (every list walked).
    for (std::string order : {"leaf first", "root to leaf", "leaf to root"}) {
        SCOPED_TRACE(order);
        vekc::resetCompilation();
        build();
        if (order == "leaf first") {
            EXPECT_EQ(visible(d), expected.back().second);
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto &[entry, names] =
                order == "leaf to root" ? expected[expected.size() - 1 - i] : expected[i];
            EXPECT_EQ(visible(*entry), names) << (*entry)->name;
        }
    }
    EXPECT_EQ(vektvisibleMethods(nullptr), nullptr);
}

TEST_F(VisibleMethodsTest, ListsAreMadeAgainOnceTheRecordsChange) {
    EXPECT_EQ(visible(a), (Names{"a1@3", "r1@4", "r2@2"}));
    EXPECT_EQ(visible(d), (Names{"d1@7", "c1@6", "a1@3", "r1@4", "r2@2", "b1@5"}));
    method(r, "r3", 8);
    EXPECT_EQ(visible(d), (Names{"d1@7", "c1@6", "a1@3", "r1@4", "r2@2", "r3@8", "b1@5"}));
    Entry *e = cls("E");
    method(e, "e1", 9);
    vekc::addParent(a, e);
    EXPECT_EQ(visible(c), (Names{"c1@6", "a1@3", "r1@4", "r2@2", "r3@8", "e1@9", "b1@5"}));
    vekc::addReintroducedMethod(c, e->methodList);
    EXPECT_EQ(visible(c), (Names{"c1@6", "e1@9", "a1@3", "r1@4", "r2@2", "r3@8", "b1@5"}));
}

// A chain longer than the lists kept: each class made from its parent's.
TEST_F(VisibleMethodsTest, ChainAskedFromTheRootListsEveryAncestorOnce) {
    Entry *parent = d;
    Names expected = visible(d);
    for (int level = 0; level < 20; ++level) {
        std::string name = "k" + std::to_string(level);
        Entry *next = cls(("K" + std::to_string(level)).c_str(), {parent});
        method(next, name.c_str(), 100 + level);
        if (level % 3 == 0) vekc::addOverride(next, a->methodList, 200 + level);  // a1 again
        expected.insert(expected.begin(), name + "@" + std::to_string(100 + level));
        if (level % 3 == 0) {
            std::erase(expected, level == 0 ? "a1@3" : "a1@" + std::to_string(200 + level - 3));
            expected.insert(expected.begin() + 1, "a1@" + std::to_string(200 + level));
        }
        EXPECT_EQ(visible(next), expected) << level;
        parent = next;
    }
}

}  // namespace
