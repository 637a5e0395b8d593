// The records are read by separately built emitters: every field must sit at
// its fixed word. On 64-bit targets the words are pointer-sized.
#include <cstddef>
#include <cstdint>

#include "vekc_records.h"

namespace {

// The byte offset of a word, scaled by the pointer size so that one set of checks serves both
// targets: word(9) is 36 with 4-byte pointers and 72 with 8-byte ones.
constexpr std::size_t word(std::size_t index) { return index * sizeof(void *); }

// A failed check stops the build, so a field of Entry moved to another word shows here before an
// emitter reads the wrong one.
static_assert(offsetof(Entry, name) == word(0));
static_assert(offsetof(Entry, kind) == word(1));
static_assert(offsetof(Entry, qualifiedName) == word(2));
static_assert(offsetof(Entry, compilerWord12) == word(3));
static_assert(offsetof(Entry, modifierList) == word(4));
static_assert(offsetof(Entry, typeCode) == word(5));
static_assert(offsetof(Entry, line) == word(6));
static_assert(offsetof(Entry, compilerWord28) == word(7));
static_assert(offsetof(Entry, compilerWord32) == word(8));
static_assert(offsetof(Entry, fileOrType) == word(9));
// These names overlap fileOrType at word 9, so a store through one replaces what the others read.
static_assert(offsetof(Entry, sourceFile) == word(9) && offsetof(Entry, returnType) == word(9) &&
              offsetof(Entry, parentClass) == word(9));
static_assert(offsetof(Entry, metaclass) == word(10));
static_assert(offsetof(Entry, compilerWord44) == word(11));
static_assert(offsetof(Entry, parents) == word(12));
static_assert(offsetof(Entry, releaseOrder) == word(13));
static_assert(offsetof(Entry, declaration) == word(13));
static_assert(offsetof(Entry, returnTypeText) == word(14));
static_assert(offsetof(Entry, dataList) == word(15));
// argMode starts two bytes into the word whatever the pointer size, at 62 with 4-byte pointers and
// 122 with 8-byte ones. argCount below sits in the word of classTypeCode in the same way.
static_assert(offsetof(Entry, argMode) == word(15) + 2);
static_assert(offsetof(Entry, classTypeCode) == word(16));
static_assert(offsetof(Entry, argCount) == word(16) + 2);
static_assert(offsetof(Entry, argList) == word(17));
static_assert(offsetof(Entry, methodList) == word(18));
// Shares word 18 with methodList: vektnewMethodsCount reads methodList from the class but
// overriddenMethod from each method, so a record's kind decides how this word is read.
static_assert(offsetof(Entry, overriddenMethod) == word(18));
static_assert(offsetof(Entry, inheritedMethods) == word(19));
static_assert(offsetof(Entry, introducedBy) == word(19));
static_assert(offsetof(Entry, compilerWord80) == word(20));
static_assert(offsetof(Entry, next) == word(21));
static_assert(offsetof(Entry, relatedClass) == word(22));
// Pins the end of the record as well: a field added after relatedClass would leave the offsets
// above intact but fail here.
static_assert(sizeof(Entry) == word(23));

static_assert(offsetof(EntryCell, entry) == word(0));
static_assert(offsetof(EntryCell, next) == word(1));
static_assert(sizeof(EntryCell) == word(2));

static_assert(offsetof(OrderCell, name) == word(0));
static_assert(offsetof(OrderCell, entry) == word(1));
static_assert(offsetof(OrderCell, next) == word(2));
static_assert(offsetof(OrderCell, compilerWord12) == word(3));
// In memory the second group comes before the first, at words 4 and 5; putting them in numeric
// order would swap what the emitters read.
static_assert(offsetof(OrderCell, secondDataGroup) == word(4));
static_assert(offsetof(OrderCell, firstDataGroup) == word(5));
static_assert(offsetof(OrderCell, thirdDataGroup) == word(6));

// Plain byte offsets, not words: capacity and count start at 0 and 4 at either pointer size, and
// items at 8 is then aligned even for an 8-byte pointer.
static_assert(offsetof(EntryList, capacity) == 0);
static_assert(offsetof(EntryList, count) == 4);
static_assert(offsetof(EntryList, items) == 8);
static_assert(offsetof(StringSequence, capacity) == 0);
static_assert(offsetof(StringSequence, count) == 4);
static_assert(offsetof(StringSequence, items) == 8);

static_assert(offsetof(StabEntry, name) == word(0));
static_assert(offsetof(StabEntry, generated) == word(1));

#if UINTPTR_MAX == 0xffffffff
// The 32-bit layout the emitters were written against, byte for byte.
static_assert(offsetof(Entry, name) == 0 && offsetof(Entry, kind) == 4 &&
              offsetof(Entry, qualifiedName) == 8);
// Written as plain numbers, these do not depend on word(): typeCode at word 5 must come out as 20.
static_assert(offsetof(Entry, modifierList) == 16 && offsetof(Entry, typeCode) == 20 &&
              offsetof(Entry, line) == 24);
static_assert(offsetof(Entry, fileOrType) == 36 && offsetof(Entry, metaclass) == 40);
static_assert(offsetof(Entry, parents) == 48 && offsetof(Entry, releaseOrder) == 52 &&
              offsetof(Entry, declaration) == 52);
static_assert(offsetof(Entry, returnTypeText) == 56 && offsetof(Entry, dataList) == 60 &&
              offsetof(Entry, argMode) == 62);
static_assert(offsetof(Entry, classTypeCode) == 64 && offsetof(Entry, argCount) == 66 &&
              offsetof(Entry, argList) == 68);
static_assert(offsetof(Entry, methodList) == 72 && offsetof(Entry, overriddenMethod) == 72);
static_assert(offsetof(Entry, inheritedMethods) == 76 && offsetof(Entry, introducedBy) == 76);
static_assert(offsetof(Entry, next) == 84 && offsetof(Entry, relatedClass) == 88);
static_assert(sizeof(Entry) == 92);
static_assert(offsetof(EntryCell, entry) == 0 && offsetof(EntryCell, next) == 4 &&
              sizeof(EntryCell) == 8);
static_assert(offsetof(OrderCell, name) == 0 && offsetof(OrderCell, entry) == 4 &&
              offsetof(OrderCell, next) == 8);
static_assert(offsetof(OrderCell, secondDataGroup) == 16 &&
              offsetof(OrderCell, firstDataGroup) == 20 &&
              offsetof(OrderCell, thirdDataGroup) == 24);
// Two 4-byte counts and a 4-byte pointer make 12; with 8-byte pointers the sum would be 16, so
// this holds only in the 32-bit branch.
static_assert(sizeof(EntryList) == 12 && sizeof(StringSequence) == 12);
static_assert(offsetof(StabEntry, name) == 0 && offsetof(StabEntry, generated) == 4 &&
              sizeof(StabEntry) == 8);
#endif

}  // namespace
