// The emitter's entry point, its passes and settings, and the initializer
// table, driven through records built directly.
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

using derovod::buildInitializerTable;
using derovod::releaseItemsArray;

// Adds to the emitter fixture what the table tests need: initializers built in one call, and the
// table read back as a list of names that can be compared with the expected order.
class DriverTest : public EmitterFixture {
protected:
    // The qualified call is needed: this overload hides the fixture's, and a plain
    // makeClass({name}) would call itself without end.
    Entry *makeClass(const char *name) { return EmitterFixture::makeClass({name}); }
    Entry *addInitializer(Entry *cls, const char *name, int line = 1) {
        Entry *method = addMethod(cls, name, line);
        // The init modifier is what makes the method a candidate for the initializer table; a
        // method added without it is left out.
        vekc::addModifier(method, "init");
        return method;
    }

    // Copies the names into strings, so the result stays valid after the table's array is
    // released.
    static std::vector<std::string> names(const EntryList &table) {
        std::vector<std::string> result;
        for (uint32_t i = 0; i < table.count; ++i) result.push_back(table.items[i]->name);
        return result;
    }

    // Builds the table for one pass and checks that releasing it brings the allocation count back
    // to where the test started. vektmeta follows the pass during the build and goes back to 0, so
    // one call does not affect the next.
    std::vector<std::string> initializerOrder(Entry *cls, int pass = 0) {
        vektmeta = pass;
        EntryList table = buildInitializerTable(cls, pass);
        std::vector<std::string> order = names(table);
        releaseItemsArray(table);
        vektmeta = 0;
        EXPECT_EQ(vekc::liveAllocations(), allocationsAtStart_);
        return order;
    }
};

// Moves on by one character after each match, so overlapping matches count too: "aa" in "aaa"
// gives 0 and 1. No match gives an empty list.
std::vector<std::size_t> positionsOf(const std::string &text, const std::string &needle) {
    std::vector<std::size_t> positions;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        positions.push_back(at);
    return positions;
}

TEST_F(DriverTest, MetaclassPassRepeatsTheStubDefaultCommentBeforeItsSections) {
    Entry *cls = makeClass("Shape");
    vekc::addModifier(addMethod(cls, "create"), "class");
    vekc::setImplicitMeta(cls, true);

    std::string header = emitText(cls);
    auto defaults = positionsOf(header, "this emitter doesn't define redispatch/apply stubs.");
    auto creation = positionsOf(header, "-- Routines and Structures to create the class object");
    // ASSERT rather than EXPECT, because the comparisons below index both lists and need two
    // entries in each.
    ASSERT_EQ(defaults.size(), 2u) << header;
    ASSERT_EQ(creation.size(), 2u) << header;
    // The four positions must alternate, comment then heading for the class and again for the
    // metaclass; two comments in a row would mean that a pass wrote its sections out of turn.
    EXPECT_LT(defaults[0], creation[0]);
    EXPECT_LT(creation[0], defaults[1]);
    EXPECT_LT(defaults[1], creation[1]);
}

TEST_F(DriverTest, ClassObjectHeadingIsFollowedByABlankLineOfItsOwn) {
    Entry *cls = makeClass("Shape");
    addMethod(cls, "draw");
    std::string header = emitText(cls);
    std::string heading = " * -- Routines and Structures to create the class object\n */\n";
    std::size_t at = header.find(heading);
    ASSERT_NE(at, std::string::npos) << header;
    // The blank line, then the first table's comment or, without tables,
    // the blank line that opens the closing lines.
    std::string after = header.substr(at + heading.size(), 3);
    EXPECT_TRUE(after == "\n/*" || after == "\n\n#") << header;
}

// The counterpart of the metaclass test: without an implicit metaclass the creation heading
// appears once, not twice.
TEST_F(DriverTest, ClassWithoutMetaclassGetsOnePass) {
    Entry *cls = makeClass("Shape");
    std::string header = emitText(cls);
    EXPECT_EQ(positionsOf(header, "-- Routines and Structures to create the class object").size(),
              1u);
}

