// The tree builder: one representative IDL through preprocess, parse and
// build, and the record fields the emitter reads.
#include <gtest/gtest.h>

#include "compilation_fixture.h"
#include "scratch_directory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/services/builder.h"
#include "compiler/frontend/parser.h"
#include "compiler/frontend/preprocessor.h"
#include "compiler/services/session.h"
#include "compiler/frontend/tree_builder.h"
#include "vekc_records.h"
#include "vekc_services.h"

namespace {

using namespace vekc::front;

// Feeds one sample IDL module through the preprocessor, the parser and the tree builder, then
// checks the linked records that come out. The fixture repeats the whole build for each test and
// keeps pointers to the module, its two classes and their base class; the tests walk from there
// along the method, data, argument and release order lists. Type codes are created as a separate
// step after the build, before a test reads them. The expectations spell out names, order and
// sizes from this text, so a change here has to be matched in the tests.
constexpr const char *representative = R"(
module Zoo {
    struct Point { short x; double y; };
    union Choice switch (long) { case 1: char c; default: double d; };
    typedef sequence<long> Longs;

    interface Animal : VEKObject {
        attribute string name;
        readonly attribute long legs;
        long speak(in long times, out string text, inout Point where, in Point at,
                   in long v[10], in Choice c, in Longs all, in double weight, in Animal pal);
        void rest() context("mood");
        void create();
        implementation {
            releaseorder: speak, rest, _get_name, _set_name, _get_legs, hidden, create;
            long hidden;
            char tag[8];
            long shared;
            shared: staticdata;
            create: class;
            vekInit: override;
            vekDefaultInit: migrate = VEKObject;
            functionprefix = zoo_;
            VEKObject: nolink;
        };
    };

    interface Dog : Animal {
        void fetch();
        long speak(in long times);
        void rest() context("mood");  // re-declared and overridden: an override only
        implementation {
            releaseorder: fetch, speak;
            metaclass = VEKClass;
            relatedclass = Animal;
            rest: override;
            create: override;
        };
    };
};
)";

std::vector<std::string> names(OrderCell *cell, bool viaNext = true) {
    std::vector<std::string> result;
    // A cell without a name adds an empty string, because a std::string must not be built from a
    // null pointer; the cell still takes its place in the result. With viaNext false the loop ends
    // after the first cell.
    for (; cell; cell = viaNext ? cell->next : nullptr)
        result.push_back(cell->name ? cell->name : "");
    return result;
}

std::vector<std::string> qualified(Entry *entry) {
    std::vector<std::string> parts;
    // The name is an array of strings closed by a null pointer, so no count is needed. An entry
    // without the array gives an empty result.
    for (char **part = entry->qualifiedName; part && *part; ++part) parts.push_back(*part);
    return parts;
}

