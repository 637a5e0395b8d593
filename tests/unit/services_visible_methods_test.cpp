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
    // Each visible method as name@line; the names beside the list are each
    // method's own name string.
    static std::vector<std::string> visible(Entry *entry) {
        const EntryList *list = vektvisibleMethods(entry);
        std::vector<std::string> names;
        if (list == nullptr) return names;
        const char *const *beside = vektvisibleMethodNames(entry);
        for (uint32_t i = 0; i < list->count; ++i) {
            names.push_back(std::string(list->items[i]->name) + "@" +
                            std::to_string(list->items[i]->line));
            EXPECT_EQ(beside[i], list->items[i]->name) << names.back();
        }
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
    EXPECT_EQ(vektvisibleMethodNames(nullptr), nullptr);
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

// The records are open to their users: a methodList relinked outside the
// builder (here, a head dropped and a method linked on at the end) is the
// list the walk follows.
TEST_F(VisibleMethodsTest, WalkFollowsAMethodListRelinkedByItsUser) {
    for (bool dropHead : {true, false}) {
        SCOPED_TRACE(dropHead ? "head dropped" : "method linked on");
        vekc::resetCompilation();
        build();
        if (dropHead) {
            r->methodList = r->methodList->next;
        } else {
            // Made in a class outside D's ancestors, then moved to R's end.
            Entry *e = cls("E");
            Entry *moved = vekc::addMethod(e, "x1", vekc::voidType(), 9);
            e->methodList = nullptr;
            r->methodList->next->next = moved;
        }
        const Names expected = dropHead
                                   ? Names{"d1@7", "c1@6", "a1@3", "r1@4", "b1@5", "r2@2"}
                                   : Names{"d1@7", "c1@6", "a1@3", "r1@4", "r2@2", "x1@9", "b1@5"};
        EXPECT_EQ(visible(d), expected);
    }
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

// The names of the inherited methods by pass (vektinheritedMethodNames):
// what the cells hold, whether a class's list is read from its cells or
// taken over from its parent's kept list, and again once the records change.
class InheritedMethodNamesTest : public CompilationFixture {
protected:
    // A chain built as the front end builds it: each class lists its
    // parent's new methods, then shares its parent's cells.
    Entry *chainClass(const char *name, Entry *parent, std::vector<std::string> methods) {
        Entry *cls = vekc::makeClass({name}, "n.idl");
        if (parent != nullptr) {
            vekc::addParent(cls, parent);
            for (Entry *method = parent->methodList; method != nullptr; method = method->next)
                vekc::addInheritedMethod(cls, method);
            vekc::shareInheritedMethods(cls, parent->inheritedMethods);
        }
        for (const std::string &method : methods) {
            Entry *entry = vekc::addMethod(cls, method, vekc::voidType(), 1);
            if (method.starts_with("meta")) vekc::addModifier(entry, "class");
        }
        return cls;
    }
    // The names as the service gives them, and as the cells give them.
    static std::vector<std::string> listed(Entry *cls, int meta) {
        uint32_t count = 99;
        const char *const *names = vektinheritedMethodNames(cls, meta, &count);
        std::vector<std::string> result;
        for (uint32_t i = 0; i < count; ++i) result.push_back(names[i]);
        return result;
    }
    static std::vector<std::string> fromCells(Entry *cls, int meta) {
        std::vector<std::string> result;
        for (EntryCell *cell = cls->inheritedMethods; cell != nullptr; cell = cell->next)
            if ((vektgetatt(cell->entry, "class") != nullptr) == (meta != 0))
                result.push_back(cell->entry->name);
        return result;
    }
    void expectAsTheCells(const std::vector<Entry *> &classes) {
        for (Entry *cls : classes)
            for (int meta : {0, 1}) EXPECT_EQ(listed(cls, meta), fromCells(cls, meta)) << cls->name;
    }
};

TEST_F(InheritedMethodNamesTest, ListsTheCellsOfEachPassInEveryOrderOfAsking) {
    std::vector<Entry *> chain;
    Entry *parent = nullptr;
    for (int level = 0; level < 12; ++level) {
        std::string n = std::to_string(level);
        parent = chainClass(("C" + n).c_str(), parent, {"a" + n, "meta" + n, "b" + n});
        chain.push_back(parent);
    }
    EXPECT_EQ(listed(chain[3], 0), (std::vector<std::string>{"a2", "b2", "a1", "b1", "a0", "b0"}));
    EXPECT_EQ(listed(chain[3], 1), (std::vector<std::string>{"meta2", "meta1", "meta0"}));
    // Root to leaf (each from its parent's kept list), leaf to root (each
    // read from its cells), and both again.
    expectAsTheCells(chain);
    expectAsTheCells({chain.rbegin(), chain.rend()});
    expectAsTheCells(chain);

    uint32_t count = 99;
    EXPECT_EQ(vektinheritedMethodNames(nullptr, 0, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(listed(chain[0], 0), std::vector<std::string>{});
}

TEST_F(InheritedMethodNamesTest, ListsAreMadeAgainOnceTheRecordsChange) {
    Entry *a = chainClass("A", nullptr, {"a1", "a2"});
    Entry *b = chainClass("B", a, {"b1"});
    Entry *c = chainClass("C", b, {"c1"});
    expectAsTheCells({a, b, c});
    // A modifier moves a method to the metaclass pass.
    vekc::addModifier(a->methodList, "class");
    expectAsTheCells({b, c});
    EXPECT_EQ(listed(c, 1), std::vector<std::string>{"a1"});
    // A cell added to the root's chain of a shared list.
    Entry *d = chainClass("D", nullptr, {"d1"});
    Entry *e = chainClass("E", c, {});
    expectAsTheCells({c, e});
    vekc::addInheritedMethod(d, a->methodList->next);
    vekc::shareInheritedMethods(d, e->inheritedMethods);
    expectAsTheCells({e, d});
    EXPECT_EQ(listed(d, 0), (std::vector<std::string>{"a2", "c1", "b1", "a2"}));
}

TEST(ModifierAtTest, ListsEveryModifierInTheOrderFirstSet) {
    vekc::resetCompilation();
    Entry *cls = vekc::makeClass({"M"}, "m.idl");
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < 12; ++i) {
        std::string name = "m" + std::to_string(i);
        vekc::addModifier(cls, name, "v" + std::to_string(i));
        expected.push_back({name, "v" + std::to_string(i)});
    }
    vekc::addModifier(cls, "m3", "again");  // keeps its place
    expected[3].second = "again";
    std::vector<std::pair<std::string, std::string>> seen;
    const char *value = nullptr;
    for (uint32_t i = 0; const char *name = vektmodifierAt(cls, i, &value); ++i)
        seen.push_back({name, value});
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(vektmodifierAt(cls, 12, &value), nullptr);
    EXPECT_EQ(value, nullptr);
    Entry *bare = vekc::makeClass({"N"}, "m.idl");
    EXPECT_EQ(vektmodifierAt(bare, 0, nullptr), nullptr);
    EXPECT_EQ(vektmodifierAt(nullptr, 0, nullptr), nullptr);
    vekc::resetCompilation();
}