TEST_F(DriverTest, OidlCommentNamesItsOwnModifiers) {
    vekc::setGlobalModifier("csc");
    std::string header = emitText(makeClass("Shape"));
    EXPECT_NE(header.find("-- this emitter defines redispatch/apply stubs."), std::string::npos);
    EXPECT_NE(header.find("use \"noapstubs\", and/or \"nordstubs\"."), std::string::npos);
}

int moduleSentinelStorage;
// Only the address matters: it equals no stream the emitter could have opened, so getting it back
// shows that the result came from recordModuleMember. It must not be read, written or closed as a
// stream.
FILE *const moduleSentinel = reinterpret_cast<FILE *>(&moduleSentinelStorage);
// Global because the recording hook is a plain function and cannot reach the fixture; the test
// clears it before use.
std::vector<Entry *> moduleMembersEmitted;
FILE *recordModuleMember(const char *, Entry *entry, Stab *) {
    moduleMembersEmitted.push_back(entry);
    return moduleSentinel;
}

TEST_F(DriverTest, ModuleIsHandedBackToTheCompiler) {
    Entry *module = vekc::makeModule("Shapes");
    Entry *cls = makeClass("Shapes_Circle");
    vekc::addModuleMember(module, cls);
    moduleMembersEmitted.clear();
    vekc::setEmitFunction(recordModuleMember);

    EXPECT_EQ(emit("shapes.idl", module, vekc::symbolTable()), moduleSentinel);
    // The member arrives once, as the same record that was added to the module.
    EXPECT_EQ(moduleMembersEmitted, std::vector<Entry *>{cls});
    EXPECT_TRUE(vekc::outputPaths().empty()) << "the emitter opened no file for the module";
    // Takes the hook out again so that it is not left set for later tests. The checks above are
    // EXPECTs, so this line is reached even when one of them fails.
    vekc::setEmitFunction(nullptr);
}

TEST_F(DriverTest, OtherKindsYieldNoStream) {
    Entry *cls = makeClass("Shape");
    Entry *data = vekc::addData(cls, "count", "long count", nullptr);
    // Set to 0 beforehand, so that the 1 checked below can only have been written during emit,
    // even though this kind of entry yields no stream.
    vektCPP = 0;
    EXPECT_EQ(emit("shapes.idl", data, vekc::symbolTable()), nullptr);
    EXPECT_EQ(vektCPP, 1);
    EXPECT_TRUE(vekc::outputPaths().empty());
}

// One set of global modifiers with what it must lead to. The two flags are negative: true means
// that the stubs are left out.
struct ModeCase {
    std::vector<const char *> globals;
    int typeCodeCreations;
    bool noApplyStubs;
    bool noRedispatchStubs;
};

void PrintTo(const ModeCase &mode, std::ostream *out) {
    *out << "-m";
    for (const char *name : mode.globals) *out << " " << name;
}

class DriverModeTest : public DriverTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DriverModeTest, GlobalModifiersDecideStubsAndTypeCodes) {
    const ModeCase &mode = GetParam();
    for (const char *name : mode.globals) vekc::setGlobalModifier(name);
    Entry *cls = makeClass("Shape");
    // The whole emitter runs first, for its type code count alone; the stub settings are then read
    // from a pass set up by hand.
    emitText(cls);
    // Checked before the second pass is set up, so the count belongs to the emitText run and
    // nothing else.
    EXPECT_EQ(vekc::typeCodeCreations(), mode.typeCodeCreations);
    derovod::Pass pass(cls, 0);
    setUpPass(pass);
    EXPECT_EQ(pass.settings.noApplyStubs, mode.noApplyStubs);
    EXPECT_EQ(pass.settings.noRedispatchStubs, mode.noRedispatchStubs);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DriverModeTest,
    ::testing::Values(ModeCase{{}, 1, true, true},             // IDL: the kernel makes the stubs
                      ModeCase{{"notc"}, 0, false, false},     // IDL without type codes
                      ModeCase{{"vekboot"}, 1, false, false},  // vekboot alone enables both
                      ModeCase{{"csc"}, 0, false, false},      // OIDL
                      ModeCase{{"csc", "noapstubs"}, 0, true, false},
                      ModeCase{{"csc", "nordstubs"}, 0, false, true}),
    [](const ::testing::TestParamInfo<ModeCase> &info) {
        // Test names must be unique and hold only letters, digits and underscores. An empty list
        // gives "modifiers", and csc with noapstubs gives "modifiers_csc_noapstubs", so no two
        // cases may share a list.
        std::string name = "modifiers";
        for (const char *global : info.param.globals) name += std::string("_") + global;
        return name;
    });