// Searches the class's own list, which holds its new methods and its overrides, and returns null
// when the name is not there. Tests use that null to show that a method was not made, so check the
// result before reading through it.
Entry *method(Entry *cls, const char *name) {
    for (Entry *entry = cls->methodList; entry; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

// The representative IDL built afresh for each test, with the entries the
// tests read.
class FrontendTreeTest : public CompilationFixture {
protected:
    void SetUp() override {
        CompilationFixture::SetUp();
        ASSERT_FALSE(scratch_.path().empty());
        path_ = scratch_.path() + "/zoo.idl";
        // The temporary stream is closed at the end of the statement, so the whole text is on disk
        // before the preprocessor opens it.
        std::ofstream(path_) << representative;
        PreprocessOptions options;
        options.includeDirectories = {VEKC_TEST_BASE_DIR};
        // The sample names VEKObject and VEKClass but includes nothing, so their declarations have
        // to come in ahead of it.
        options.preludeFiles = {std::string(VEKC_TEST_BASE_DIR) + "/vekobj.idl",
                                std::string(VEKC_TEST_BASE_DIR) + "/vekcls.idl"};
        Preprocessor source(path_, options);
        syntax::TranslationUnit unit = parse(source);
        BuildResult built = buildTree(unit, {});
        // Type codes are made only for a tree built without errors; a failure here ends SetUp and
        // the test body does not run.
        ASSERT_EQ(vekc::errorCount(), 0);
        vektcreateTypeCodes(vekc::symbolTable());

        // One top-level module, holding both classes.
        ASSERT_EQ(built.mainEntries.size(), 1u);
        zoo_ = built.mainEntries[0];
        EXPECT_EQ(zoo_->kind, kindModule);
        const std::vector<Entry *> &members = vekc::moduleMembers(zoo_);
        // Guards the two indexed reads below. The struct, the union and the typedef of the module
        // are not in this list; it holds the two interfaces in the order written.
        ASSERT_EQ(members.size(), 2u);
        animal_ = members[0];
        dog_ = members[1];
        ASSERT_NE(animal_->parents, nullptr);
        // A parent cell leads to a reference entry, not to the class itself; the class is one step
        // further, behind fileOrType. In a class entry the same field holds the source file name
        // instead, so the right cast depends on which entry is at hand.
        vekObject_ = static_cast<Entry *>(animal_->parents->entry->fileOrType);
    }

    ScratchDirectory scratch_;
    std::string path_;
    Entry *zoo_ = nullptr;
    Entry *animal_ = nullptr;
    Entry *dog_ = nullptr;
    Entry *vekObject_ = nullptr;
};

TEST_F(FrontendTreeTest, NamesSourceFileAndParents) {
    ASSERT_NE(vektvekcls, nullptr);
    EXPECT_STREQ(vektvekcls->name, "VEKClass");

    EXPECT_EQ(animal_->kind, kindClass);
    EXPECT_STREQ(animal_->name, "Zoo_Animal");
    EXPECT_EQ(qualified(animal_), (std::vector<std::string>{"Zoo", "Animal"}));
    EXPECT_STREQ(static_cast<const char *>(animal_->fileOrType), path_.c_str());
    EXPECT_EQ(animal_->parents->next, nullptr);
    EXPECT_STREQ(vekObject_->name, "VEKObject");
    // The nolink modifier written for VEKObject in Animal's implementation section is found on
    // Animal's reference to its parent, which is the entry asked here, rather than on the class
    // behind it.
    EXPECT_NE(vektgetatt(animal_->parents->entry, "nolink"), nullptr);
    // Compared by address: Dog's parent must be the very entry that the module lists, not a second
    // record with the same name.
    EXPECT_EQ(static_cast<Entry *>(dog_->parents->entry->fileOrType), animal_);
    EXPECT_EQ(vekObject_->parents, nullptr) << "a class keeps exactly the parents written";
}

TEST_F(FrontendTreeTest, NewMethodsInDeclarationOrderWithTheirArguments) {
    // The override comes after the new methods.
    std::vector<std::string> methodNames;
    for (Entry *entry = animal_->methodList; entry; entry = entry->next)
        methodNames.push_back(entry->name);
    // The attribute "name" gives a getter and a setter, and the readonly "legs" a getter alone.
    // vekInit is there because of its override modifier, while vekDefaultInit, which has only a
    // migrate modifier, gets no entry.
    EXPECT_EQ(methodNames, (std::vector<std::string>{"_get_name", "_set_name", "_get_legs", "speak",
                                                     "rest", "create", "vekInit"}));

    Entry *speak = method(animal_, "speak");
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->kind, kindNewMethod);
    EXPECT_EQ(speak->introducedBy, animal_);
    EXPECT_STREQ(speak->returnTypeText, "long");
    // Counts the nine written parameters; the implicit ones are asked for separately below. A
    // method with a context clause, such as rest, has ctx after ev.
    EXPECT_EQ(speak->argCount, 9);
    EXPECT_STREQ(vektimplicitArgs(speak), ",ev");
    EXPECT_STREQ(vektimplicitArgs(method(animal_, "rest")), ",ev,ctx");
    EXPECT_STREQ(vektgetAtt(speak->modifierList, "descriptor", 0), "Zoo::Animal::speak");
    EXPECT_EQ(vekttcKind(speak->typeCode, 0), vekc::typeLong);
    EXPECT_EQ(vekttcSize(speak->typeCode, 0), 4);

    struct ExpectedArgument {
        const char *name;
        const char *declaration;
        int mode;
        int kind;
        int size;
    };
    // Modes are 1 for in, 2 for out and 3 for inout. Structs, unions, sequences and objects are
    // declared as pointers even when they are in parameters, but the size is that of the type
    // itself, except for the object at 4. Point is 2 bytes of short, 2 of padding and 8 of double,
    // which makes 12; Choice is 4 for the long it switches on and 8 for its larger member.
    const ExpectedArgument arguments[] = {
        {"times", "long times", 1, vekc::typeLong, 4},
        {"text", "string *text", 2, vekc::typeString, 4},
        {"where", "Zoo_Point *where", 3, vekc::typeStruct, 12},
        {"at", "Zoo_Point *at", 1, vekc::typeStruct, 12},
        {"v", "long v[10]", 1, vekc::typeArray, 40},
        {"c", "Zoo_Choice *c", 1, vekc::typeUnion, 12},
        {"all", "Zoo_Longs *all", 1, vekc::typeSequence, 12},
        {"weight", "double weight", 1, vekc::typeDouble, 8},
        {"pal", "Zoo_Animal *pal", 1, vekc::typeObject, 4},
    };
    Entry *argument = speak->argList;
    for (const ExpectedArgument &expected : arguments) {
        ASSERT_NE(argument, nullptr) << expected.name;
        EXPECT_STREQ(argument->name, expected.name);
        EXPECT_STREQ(argument->declaration, expected.declaration);
        EXPECT_EQ(argument->argMode, expected.mode) << expected.name;
        EXPECT_EQ(vekttcKind(argument->typeCode, 0), expected.kind) << expected.name;
        EXPECT_EQ(vekttcSize(argument->typeCode, 0), expected.size) << expected.name;
        // The loop variable is a reference into the array, so subtracting the array's start gives
        // its index. The lookup counts from 0 and must return the same entry as the walk along the
        // list.
        EXPECT_EQ(vektnthArg(speak, static_cast<int>(&expected - arguments)), argument);
        argument = argument->next;
    }
    // The list must end right after the ninth argument; the loop alone would not notice an extra
    // one.
    EXPECT_EQ(argument, nullptr);
}

TEST_F(FrontendTreeTest, AttributesMakeAccessors) {
    Entry *setName = method(animal_, "_set_name");
    ASSERT_NE(setName, nullptr);
    EXPECT_STREQ(setName->returnTypeText, "void");
    ASSERT_EQ(setName->argCount, 1);
    EXPECT_STREQ(setName->argList->declaration, "string name");
    EXPECT_EQ(method(animal_, "_set_legs"), nullptr) << "readonly";
}

TEST_F(FrontendTreeTest, OverrideOfAnInheritedMethod) {
    // The inherited name string, its signature, its introducer.
    Entry *override = method(animal_, "vekInit");
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->kind, kindOverrideMethod);
    Entry *inheritedInit = method(vekObject_, "vekInit");
    EXPECT_EQ(override->overriddenMethod, inheritedInit);
    // Both sides are C strings, so this compares addresses: the override has to share the
    // inherited name string, and a copy with equal characters would fail.
    EXPECT_EQ(override->name, inheritedInit->name);
    EXPECT_EQ(override->introducedBy, vekObject_);
    EXPECT_EQ(vektgetAtt(override->modifierList, "descriptor", 0), nullptr);
    // The modifier for a method that Animal neither declares nor overrides is kept as an attribute
    // of the class, under the method's name, with the setting as its text.
    EXPECT_STREQ(vektgetatt(animal_, "vekDefaultInit"), "migrate=VEKObject");
}

