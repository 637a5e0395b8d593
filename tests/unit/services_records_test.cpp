// Records, modifiers, copies handed to the emitter, symbol tables, counts.
#include <gtest/gtest.h>

#include "compilation_fixture.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/services/builder.h"
#include "compiler/services/interned_map.h"
#include "compiler/services/session.h"
#include "vekc_services.h"

namespace {

class ServicesRecordsTest : public CompilationFixture {
protected:
    // The values are name, kind, size and alignment; the type code tests below read the last three
    // back.
    static void *longType() { return vekc::makeType({"long", vekc::typeLong, 4, 4}); }
};

TEST_F(ServicesRecordsTest, EqualNamesShareOneStringAndOverridesCarryTheInheritedName) {
    Entry *base = vekc::makeClass({"Base"}, "base.idl");
    Entry *inherited = vekc::addMethod(base, "draw", vekc::voidType(), 3);
    Entry *derived = vekc::makeClass({"Derived"}, "derived.idl");
    // The name is put together at run time, so its text starts at another address than the literal
    // "draw". Equal pointers below can then come only from interning, not from merged literals.
    Entry *other = vekc::addMethod(derived, std::string("dr") + "aw", vekc::voidType(), 4);
    Entry *override = vekc::addOverride(derived, inherited, 5);

    // Comparing char pointers with EXPECT_EQ compares addresses, which is the point here: one
    // string is shared. EXPECT_STREQ would pass for two copies too.
    EXPECT_EQ(other->name, inherited->name);
    EXPECT_EQ(override->name, inherited->name);
    EXPECT_EQ(vekc::intern("Base"), base->name);
    EXPECT_EQ(override->kind, kindOverrideMethod);
    // An override keeps two links: to the method it overrides and to the class that introduced
    // that method.
    EXPECT_EQ(override->overriddenMethod, inherited);
    EXPECT_EQ(override->introducedBy, base);
}

// Texts that differ only in length, in a byte after a NUL, in a middle,
// first or last byte stay apart, through the table's growth; a lookup
// interns nothing.
TEST_F(ServicesRecordsTest, InterningKeepsEveryTextApartThroughGrowth) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of a literal. "a\0" has length 2 and "a\0b" length 3,
    // while a plain C string would stop at the NUL and make both equal to "a".
    const std::string_view near[] = {""sv,
                                     "a"sv,
                                     "a\0"sv,
                                     "a\0b"sv,
                                     "ab"sv,
                                     "abc"sv,
                                     "acb"sv,
                                     "abcd"sv,
                                     "abdc"sv,
                                     "abcde"sv,
                                     "abxde"sv,
                                     "abcdefg"sv,
                                     "abcdefh"sv,
                                     "abcdefgh"sv,
                                     "abcdefgh\0"sv,
                                     "abcdefghi"sv,
                                     "abcdefgi"sv,
                                     "abcdefghijklmnop"sv,
                                     "abcdefghijklmnoq"sv,
                                     "bbcdefghijklmnop"sv};
    std::vector<const char *> first;
    for (std::string_view text : near) first.push_back(vekc::intern(text));
    EXPECT_EQ(vekc::findInterned("never made"), nullptr);
    std::vector<std::string> many;
    // 20000 further names force the table to grow between the first interning of the near texts
    // and the checks on them.
    for (int i = 0; i < 20000; ++i) many.push_back("name" + std::to_string(i));
    std::vector<const char *> made;
    for (const std::string &text : many) made.push_back(vekc::intern(text));
    for (std::size_t i = 0; i < std::size(near); ++i) {
        // The same pointer after the growth shows that interned strings do not move, so records
        // can hold on to them. The copy makes sure the text is compared, not its address.
        EXPECT_EQ(vekc::intern(std::string(near[i])), first[i]) << i;
        EXPECT_EQ(vekc::findInterned(near[i]), first[i]) << i;
        // memcmp goes over the full length, where a string comparison would stop at the first NUL
        // inside the text.
        EXPECT_EQ(std::memcmp(first[i], near[i].data(), near[i].size()), 0) << i;
        // A terminator follows the full length, so an interned string can be passed on as a C
        // string.
        EXPECT_EQ(first[i][near[i].size()], '\0') << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
    }
    for (std::size_t i = 0; i < many.size(); ++i) {
        // ASSERT stops at the first mismatch instead of printing up to 20000 failures.
        ASSERT_EQ(vekc::findInterned(many[i]), made[i]) << many[i];
        ASSERT_STREQ(made[i], many[i].c_str());
    }
    // The loop ended at name19999, so this is the first number not made.
    EXPECT_EQ(vekc::findInterned("name20000"), nullptr);
    // A reset empties the table, so pointers interned before it must not be relied on afterwards.
    vekc::resetCompilation();
    EXPECT_EQ(vekc::findInterned("name1"), nullptr);
}