// The facts of each method and data item, read in one walk of its
// modifiers, are what the services answer one modifier at a time: for
// names that share a start ("nonstatic" and "nonstaticaccessors", "class"
// and "classy"), for a list long enough to be indexed, in both passes and
// for reintroduced copies.
TEST_F(DriverTest, MethodAndDataFactsAgreeWithTheServices) {
    Entry *cls = makeClass("Shape");
    Entry *parent = makeClass("Base");
    // Belongs to the parent, so that the class can override it below and the walk also meets a
    // method that is not new.
    Entry *inherited = addMethod(parent, "vekDestruct");
    struct MethodCase {
        const char *name;
        std::vector<const char *> modifiers;
    };
    const std::vector<MethodCase> cases = {
        {"plain", {}},
        {"proc", {"procedure", "noself"}},
        {"accessors", {"nonstaticaccessors"}},
        {"nonstat", {"nonstatic", "namelookup"}},
        {"classy", {"classy", "selected", "initial"}},
        {"meta", {"class", "init"}},
        {"vekDefaultCopyInit", {"init"}},
        {"many", {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "select", "class"}},
    };
    for (const MethodCase &method : cases) {
        Entry *entry = addMethod(cls, method.name);
        for (const char *modifier : method.modifiers) vekc::addModifier(entry, modifier);
    }
    // Goes on the method at the head of the list; the loop below compares the descriptor for every
    // method, so those without one are checked as well.
    vekc::addModifier(cls->methodList, "descriptor", "Shape::plain");
    void *longType = vekc::makeType({"long", vekc::typeLong, 4, 4});
    // The empty string stands for a data item with no modifier. "static" is there beside
    // "staticdata" because one name begins with the other, and the two must not be confused.
    for (const char *modifier : {"", "class", "staticdata", "static"}) {
        Entry *data = vekc::addData(cls, std::string("d_") + modifier, "long d", longType);
        if (modifier[0] != '\0') vekc::addModifier(data, modifier);
    }
    vekc::addModifier(vekc::addOverride(cls, inherited, 1), "select", "Base");
    Entry *reintroduced = addMethod(parent, "again");
    vekc::addModifier(reintroduced, "class");
    // Lists a method of the parent in the class as a reintroduced copy, in addition to the methods
    // the class has itself.
    vekc::addReintroducedMethod(cls, reintroduced);
    vekc::setImplicitMeta(cls, true);

    using derovod::MethodFacts;
    const std::pair<MethodFacts::Carried, const char *> tested[] = {
        {MethodFacts::classModifier, "class"},
        {MethodFacts::procedure, "procedure"},
        {MethodFacts::nonstatic, "nonstatic"},
        {MethodFacts::nonstaticAccessors, "nonstaticaccessors"},
        {MethodFacts::namelookup, "namelookup"},
        {MethodFacts::noself, "noself"},
        {MethodFacts::init, "init"},
        {MethodFacts::select, "select"},
    };
    // Both passes read the same records, so facts that depend on the pass, such as ofPass, are
    // checked from either side.
    for (int number : {0, 1}) {
        derovod::Pass pass(cls, number);
        setUpPass(pass);
        // Eight cases, the override and the reintroduced copy make ten.
        ASSERT_EQ(pass.methods.size(), cases.size() + 2) << "every own method and the copy";
        for (const MethodFacts &facts : pass.methods) {
            Entry *method = facts.entry;
            SCOPED_TRACE(std::string(facts.name) + " in pass " + std::to_string(number));
            EXPECT_STREQ(facts.name, method->name);
            // Each bit is compared with the service's answer for the same name, so both a missing
            // bit and one set by a similar name fail.
            for (const auto &[bit, name] : tested)
                EXPECT_EQ(facts.carries(bit), vektgetatt(method, name) != nullptr) << name;
            EXPECT_EQ(facts.ofPass, derovod::belongsToPass(method, number));
            EXPECT_EQ(facts.isNew, derovod::isNewMethod(method));
            EXPECT_EQ(facts.isOverride, derovod::isOverride(method));
            // Compared by address: the reintroduced copy must be the last element, and no other
            // may carry the flag. The loop has to take its elements by reference for this to work.
            EXPECT_EQ(facts.reintroduced, &facts == &pass.methods.back());
            EXPECT_EQ(facts.lifecycle, derovod::lifecycleMethodOf(method->name));
            EXPECT_EQ(facts.descriptor, vektgetatt(method, "descriptor"));
        }
        ASSERT_EQ(pass.data.size(), 4u);
        for (const derovod::DataFacts &data : pass.data) {
            SCOPED_TRACE(std::string(data.name) + " in pass " + std::to_string(number));
            EXPECT_EQ(data.ofPass, derovod::belongsToPass(data.entry, number));
            EXPECT_EQ(data.staticData, vektgetatt(data.entry, "staticdata") != nullptr);
        }
    }
    // Both passes have gone out of scope here, so whatever they allocated must have been given
    // back.
    EXPECT_EQ(vekc::liveAllocations(), allocationsAtStart_);
}