TEST_F(FrontendTreeTest, EachClassIsEmittedWithItsOwnFunctionPrefix) {
    // Also when a module emitter reaches the class.
    static std::vector<std::string> prefixes;
    prefixes.clear();
    vekc::setEmitFunction([](const char *file, Entry *entry, Stab *) -> FILE * {
        // Only the module is handed to emitEntry(), so the classes arrive here through this call,
        // which comes back to the same function for each of them.
        if (entry->kind == kindModule) return vektemitModule(file, entry, "xih");
        prefixes.push_back(std::string(entry->name) + "=" + vektclassPrefix);
        return nullptr;
    });
    vekc::emitEntry(path_.c_str(), zoo_);
    // Takes the callback out again so that it does not stay installed for tests that run later.
    vekc::setEmitFunction(nullptr);
    // Dog sets no prefix and must show none, although it comes after Animal in the same run: the
    // prefix must not carry over from one class to the next.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"Zoo_Animal=zoo_", "Zoo_Dog="}));
}

TEST_F(FrontendTreeTest, DataAndReleaseOrder) {
    // Data in declaration order; the three chains on the first cell.
    std::vector<std::string> data, declarations;
    for (Entry *entry = animal_->dataList; entry; entry = entry->next) {
        data.push_back(entry->name);
        declarations.push_back(entry->declaration);
    }
    // Attributes add data of their own, so "name" and "legs" stand before the members of the
    // implementation section. The staticdata member is in this list as well.
    EXPECT_EQ(data, (std::vector<std::string>{"name", "legs", "hidden", "tag", "shared"}));
    EXPECT_EQ(declarations, (std::vector<std::string>{"string name", "long legs", "long hidden",
                                                      "char tag[8]", "long shared"}));
    OrderCell *order = animal_->releaseOrder;
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(names(order), (std::vector<std::string>{"speak", "rest", "_get_name", "_set_name",
                                                      "_get_legs", "hidden", "create"}));
    EXPECT_EQ(order->entry, method(animal_, "speak"));
    // Five steps from the first cell lead to the sixth, "hidden". Its cell keeps the name but has
    // no entry, unlike the cell of a method.
    EXPECT_EQ(order->next->next->next->next->next->entry, nullptr) << "a data name";
    // The groups hang on the first cell of the release order and are chains of their own.
    // "shared", marked staticdata, is in none of the three.
    EXPECT_EQ(names(order->firstDataGroup), (std::vector<std::string>{"name", "legs", "hidden"}));
    EXPECT_EQ(names(order->secondDataGroup), (std::vector<std::string>{"tag"}));
    EXPECT_EQ(order->thirdDataGroup, nullptr);
}