// Values stay with their names through the table's growth; the first
// insert of a name makes its value, a second finds it; a text that was
// never interned is absent and stays uninterned.
TEST_F(ServicesRecordsTest, InternedMapKeepsValuesThroughGrowth) {
    vekc::InternedMap<int> table;
    std::vector<const char *> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back(vekc::intern("m" + std::to_string(i)));
        // insert returns a pointer to the value and whether the name is new. The value is written
        // through that pointer before the next insert can grow the table.
        auto [value, isNew] = table.insert(names.back());
        ASSERT_TRUE(isNew);
        *value = i;
    }
    // The second insert leaves the stored value alone: it is still the 7 written in the loop.
    auto [again, isNew] = table.insert(names[7]);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(*again, 7);
    EXPECT_EQ(table.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        // findText takes characters at any address, while find takes the interned pointer. Both
        // must lead to the same slot.
        ASSERT_NE(table.findText("m" + std::to_string(i)), nullptr) << i;
        ASSERT_EQ(*table.find(names[i]), i);
    }
    EXPECT_EQ(table.findText("m5000"), nullptr);
    EXPECT_EQ(vekc::findInterned("m5000"), nullptr);
    // This name is interned but was not inserted, so being interned does not by itself put a name
    // in the map.
    EXPECT_EQ(table.find(vekc::intern("m5001")), nullptr);
    EXPECT_EQ(table.find(nullptr), nullptr);
}

// By C name only, the first class made under it, and still while the
// entry presents its metaclass.
TEST_F(ServicesRecordsTest, FindClassByCName) {
    Entry *shape = vekc::makeClass({"Shapes", "Shape"}, "shapes.idl");
    // Two scope parts joined by an underscore and one part spelled with it give the same C name,
    // so the two entries compete for Shapes_Shape. The first one made wins.
    Entry *again = vekc::makeClass({"Shapes_Shape"}, "other.idl");
    vekc::setImplicitMeta(shape, true);

    EXPECT_EQ(vektfindClass("Shapes_Shape"), shape);
    EXPECT_NE(again, shape);
    // Neither the simple nor the scoped name is accepted, unlike in vektAncestorClass, which takes
    // both as well as the C name.
    EXPECT_EQ(vektfindClass("Shape"), nullptr);
    EXPECT_EQ(vektfindClass("Shapes::Shape"), nullptr);
    EXPECT_EQ(vektfindClass(nullptr), nullptr);
    // The pass changes the entry's name to M_Shapes_Shape, so a lookup that compared with the
    // current name would miss the class.
    vektinitialiseMeta(shape, nullptr, 1, 1);
    EXPECT_STREQ(shape->name, "M_Shapes_Shape");
    EXPECT_EQ(vektfindClass("Shapes_Shape"), shape);
    // Ends the pass, so that the entry carries its own name again.
    vektinitialiseMeta(shape, nullptr, 0, 1);
}