TEST_F(DriverTest, MetaclassPassSelectsClassInitializers) {
    Entry *cls = makeClass("Shape");
    addInitializer(cls, "withSize");
    Entry *withMeta = addInitializer(cls, "withMeta");
    vekc::addModifier(withMeta, "class");
    Entry *withMetaFirst = addInitializer(cls, "withMetaFirst");
    vekc::addModifier(withMetaFirst, "class");
    // The release order is the reverse of the order of declaration, so a table that ignored it
    // would give withMeta first and fail.
    vekc::addReleaseOrderCell(cls, "withMetaFirst", withMetaFirst);
    vekc::addReleaseOrderCell(cls, "withMeta", withMeta);
    vekc::setImplicitMeta(cls, true);

    EXPECT_EQ(initializerOrder(cls, 0), std::vector<std::string>{"withSize"});
    EXPECT_EQ(initializerOrder(cls, 1), (std::vector<std::string>{"withMetaFirst", "withMeta"}));

    // The pass setup builds the metaclass table before the compiler
    // switches; the pass, not the compiler's flag, selects and orders it.
    vektmeta = 0;
    {
        // The pass lives in an inner block, so its destructor has run before the allocation count
        // is read.
        derovod::Pass pass(cls, 1);
        setUpPass(pass);
        EXPECT_EQ(names(pass.initializerTable),
                  (std::vector<std::string>{"withMetaFirst", "withMeta"}));
    }
    EXPECT_EQ(vekc::liveAllocations(), allocationsAtStart_) << "the pass released what it owns";
}

TEST_F(DriverTest, DefaultInitializersAndPlainMethodsAreNotInTheTable) {
    Entry *cls = makeClass("Shape");
    for (const char *name : {"vekDefaultInit", "vekDefaultCopyInit", "vekDefaultVCopyInit",
                             "vekDefaultConstVCopyInit", "vekDefaultConstCopyInit"})
        addInitializer(cls, name);
    addMethod(cls, "draw");
    // Naming a plain method in the release order must not bring it into the table.
    vekc::addReleaseOrderCell(cls, "draw", nullptr);
    EXPECT_TRUE(initializerOrder(cls).empty());
}

TEST_F(DriverTest, ReleaseOrderDecidesTheOrderAndUnnamedFollow) {
    Entry *cls = makeClass("Shape");
    addInitializer(cls, "a");
    addInitializer(cls, "b");
    Entry *c = addInitializer(cls, "c");
    addInitializer(cls, "d");
    vekc::addReleaseOrderCell(cls, "c", c);
    vekc::addReleaseOrderCell(cls, "a", nullptr);  // no entry: found by name
    vekc::addReleaseOrderCell(cls, "a", nullptr);  // a repeated cell places nothing more
    vekc::addReleaseOrderCell(cls, "nothing", nullptr);
    // The c cell places c, the first a cell finds a by name, and the second a and "nothing" place
    // nothing. b and d, which no cell names, follow in the order they were declared.
    EXPECT_EQ(initializerOrder(cls), (std::vector<std::string>{"c", "a", "b", "d"}));
}