TEST_F(FrontendTreeTest, TypeCodesAndTheMetaclassPass) {
    EXPECT_EQ(vekttcAlignment(animal_->classTypeCode, 0), 4);
    EXPECT_NE(vektimplicitMeta(animal_), 0) << "\"create\" carries \"class\"";
    EXPECT_EQ(vektimplicitMeta(vekObject_), 0);
    // An override of a metaclass method belongs to the metaclass as well.
    ASSERT_NE(method(dog_, "create"), nullptr);
    // Dog writes only "create: override"; the class attribute has to come from the method it
    // overrides.
    EXPECT_NE(vektgetatt(method(dog_, "create"), "class"), nullptr);
    // A modifier written without a value reads back as a string of the single character 1, which
    // keeps it apart from a null for a modifier that is not set.
    EXPECT_STREQ(vektgetatt(method(animal_, "create"), "class"), "\x01")
        << "a modifier without a value";

    // The explicit metaclass is its class entry; the related class is named
    // by its C name, as the class's own selector is.
    EXPECT_EQ(animal_->metaclass, nullptr);
    EXPECT_EQ(dog_->metaclass, vektvekcls);
    EXPECT_EQ(animal_->relatedClass, nullptr);
    ASSERT_NE(dog_->relatedClass, nullptr);
    EXPECT_STREQ(dog_->relatedClass->name, "Zoo_Animal");
    EXPECT_NE(vektimplicitMeta(dog_), 0);
}

TEST_F(FrontendTreeTest, InheritedMethodsEachOnceTheParentsFirst) {
    std::vector<std::string> inherited;
    for (EntryCell *cell = dog_->inheritedMethods; cell; cell = cell->next)
        inherited.push_back(cell->entry->name);
    // More than six names are needed before the range of six and the element at index 6 are read
    // below.
    ASSERT_GT(inherited.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(inherited.begin(), inherited.begin() + 6),
              (std::vector<std::string>{"_get_name", "_set_name", "_get_legs", "speak", "rest",
                                        "create"}));
    EXPECT_EQ(inherited[6], "vekInit");
    int vekInitCount = 0;
    // Each comparison adds 0 or 1. vekInit exists in VEKObject and again as Animal's override, and
    // must still be listed once.
    for (const std::string &name : inherited) vekInitCount += name == "vekInit";
    EXPECT_EQ(vekInitCount, 1);
}

TEST_F(FrontendTreeTest, RedeclaredMethodsAreReintroducedOrOverridden) {
    // The re-declared "speak" is reintroduced, not a method of Dog's own
    // list; the re-declared "rest" is overridden, so not reintroduced.
    EXPECT_EQ(method(dog_, "speak"), nullptr);
    EntryList reintroduced = vektGetReintroducedMethods(dog_);
    ASSERT_EQ(reintroduced.count, 1u);
    EXPECT_STREQ(reintroduced.items[0]->name, "speak");
    // The caller owns the result: the entries are freed first and the array after them, since the
    // array holds the pointers to them.
    for (uint32_t i = 0; i < reintroduced.count; ++i) vektsmfree(reintroduced.items[i], 0);
    vektsmfree(reintroduced.items, 0);
    EXPECT_EQ(names(dog_->releaseOrder), (std::vector<std::string>{"fetch", "speak"}));
    EXPECT_EQ(dog_->releaseOrder->entry, method(dog_, "fetch"));
    // Dog's own list has no "speak", so its release order cell carries the name without an entry,
    // as a data name does.
    EXPECT_EQ(dog_->releaseOrder->next->entry, nullptr);

    // An override of the parent's own method: the parent introduced it.
    Entry *rest = method(dog_, "rest");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->kind, kindOverrideMethod);
    EXPECT_EQ(rest->overriddenMethod, method(animal_, "rest"));
    EXPECT_EQ(rest->introducedBy, animal_);
}

}  // namespace