TEST_F(ServicesRecordsTest, ModifierLookups) {
    Entry *cls = vekc::makeClass({"Shape"}, "shape.idl");
    Entry *method = vekc::addMethod(cls, "draw", vekc::voidType(), 1);
    vekc::addModifier(method, "class");
    vekc::addModifier(method, "apply", "myStub");
    vekc::addModifier(method, "empty", "");
    vekc::setGlobalModifier("notc");

    ASSERT_NE(vektgetatt(method, "class"), nullptr);
    // The one-byte text "\x01" stands for "set without a value". It keeps that case apart from an
    // empty value and from null, which means the modifier is absent.
    EXPECT_STREQ(vektgetatt(method, "class"), "\x01") << "a modifier without a value";
    EXPECT_STREQ(vektgetatt(method, "apply"), "myStub");
    EXPECT_STREQ(vektgetatt(method, "empty"), "") << "an empty value is a value";
    EXPECT_EQ(vektgetatt(method, "procedure"), nullptr);
    EXPECT_EQ(vektgetatt(nullptr, "class"), nullptr);
    EXPECT_STREQ(vektgetAtt(method->modifierList, "apply", 0), "myStub");
    // The list of an entry without modifiers can be handed to vektgetAtt as it is.
    EXPECT_EQ(vektgetAtt(cls->modifierList, "apply", 0), nullptr) << "every entry has a list";
    EXPECT_TRUE(vekc::hasModifier(method, "class")) << "with or without a value";
    EXPECT_TRUE(vekc::hasModifier(method, "empty"));
    EXPECT_FALSE(vekc::hasModifier(method, "procedure"));
    EXPECT_FALSE(vekc::hasModifier(cls, "class")) << "another entry's modifier";
    // Global modifiers are kept apart from those of the entries and answer with a number, not a
    // text.
    EXPECT_NE(vektgetgatt("notc"), 0);
    EXPECT_EQ(vektgetgatt("csc"), 0);
}

// Short lists are searched in place and long ones through their index: at
// every length, each name finds its own value (asked with a text that is
// not the interned one), a name set again takes its new value, and a name
// that only shares a prefix with others is absent.
TEST_F(ServicesRecordsTest, ModifiersOfAnyCountAreFoundBySameText) {
    for (int count : {1, 2, 8, 9, 10, 40}) {
        Entry *entry = vekc::makeClass({"C" + std::to_string(count)}, "c.idl");
        for (int i = 0; i < count; ++i)
            vekc::addModifier(entry, "m" + std::to_string(i), "v" + std::to_string(i));
        // Sets the first, a middle and the last name again. A count of 9 gives 0, 4 and 8; a count
        // of 2 gives 0, 1 and 1; a count of 1 sets m0 three times over.
        for (int again : {0, count / 2, count - 1})
            vekc::addModifier(entry, "m" + std::to_string(again), "again" + std::to_string(again));
        for (int i = 0; i < count; ++i) {
            std::string name = "m" + std::to_string(i);
            bool setAgain = i == 0 || i == count / 2 || i == count - 1;
            std::string value = (setAgain ? "again" : "v") + std::to_string(i);
            // The name is built afresh in a std::string, so a search that compared only pointers
            // would not find it.
            EXPECT_STREQ(vektgetatt(entry, name.data()), value.c_str()) << count << " " << name;
            EXPECT_TRUE(vekc::hasModifier(entry, name)) << count << " " << name;
        }
        // Near misses: a prefix of the names, a name with one more digit, a value instead of a
        // name, another letter case, and the empty text.
        for (const char *absent : {"m", "m00", "v0", "M0", ""}) {
            EXPECT_EQ(vektgetatt(entry, absent), nullptr) << count << " " << absent;
            EXPECT_FALSE(vekc::hasModifier(entry, absent)) << count << " " << absent;
        }
        // The first number not used, for example m8 in a list of 8.
        EXPECT_EQ(vektgetatt(entry, ("m" + std::to_string(count)).data()), nullptr) << count;
    }
}
// The list belongs to the caller, who frees the copies one by one and then the array. The copies
// are separate from the method they were made from, so freeing them leaves the base class intact.
TEST_F(ServicesRecordsTest, ReintroducedCopiesAreFreshAndSpeakForTheirClass) {
    Entry *base = vekc::makeClass({"Base"}, "base.idl");
    Entry *method = vekc::addMethod(base, "size", longType(), 7);
    vekc::addArgument(method, "scale", "long scale", longType(), 1);
    vekc::setImplicitArguments(method, {"Environment *ev"}, {"ev"});
    Entry *derived = vekc::makeClass({"Derived"}, "derived.idl");
    vekc::addReintroducedMethod(derived, method);

    // A class that reintroduces nothing gives a null array, so there is nothing to release.
    EntryList empty = vektGetReintroducedMethods(base);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_EQ(empty.items, nullptr);

    // Counted after the classes and methods are made, so that the difference comes from the list
    // alone.
    std::size_t before = vekc::liveAllocations();
    EntryList list = vektGetReintroducedMethods(derived);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.capacity, 1u);
    Entry *copy = list.items[0];
    EXPECT_NE(copy, method);
    EXPECT_EQ(copy->name, method->name);
    EXPECT_EQ(vekc::liveAllocations(), before + 2) << "the array and one copy";

    // The copy works with every service, as a method of the class it was fetched for.
    std::string prototype(VEKT_TEXT_BUFFER_SIZE, '\0');
    // The method was added to Base, yet the first parameter comes out as Derived *, because the
    // copy answers for the class whose list was asked for.
    vektprefixedPrototype(prototype.data(), copy, ", ", 0, "Derived_");
    EXPECT_STREQ(prototype.c_str(),
                 "long VEKLINK Derived_size(Derived *vekSelf, Environment *ev, long scale)");
    // The implicit arguments start with a comma, ready to follow the self argument in a call.
    EXPECT_STREQ(vektimplicitArgs(copy), ",ev");

    // The copy goes first, since its pointer is read from the array that the next line frees.
    vektsmfree(list.items[0], 0);
    vektsmfree(list.items, 0);
    // Releasing null does nothing, as the count on the next line confirms.
    vektsmfree(nullptr, 0);
    EXPECT_EQ(vekc::liveAllocations(), before);
}