TEST_F(DriverTest, CellWithEntryButNoNameIsNamedAndPlaces) {
    Entry *cls = makeClass("Shape");
    addInitializer(cls, "a");
    Entry *b = addInitializer(cls, "b");
    // The cell has no name, so only its entry can lead to b; b coming before a shows that the
    // entry was used.
    OrderCell *cell = vekc::addReleaseOrderCell(cls, nullptr, b);
    EXPECT_EQ(initializerOrder(cls), (std::vector<std::string>{"b", "a"}));
    // Building the table writes the substitute name into the cell itself, so the record stays
    // changed after the table is released.
    ASSERT_NE(cell->name, nullptr);
    EXPECT_STREQ(cell->name, "no_name");
    EXPECT_EQ(vekc::liveAllocations(), allocationsAtStart_) << "the name is the compiler's storage";
}

TEST_F(DriverTest, CellWhoseMethodFailsTheClassTestPlacesNothing) {
    Entry *cls = makeClass("Shape");
    addInitializer(cls, "a");
    addInitializer(cls, "b");
    Entry *parent = makeClass("Base");
    Entry *reintroduced = addMethod(parent, "b");
    vekc::addModifier(reintroduced, "class");
    vekc::addReintroducedMethod(cls, reintroduced);
    vekc::addReleaseOrderCell(cls, "b", nullptr);  // found among the reintroduced: a "class" method
    vekc::addReleaseOrderCell(cls, "a", nullptr);
    // The b cell resolves to the class method, which pass 0 rejects, so it does not place the
    // class's own b either. That b follows a as an unnamed one; had the cell placed it, the order
    // would be b, a.
    EXPECT_EQ(initializerOrder(cls), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DriverTest, OverridingInitializerNeedsShadow) {
    Entry *base = makeClass("Base");
    Entry *inherited = addInitializer(base, "fromSize");
    Entry *cls = makeClass("Shape");
    addInitializer(cls, "first");
    Entry *override = vekc::addOverride(cls, inherited, 42);
    vekc::addModifier(override, "init");
    addInitializer(cls, "last");

    // Without the shadow modifier the override is dropped from the table and reported, while its
    // neighbours keep their order.
    EXPECT_EQ(initializerOrder(cls), (std::vector<std::string>{"first", "last"}));
    ASSERT_EQ(vekc::diagnostics().size(), 1u);
    const vekc::Diagnostic &report = vekc::diagnostics()[0];
    EXPECT_EQ(report.number, 228);
    EXPECT_EQ(report.line, 42);
    EXPECT_EQ(report.file, vektfilePath);
    EXPECT_EQ(report.inserts, std::vector<std::string>{"fromSize"});

    vekc::addModifier(cls, "shadow", "Base");
    EXPECT_EQ(initializerOrder(cls), (std::vector<std::string>{"first", "fromSize", "last"}));
    // Still the one report from the first build: the second, with shadow set, added none.
    EXPECT_EQ(vekc::diagnostics().size(), 1u);
}

TEST_F(DriverTest, TableGrowsPastOneHundredInitializers) {
    Entry *cls = makeClass("Shape");
    std::vector<std::string> expected;
    for (int i = 0; i < 250; ++i) {
        expected.push_back("init" + std::to_string(i));
        // Interned so that the name does not point into expected, whose strings may move as the
        // vector grows.
        addInitializer(cls, vekc::intern(expected.back()));
    }
    // The last one is named first in the release order.
    vekc::addReleaseOrderCell(cls, "init249", nullptr);
    // The front insertion makes 251 names with init249 at both ends; dropping the last leaves 250,
    // from init249 and init0 to init248.
    expected.insert(expected.begin(), "init249");
    expected.pop_back();
    EXPECT_EQ(initializerOrder(cls), expected);
}

}  // namespace
