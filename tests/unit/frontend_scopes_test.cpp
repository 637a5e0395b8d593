// Name lookup through inherited scopes: the first ancestor in depth-first
// order, parents in order, declares the name, whatever was looked up before.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/frontend/scopes.h"

namespace {

using namespace vekc::front;

// Interfaces by name, each with its parents and the names it declares.
struct Graph {
    Scopes scopes;
    std::map<std::string, Scope *> interfaces;

    Scope *add(const std::string &name, const std::vector<std::string> &parents,
               const std::vector<std::string> &declared) {
        Scope *scope = scopes.newScope(scopes.global(), name);
        for (const std::string &parent : parents) scopes.inherit(scope, interfaces.at(parent));
        for (const std::string &member : declared) declare(scope, member);
        return interfaces[name] = scope;
    }
    void declare(Scope *scope, const std::string &member) {
        scopes.declareQuietly(scope, scopes.newSymbol(Symbol::Kind::constant, member, {}));
    }
    // The interface whose scope declares what name stands for in the
    // interface `from`, or "" when nothing does.
    std::string owner(const std::string &from, const std::string &name) {
        Symbol *symbol = scopes.lookupIn(interfaces.at(from), name);
        if (!symbol) return "";
        for (auto &[interface, scope] : interfaces)
            if (auto found = scope->names.find(name);
                found != scope->names.end() && found->second == symbol)
                return interface;
        return "?";
    }
};

// Top declares a; Left and Right both derive from Top and Right declares b
// and shadows a; Bottom derives from Left then Right; Flipped from Right then
// Left; Deep from Bottom.
void diamond(Graph &graph) {
    graph.add("Top", {}, {"a", "t"});
    graph.add("Left", {"Top"}, {});
    graph.add("Right", {"Top"}, {"a", "b"});
    graph.add("Bottom", {"Left", "Right"}, {});
    graph.add("Flipped", {"Right", "Left"}, {});
    graph.add("Deep", {"Bottom"}, {});
}

TEST(InheritedLookup, FirstAncestorInOrderWhateverWasAskedBefore) {
    struct Case {
        const char *from, *name, *owner;
    };
    const std::vector<Case> cases = {
        {"Bottom", "a", "Top"}, {"Flipped", "a", "Right"}, {"Deep", "a", "Top"},
        {"Left", "a", "Top"},   {"Left", "b", ""},         {"Bottom", "b", "Right"},
        {"Deep", "b", "Right"}, {"Flipped", "t", "Top"},   {"Deep", "t", "Top"},
        {"Deep", "none", ""},   {"Right", "a", "Right"},
    };
    // Asked in order, in reverse order, and each on its own: the answers
    // remembered for one interface never change another's.
    Graph forward, backward;
    diamond(forward);
    diamond(backward);
    for (const Case &c : cases)
        EXPECT_EQ(forward.owner(c.from, c.name), c.owner) << c.from << " " << c.name;
    for (auto c = cases.rbegin(); c != cases.rend(); ++c)
        EXPECT_EQ(backward.owner(c->from, c->name), c->owner) << c->from << " " << c->name;
    for (const Case &c : cases) {
        Graph alone;
        diamond(alone);
        EXPECT_EQ(alone.owner(c.from, c.name), c.owner) << c.from << " " << c.name;
    }
}

TEST(InheritedLookup, NameDeclaredLaterInAnAncestorIsFound) {
    Graph graph;
    graph.add("Base", {}, {});
    graph.add("Middle", {"Base"}, {});
    graph.add("Leaf", {"Middle"}, {});
    EXPECT_EQ(graph.owner("Leaf", "late"), "");
    EXPECT_EQ(graph.owner("Middle", "late"), "");
    graph.declare(graph.interfaces.at("Base"), "late");
    EXPECT_EQ(graph.owner("Leaf", "late"), "Base");
    EXPECT_EQ(graph.owner("Middle", "late"), "Base");
}

// A name asked for from an inner scope, then declared nearer to it or
// further out: each answer is the nearest declaration at the time.
TEST(OutwardLookup, AnswersFollowLaterDeclarations) {
    Graph graph;
    Scopes &scopes = graph.scopes;
    Scope *module = scopes.newScope(scopes.global(), "M");
    Scope *inner = scopes.newScope(module, "Inner");
    vekc::front::syntax::ScopedName name;
    name.parts = {"T"};
    auto declare = [&](Scope *scope) {
        Symbol *symbol = scopes.newSymbol(Symbol::Kind::constant, "T", {});
        scopes.declareQuietly(scope, symbol);
        return symbol;
    };
    EXPECT_EQ(scopes.lookupQuietly(name, inner), nullptr);
    Symbol *global = declare(scopes.global());
    EXPECT_EQ(scopes.lookupQuietly(name, inner), global);
    Symbol *nearer = declare(module);
    EXPECT_EQ(scopes.lookupQuietly(name, inner), nearer);
    EXPECT_EQ(scopes.lookupQuietly(name, module), nearer);
    // An interface scope that inherits one declaring the name sees it first.
    Scope *parent = scopes.newScope(module, "Parent");
    Symbol *inherited = declare(parent);
    scopes.inherit(inner, parent);
    EXPECT_EQ(scopes.lookupQuietly(name, inner), inherited);
    EXPECT_EQ(scopes.lookupQuietly(name, module), nearer);
}

}  // namespace
