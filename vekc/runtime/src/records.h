// The run time's own record of a class, behind every class object and
// every method table. One process-wide registry holds them; a class is
// built once and lives as long as the process.
#ifndef VEKRT_RECORDS_H
#define VEKRT_RECORDS_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <vekcm.xh>

struct vekClassRecord;

namespace vekrt {

using ClassRecord = ::vekClassRecord;

// A method's call as its stub records describe it: one letter per
// argument after the target (w a word, f a float, d a double) and the
// result's kind.
struct CallSignature {
    enum class Result { word, single, dbl, byte, halfword };
    Result result = Result::word;
    std::string arguments;
    int stackSlots = 0;  // of the target's calling convention, beyond its registers
};

// A method as the class that introduces it registers it. Its token is its
// index in every method table that holds it.
struct MethodRecord {
    std::string name;
    ClassRecord *introducer = nullptr;
    vekMethodProc *applyStub = nullptr;  // the header's or the run time's default stub
    bool hasSignature = false;           // else: the call the stub records describe
    CallSignature signature;
    std::string noDispatch;  // with neither: why the method is not called by name
};

}  // namespace vekrt

struct vekClassRecord {
    using ClassRecord = vekClassRecord;
    std::string name;  // the class id: the scoped name
    long majorVersion = 0;
    long minorVersion = 0;
    int slot = 0;  // the class's number, in the order classes are built
    VEKClass *classObject = nullptr;
    ClassRecord *metaclass = nullptr;
    vekClassDataStructure *classData = nullptr;
    vekCClassDataStructure *auxiliaryClassData = nullptr;

    std::vector<ClassRecord *> parents;
    std::vector<ClassRecord *> ancestors;  // every ancestor once, the class itself first
    std::vector<ClassRecord *> directInit;
    std::vector<long> dataOffsets;  // by slot; -1 for a class that is no ancestor
    long ownDataSize = 0;
    long dataAlignment = 0;
    long instanceSize = 0;
    long numStaticMethods = 0;

    vekMethodTab *mtab = nullptr;
    std::unordered_map<std::string, long> tokensByName;  // every method the class responds to
    std::vector<long> ownTokens;                         // the methods it introduces or overrides
    std::vector<long> initializerTokens;                 // the class's registered initializers

    vekParentMtabStruct *parentMtabs = nullptr;  // the class's own, then one per parent
    vekMethodProc **initializers = nullptr;

    // The chains, built once; the control records point into them.
    std::vector<vekInitInfo> initInfo;
    std::vector<vekDestructInfo> destructInfo;
    std::vector<vekAssignInfo> assignInfo;
    std::vector<octet> initMask, destructMask, assignMask;

    vekMethodProc *allocate = nullptr;    // a general method of type 7, if given
    vekMethodProc *deallocate = nullptr;  // ... of type 8

    // What creating and freeing an object needs, settled when the class is
    // built (cacheObjectLife), so neither looks anything up.
    vekMethodProc *defaultInit = nullptr;  // the class's vekDefaultInit entry
    bool plainAllocation = false;    // objects come from malloc, as VEKClass's vekAllocate does
    bool plainDeallocation = false;  // ... and go back to free
    bool trivialDestruct = false;    // every step of the destructor chain is VEKObject's
    // In an instance of this class (a metaclass), where VEKClass's data,
    // the record of the class the instance stands for, lies; -1 in others.
    long classRecordOffset = -1;
    vekDToken dataToken = nullptr;
    _IDL_SEQUENCE_VEKClass directInitSequence{};
    std::vector<VEKClass *> directInitObjects;

    bool isA(const ClassRecord *other) const {
        return other->slot < static_cast<int>(dataOffsets.size()) && dataOffsets[other->slot] >= 0;
    }
};

namespace vekrt {

// The record of a class object, and of an object's class.
ClassRecord *recordOfClass(VEKClass *cls);
inline ClassRecord *recordOf(const VEKObject *obj) { return obj->mtab->record; }

// Reports a fault of the program (a missing class, a version it cannot
// use, a missing method) on standard error and ends the process.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The method a name (or "Class::name") selects in a class, or -1.
long tokenByName(const ClassRecord *cls, const char *name);
const MethodRecord &methodOfToken(long token);

// The data thunks: thunk number k gives the address of class k's
// instance data in an object.
vekDToken dataThunk(int slot);
constexpr int maxClasses = 4096;
constexpr int classClassSlot = 1;  // VEKObject is built first, VEKClass second
// Each class's instance data starts on the strictest boundary (the class
// information gives the alignment of a 32-bit target, which a 64-bit
// build may exceed), and an object's size is a multiple of it.
constexpr long dataBoundary = alignof(std::max_align_t);

// The classes VEKObject and VEKClass, built before any other.
void buildRootClasses();

// The phases of building a class (class_builder.cpp); the root classes go
// through them side by side.
ClassRecord *buildRecord(long inheritVars, vekStaticClassInfo *sci);
void createClassObject(ClassRecord *cls, vekStaticClassInfo *sci, ClassRecord *classClass);
void buildChains(ClassRecord *cls);
void initializeClassObject(ClassRecord *cls, vekStaticClassInfo *sci);
// The generic procedures of a chain's step for a class that has neither
// direct-init classes nor data (VEKObject's step ends every chain): they
// only step the control record on.
vekMethodProc *leafStep(vekMethodProc *generic, const ClassRecord *of);
// Fills the members of a built class that creating and freeing read.
void cacheObjectLife(ClassRecord *cls);
ClassRecord *findClassRecord(const char *name);

// Where the header leaves the stubs to the run time: the default stub (up
// to four word arguments after the target, a word or no result), and the
// call a method's stub records describe, or the reason there is none.
vekMethodProc *defaultApplyStub();
void describeCall(MethodRecord &method, const vekMethodInfo &info);

}  // namespace vekrt

#endif