TEST_F(ServicesRecordsTest, TypeCodesAppearOnlyWhenCreated) {
    void *structType = vekc::makeType({"struct Point", vekc::typeStruct, 8, 4});
    Entry *cls = vekc::makeClass({"Shape"}, "shape.idl");
    vekc::setClassType(cls, vekc::makeType({"Shape", vekc::typeObject, 12, 8}));
    Entry *method = vekc::addMethod(cls, "origin", structType, 2);
    Entry *argument = vekc::addArgument(method, "scale", "long scale", longType(), 1);

    // Until vektcreateTypeCodes has run the type codes are null, so code that reads them has to
    // run after it.
    EXPECT_EQ(method->typeCode, nullptr);
    EXPECT_EQ(cls->classTypeCode, nullptr);
    vektcreateTypeCodes(vekc::symbolTable());
    // Counts the runs over the table, not the type codes: one call has filled in those of the
    // method, the argument and the class.
    EXPECT_EQ(vekc::typeCodeCreations(), 1);
    EXPECT_EQ(vekttcKind(method->typeCode, 0), vekc::typeStruct);
    EXPECT_EQ(vekttcSize(argument->typeCode, 0), 4);
    EXPECT_EQ(vekttcAlignment(cls->classTypeCode, 0), 8);
    // A missing type code has alignment 0 instead of being an error.
    EXPECT_EQ(vekttcAlignment(nullptr, 0), 0);
    EXPECT_EQ(method->argCount, 1) << "the class type code shares no bytes with a method's count";

    EXPECT_TRUE(vektreturnsStruct(method));
    EXPECT_TRUE(vektisvoid(vekc::voidType(), "void"));
    // Without a type the text decides, and blanks around it are ignored. "void *" is a pointer and
    // does not count as void.
    EXPECT_TRUE(vektisvoid(nullptr, " void "));
    EXPECT_FALSE(vektisvoid(structType, "struct Point"));
    EXPECT_FALSE(vektisvoid(nullptr, "void *"));
}

TEST_F(ServicesRecordsTest, ArgumentsAndMethodCounts) {
    Entry *cls = vekc::makeClass({"Shape"}, "shape.idl");
    Entry *plain = vekc::addMethod(cls, "a", vekc::voidType(), 1);
    vekc::addModifier(vekc::addMethod(cls, "b", vekc::voidType(), 2), "private");
    Entry *meta = vekc::addMethod(cls, "c", vekc::voidType(), 3);
    vekc::addModifier(meta, "class");
    vekc::addModifier(meta, "private");
    Entry *base = vekc::makeClass({"Base"}, "base.idl");
    vekc::addOverride(cls, vekc::addMethod(base, "d", vekc::voidType(), 1), 4);
    Entry *marked = vekc::addMethod(cls, "e", vekc::voidType(), 5);
    // The link is set by hand, so the kind still says new method while the link says override.
    marked->overriddenMethod = plain;  // a new-method kind that overrides counts as an override

    // a and b count as new. c is a class method and belongs to the metaclass count; d and e
    // override.
    EXPECT_EQ(vektnewMethodsCount(cls, 0, 1), 2);
    EXPECT_EQ(vektnewMethodsCount(cls, 1, 1), 1);
    // With 0 the private methods of the class itself are counted, here b; with 1 those of the
    // metaclass, here c.
    EXPECT_EQ(vektprivateMethodsCount(cls, 0), 1);
    EXPECT_EQ(vektprivateMethodsCount(cls, 1), 1);

    Entry *first = vekc::addArgument(plain, "x", "long x", longType(), 1);
    Entry *second = vekc::addArgument(plain, "y", "long y", longType(), 2);
    EXPECT_EQ(plain->argCount, 2);
    EXPECT_EQ(vektnthArg(plain, 0), first);
    EXPECT_EQ(vektnthArg(plain, 1), second);
    EXPECT_EQ(second->argMode, 2);
    // Positions start at 0, so the argument count itself is the first position without an
    // argument.
    EXPECT_EQ(vektnthArg(plain, 2), nullptr);
}

TEST_F(ServicesRecordsTest, ReleaseOrderAndDataGroupsShareTheFirstCell) {
    Entry *cls = vekc::makeClass({"Shape"}, "shape.idl");
    Entry *width = vekc::addData(cls, "width", "long width", longType());
    // The groups are filled before a release order exists, so something has to carry their chains
    // until the first named cell is added below.
    vekc::addDataGroupName(cls, 2, "width");
    vekc::addDataGroupName(cls, 1, "height");
    OrderCell *first = vekc::addReleaseOrderCell(cls, "draw", nullptr);
    vekc::addReleaseOrderCell(cls, "size", nullptr);

    ASSERT_EQ(cls->releaseOrder, first) << "the chains' carrier becomes the first named cell";
    EXPECT_STREQ(first->name, "draw");
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->next->name, "size");
    ASSERT_NE(first->secondDataGroup, nullptr);
    // "width" names data of the class, so its cell links to that entry. "height" was not added as
    // data and is checked by name only.
    EXPECT_EQ(first->secondDataGroup->entry, width);
    ASSERT_NE(first->firstDataGroup, nullptr);
    EXPECT_STREQ(first->firstDataGroup->name, "height");
    // A group that was given no names stays null.
    EXPECT_EQ(first->thirdDataGroup, nullptr);
}

TEST_F(ServicesRecordsTest, SymbolTableCopiesEntriesAndKeepsInsertionOrder) {
    Stab table;
    // The entry size tells the table how many bytes to copy from the pointer given to
    // vektaddEntry.
    vektcreateStab(&table, 167, sizeof(StabEntry));
    const char *names[] = {"zeta", "alpha", "mid"};
    for (const char *name : names) {
        // This entry lives for one turn of the loop. A table that kept the pointer instead of a
        // copy would be left with dangling entries.
        StabEntry entry = {vektstringFmt(name), 0};
        vektaddEntry(&table, name, &entry);
    }
    StabEntry *alpha = static_cast<StabEntry *>(vektgetEntry(&table, "alpha"));
    ASSERT_NE(alpha, nullptr);
    alpha->generated = 1;  // the stored copy is what callers change
    EXPECT_EQ(static_cast<StabEntry *>(vektgetEntry(&table, "alpha"))->generated, 1);
    EXPECT_EQ(vektgetEntry(&table, "beta"), nullptr);

    std::vector<std::string> visited;
    // The caller passes no position, so a walk has to start with vektstabFirst before vektstabNext
    // can go on from it. Null marks the end.
    for (void *entry = vektstabFirst(&table, 0); entry != nullptr; entry = vektstabNext(&table, 0))
        visited.push_back(static_cast<StabEntry *>(entry)->name);
    EXPECT_EQ(visited, (std::vector<std::string>{"zeta", "alpha", "mid"}));

    Stab empty;
    vektcreateStab(&empty, 167, sizeof(StabEntry));
    // An empty table gives null at once, so a loop like the one above does not run its body.
    EXPECT_EQ(vektstabFirst(&empty, 0), nullptr);
}

TEST_F(ServicesRecordsTest, ListStringsSplitAtCommas) {
    std::size_t before = vekc::liveAllocations();
    StringSequence sequence = vekttcSeqFromListString("A, B,C");
    ASSERT_EQ(sequence.count, 3u);
    EXPECT_STREQ(sequence.items[0], "A");
    EXPECT_STREQ(sequence.items[1], " B") << "items keep their leading blanks";
    EXPECT_STREQ(sequence.items[2], "C");
    // Array and texts are released together here. Freeing the items one by one, as with the
    // reintroduced methods, would be wrong.
    vektsmfree(sequence.items, 0);
    EXPECT_EQ(vekc::liveAllocations(), before) << "one release frees the array and the texts";

    // An empty text gives no items, not one empty item, and a null array.
    StringSequence none = vekttcSeqFromListString("");
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.items, nullptr);
}

TEST_F(ServicesRecordsTest, SourceFileSetsPathAndStem) {
    // The dot in the directory name must not be taken for the start of the extension: the stem
    // comes from the last path component.
    vekc::setSourceFile("dir.v1/shapes.idl");
    EXPECT_STREQ(vektfilePath, "dir.v1/shapes.idl");
    EXPECT_STREQ(vektfileStem, "shapes");
    EXPECT_EQ(vekc::errorCount(), 0);
    // Only the last extension is cut, so a.b.idl gives a.b. A dot that begins the file name starts
    // no extension, and a name without a dot stays whole.
    for (auto [path, stem] :
         {std::pair{"a.b.idl", "a.b"}, {"dir/.hidden", ".hidden"}, {"plain", "plain"}}) {
        vekc::setSourceFile(path);
        EXPECT_STREQ(vektfileStem, stem) << path;
    }

    // Exactly VEKT_PATH_SIZE characters leave no room for the terminating NUL, which makes this
    // the shortest path that does not fit.
    vekc::setSourceFile(std::string(VEKT_PATH_SIZE, 'a'));
    EXPECT_EQ(vekc::errorCount(), 1) << "a path that does not fit is an error";
    // Path and stem are emptied, so the "plain" of the loop before does not linger as the current
    // source file.
    EXPECT_STREQ(vektfilePath, "");
    EXPECT_STREQ(vektfileStem, "");
}

TEST_F(ServicesRecordsTest, ResetForgetsTheCompilation) {
    vekc::setGlobalModifier("notc");
    vekc::setClassPrefix("pre_");
    // Set directly, without an entry in its metaclass pass, so the reset has to clear the flag by
    // itself.
    vektmeta = 1;
    vekc::resetCompilation();
    EXPECT_EQ(vektgetgatt("notc"), 0);
    // The prefix goes back to null, not to an empty text.
    EXPECT_EQ(vektclassPrefix, nullptr);
    EXPECT_EQ(vektmeta, 0);
    EXPECT_EQ(vekc::typeCodeCreations(), 0);
}

}  // namespace
