// VEKObject and VEKClass, the run time's own classes: their method
// procedures and their class information, built through the same phases
// as every other class.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "runtime/src/records.h"

extern "C" {
// These structures have static storage, so they start zeroed. objectClass and classClass put the
// addresses of their token members into the method rows, and cacheObjectLife reads the tokens back
// as method table indices, so it may only run once the root classes have their tokens.
struct VEKObjectClassDataStructure VEKDLINK VEKObjectClassData;
struct VEKObjectCClassDataStructure VEKDLINK VEKObjectCClassData;
struct VEKClassClassDataStructure VEKDLINK VEKClassClassData;
struct VEKClassCClassDataStructure VEKDLINK VEKClassCClassData;
// Set once, in buildRootClasses, from the VEK_TRACE environment variable read as a decimal number;
// it stays 0 when the variable is unset or does not start with a number.
long vekTraceLevel = 0;
}

namespace vekrt {

namespace {

// The generic procedures serve every class that does not override them:
// the class whose step runs is the one its info record names.
ClassRecord *stepClass(VEKClass *cls) { return recordOfClass(cls); }

// Moves a chain's control record on to the next step's info record.
template <typename Control>
void moveOn(Control *ctrl) {
    // The stride is the infoSize the control record carries, not the size of the pointed-to type,
    // so the addition has to be done in bytes.
    ctrl->info = reinterpret_cast<decltype(ctrl->info)>(reinterpret_cast<char *>(ctrl->info) +
                                                        ctrl->infoSize);
}

// Enters a step of a chain: the control record the call came with, or the
// object's own class's when called directly (kept in local). Returns the
// step's class and its direct-init mask; the record has moved on past both.
template <typename Control>
ClassRecord *enterStep(VEKObject *self, Control *&ctrl, Control &local,
                       Control vekParentMtabStruct::*own, vekBooleanVector &mask) {
    // A direct call starts the chain of the object's own class: parentMtabs[0] is that class's own
    // entry. The shared control record is copied because every step advances it, and changing the
    // shared one would leave the next object's chain starting in the middle. ctrl is a reference,
    // so the caller hands the same copy on to the nested steps.
    if (ctrl == nullptr) {
        local = recordOf(self)->parentMtabs[0].*own;
        ctrl = &local;
    }
    // Class and mask must be read before the record moves on, and it must move on before any
    // nested step runs, since that step takes ctrl->info and ctrl->mask as its own. The mask has
    // one octet per direct-init class: a class with two of them keeps mask[0] and mask[1], and
    // ctrl->mask advances by 2.
    ClassRecord *cls = stepClass(ctrl->info->cls);
    mask = ctrl->mask;
    moveOn(ctrl);
    ctrl->mask += cls->directInit.size();
    return cls;
}

// Copies only the data that the class "of" itself introduces; each ancestor's step copies its own
// part. Source and target may be of different classes, so the offset is looked up separately in
// each. The bytes are copied as they are: a pointer in the data is copied, not what it points to.
// With no source, no data, or a source that does not descend from "of", the target is left as it
// is.
void copyData(ClassRecord *of, VEKObject *target, VEKObject *source) {
    if (source == nullptr || of->ownDataSize == 0) return;
    ClassRecord *sourceClass = recordOf(source);
    ClassRecord *targetClass = recordOf(target);
    if (!sourceClass->isA(of)) return;
    long to = targetClass->dataOffsets[of->slot], from = sourceClass->dataOffsets[of->slot];
    if (to < 0 || from < 0) return;
    std::memmove(reinterpret_cast<char *>(target) + to, reinterpret_cast<char *>(source) + from,
                 static_cast<std::size_t>(of->ownDataSize));
}

// Selects which of an info record's five initialization entries a chain follows; the same kind is
// used for every direct-init class of a step. With none there is no source object.
enum class Copy { none, nonConst, constant, virtualNonConst, virtualConstant };

vekMethodProc *copyProcedure(const vekInitInfo *info, Copy kind) {
    switch (kind) {
    case Copy::none:
        return info->defaultInit;
    case Copy::nonConst:
        return info->defaultNCArgCopyInit;
    case Copy::constant:
        return info->defaultConstCopyInit;
    case Copy::virtualNonConst:
        return info->defaultVCopyInit;
    case Copy::virtualConstant:
        return info->defaultConstVCopyInit;
    }
    // Every enumerator returns above, so this is reached only with a value outside the
    // enumeration.
    return nullptr;
}

// Runs one class's part of an initialization chain, depth first: the direct-init classes whose
// mask bit is set, then the class's own data if this is a copy. Each nested step consumes its own
// info records and mask octets through ctrl, so when it returns the record stands at the next
// sibling.
void initStep(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from, Copy kind) {
    vekInitCtrl local;
    vekBooleanVector mask;
    ClassRecord *cls = enterStep(self, ctrl, local, &vekParentMtabStruct::initCtrl, mask);
    for (std::size_t i = 0; i < cls->directInit.size(); ++i) {
        // A skipped class does not advance ctrl->info, so the chain must hold no info record for
        // it. With mask octets 1, 0, 1 the first and third classes are called, and the third one's
        // record directly follows those used by the first.
        if ((mask[i] & 1) == 0) continue;
        // ctrl->info already describes the nested step here; it has to be read before the call,
        // which moves it on.
        vekMethodProc *next = copyProcedure(ctrl->info, kind);
        if (kind == Copy::none)
            reinterpret_cast<vekTD_VEKObject_vekDefaultInit>(next)(self, ctrl);
        else
            reinterpret_cast<vekTD_VEKObject_vekDefaultCopyInit>(next)(self, ctrl, from);
    }
    if (kind != Copy::none) copyData(cls, self, from);
}

void VEKLINK objInit(VEKObject *) {}
void VEKLINK objUninit(VEKObject *) {}
void VEKLINK objDefaultInit(VEKObject *self, vekInitCtrl *ctrl) {
    initStep(self, ctrl, nullptr, Copy::none);
}
void VEKLINK objCopyInit(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from) {
    initStep(self, ctrl, from, Copy::nonConst);
}
void VEKLINK objConstCopyInit(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from) {
    initStep(self, ctrl, from, Copy::constant);
}
void VEKLINK objVCopyInit(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from) {
    initStep(self, ctrl, from, Copy::virtualNonConst);
}
void VEKLINK objConstVCopyInit(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from) {
    initStep(self, ctrl, from, Copy::virtualConstant);
}

// An object's storage goes back where its class's vekAllocate took it from.
void release(VEKObject *self) {
    // Reads the record through the object's method table, so the object's header must still be
    // intact when its storage is given back.
    if (recordOf(self)->plainDeallocation)
        std::free(self);
    else
        VEKClass_vekDeallocate(self->mtab->classObject, reinterpret_cast<string>(self));
}

// Destroys the parts of the direct-init classes whose mask bit is set and then, if asked, frees
// the storage. Nested steps get doFree 0: only the outermost call may free, or the remaining steps
// would work on released memory.
void VEKLINK objDestruct(VEKObject *self, octet doFree, vekDestructCtrl *ctrl) {
    vekDestructCtrl local;
    vekBooleanVector mask;
    ClassRecord *cls = enterStep(self, ctrl, local, &vekParentMtabStruct::destructCtrl, mask);
    for (std::size_t k = 0; k < cls->directInit.size(); ++k)
        if (mask[k] & 1)
            reinterpret_cast<vekTD_VEKObject_vekDestruct>(ctrl->info->defaultDestruct)(self, 0,
                                                                                       ctrl);
    if (doFree) release(self);
}

// The assignment counterpart of initStep, with the same use of mask and control record. The nested
// steps run even when self and from are the same object; only the copy of the class's own data is
// skipped then.
VEKObject *assignStep(VEKObject *self, vekAssignCtrl *ctrl, VEKObject *from, bool constant) {
    vekAssignCtrl local;
    vekBooleanVector mask;
    ClassRecord *cls = enterStep(self, ctrl, local, &vekParentMtabStruct::assignCtrl, mask);
    for (std::size_t i = 0; i < cls->directInit.size(); ++i) {
        if ((mask[i] & 1) == 0) continue;
        vekMethodProc *next =
            constant ? ctrl->info->defaultConstAssign : ctrl->info->defaultNCArgAssign;
        reinterpret_cast<vekTD_VEKObject_vekDefaultAssign>(next)(self, ctrl, from);
    }
    if (self != from) copyData(cls, self, from);
    return self;
}

// The steps of a class without direct-init classes and data, which only
// step the control record on (reached through a chain's info records,
// which always come with one).
void VEKLINK leafInit(VEKObject *self, vekInitCtrl *ctrl) {
    // Without a control record there is nothing to step on, so the full procedure takes over and
    // makes a local one. Otherwise only the info record advances: the class has no direct-init
    // classes, hence no mask octets to pass over.
    if (ctrl == nullptr) return objDefaultInit(self, ctrl);
    moveOn(ctrl);
}
// Stands in for all four copy initializers. With a control record there is no data to copy and no
// further step to choose a procedure for, so the kind of copy makes no difference.
void VEKLINK leafCopyInit(VEKObject *self, vekInitCtrl *ctrl, VEKObject *from) {
    if (ctrl == nullptr) return objCopyInit(self, ctrl, from);
    moveOn(ctrl);
}
// Even a step with nothing to destroy must honour doFree, as objDestruct does, since the storage
// belongs to the whole object.
void VEKLINK leafDestruct(VEKObject *self, octet doFree, vekDestructCtrl *ctrl) {
    if (ctrl == nullptr) return objDestruct(self, doFree, ctrl);
    moveOn(ctrl);
    if (doFree) release(self);
}

VEKObject *VEKLINK objAssign(VEKObject *self, vekAssignCtrl *ctrl, VEKObject *from) {
    return assignStep(self, ctrl, from, false);
}
VEKObject *VEKLINK objConstAssign(VEKObject *self, vekAssignCtrl *ctrl, VEKObject *from) {
    return assignStep(self, ctrl, from, true);
}

// Serves both the const and the non-const assignment, as neither has anything to copy for such a
// class.
VEKObject *VEKLINK leafAssign(VEKObject *self, vekAssignCtrl *ctrl, VEKObject *from) {
    if (ctrl == nullptr) return objAssign(self, ctrl, from);
    moveOn(ctrl);
    return self;
}

VEKClass *VEKLINK objGetClass(VEKObject *self) { return self->mtab->classObject; }
string VEKLINK objGetClassName(VEKObject *self) {
    return const_cast<string>(recordOf(self)->name.c_str());
}
long VEKLINK objGetSize(VEKObject *self) { return self->mtab->instanceSize; }
boolean VEKLINK objIsA(VEKObject *self, VEKClass *cls) {
    return cls != nullptr && recordOf(self)->isA(recordOfClass(cls));
}
// True for the exact class only, by comparing class objects; objIsA also accepts the ancestors of
// the object's class.
boolean VEKLINK objIsInstanceOf(VEKObject *self, VEKClass *cls) {
    return self->mtab->classObject == cls;
}
// tokenByName gives -1 for an unknown name, and only tokens above 0 count as methods here, the
// same test vekDispatchV makes.
boolean VEKLINK objRespondsTo(VEKObject *self, vekId id) {
    return id != nullptr && *id != nullptr && tokenByName(recordOf(self), *id) > 0;
}
void VEKLINK objFree(VEKObject *self) {
    ClassRecord *cls = recordOf(self);
    // The shortcut needs both flags: every destructor step must be VEKObject's, so that leaving
    // out the chain loses no work, and the storage must go back to free. Otherwise vekDestruct is
    // called as a method with doFree 1 and no control record, which starts the chain at the
    // object's own class.
    if (cls->trivialDestruct && cls->plainDeallocation)
        std::free(self);
    else
        VEKObject_vekDestruct(self, 1, nullptr);
}
void VEKLINK objPrintSelf(VEKObject *self) {
    std::printf("{An instance of class %s at address %p}\n", recordOf(self)->name.c_str(),
                static_cast<void *>(self));
}
void VEKLINK objDumpSelf(VEKObject *self, long level) {
    // The indent is two columns per level, so level 3 gives a field width of 6; zero and negative
    // levels give 0.
    std::printf("%*s{An instance of class %s at address %p, %ld bytes}\n",
                static_cast<int>(level > 0 ? level * 2 : 0), "", recordOf(self)->name.c_str(),
                static_cast<void *>(self), self->mtab->instanceSize);
}

_IDL_SEQUENCE_VEKClass VEKLINK clsDirectInitClasses(VEKClass *self) {
    return recordOfClass(self)->directInitSequence;
}
long VEKLINK clsInstanceSize(VEKClass *self) { return recordOfClass(self)->instanceSize; }

// Objects start cleared; a small one (its size is a multiple of the data
// boundary) in place, without a call.
void clear(char *storage, std::size_t size) {
    constexpr auto boundary = static_cast<std::size_t>(dataBoundary);
    // Each case passes memset a constant size, which lets the compiler expand it in place. Where
    // the boundary is 16, the cases are 16, 32, 48 and 64 bytes, and an object of 80 bytes takes
    // the default.
    switch (size) {
    case boundary:
        std::memset(storage, 0, boundary);
        break;
    case 2 * boundary:
        std::memset(storage, 0, 2 * boundary);
        break;
    case 3 * boundary:
        std::memset(storage, 0, 3 * boundary);
        break;
    case 4 * boundary:
        std::memset(storage, 0, 4 * boundary);
        break;
    default:
        std::memset(storage, 0, size);
    }
}

// Turns raw storage into an object with a method table but no initialization yet. The storage must
// hold instanceSize bytes. Null ends the process through fail, so callers need not test the
// result. Clearing has to come before mtab is set, or it would wipe the pointer.
VEKObject *placeObject(ClassRecord *cls, char *storage) {
    if (storage == nullptr) fail("out of memory for an object of class %s", cls->name.c_str());
    clear(storage, static_cast<std::size_t>(cls->instanceSize));
    auto *object = reinterpret_cast<VEKObject *>(storage);
    object->mtab = cls->mtab;
    return object;
}

VEKObject *newUninitialized(ClassRecord *cls, VEKClass *self) {
    auto size = static_cast<std::size_t>(cls->instanceSize);
    // malloc is enough because placeObject clears the storage. In the other case vekAllocate is
    // called as a method on the class object, so that a metaclass's override or the class's own
    // allocate procedure is used.
    return placeObject(cls, cls->plainAllocation ? static_cast<char *>(std::malloc(size))
                                                 : VEKClass_vekAllocate(self, cls->instanceSize));
}
VEKObject *newUninitialized(VEKClass *self) { return newUninitialized(recordOfClass(self), self); }

VEKObject *VEKLINK clsNew(VEKClass *self) {
    ClassRecord *cls = recordOfClass(self);
    VEKObject *object = newUninitialized(cls, self);
    // The cached entry is the class's own vekDefaultInit, so no method lookup is needed; the null
    // control record makes the generic procedure start the chain from the object's class.
    reinterpret_cast<vekTD_VEKObject_vekDefaultInit>(cls->defaultInit)(object, nullptr);
    return object;
}
// Builds the object in storage the caller provides. Whatever was there is cleared without being
// destroyed first, so a live object must be destructed before its storage is passed in.
VEKObject *VEKLINK clsRenew(VEKClass *self, string storage) {
    VEKObject *object = placeObject(recordOfClass(self), storage);
    VEKObject_vekDefaultInit(object, nullptr);
    return object;
}
using AllocationProc = string(VEKLINK *)(VEKClass *, long);
using DeallocationProc = void(VEKLINK *)(VEKClass *, string);
// A procedure registered for the class takes precedence. Otherwise a size of zero or less is
// raised to 1, because calloc may return null for an empty request and placeObject takes null for
// lack of memory.
string VEKLINK clsAllocate(VEKClass *self, long size) {
    ClassRecord *cls = recordOfClass(self);
    if (cls->allocate != nullptr)
        return reinterpret_cast<AllocationProc>(cls->allocate)(self, size);
    return static_cast<string>(std::calloc(1, static_cast<std::size_t>(size > 0 ? size : 1)));
}
// allocate and deallocate are tested separately, so a class whose allocate does not take its
// memory from malloc or calloc needs a deallocate of its own; without one the storage goes to
// free.
void VEKLINK clsDeallocate(VEKClass *self, string storage) {
    ClassRecord *cls = recordOfClass(self);
    if (cls->deallocate != nullptr)
        return reinterpret_cast<DeallocationProc>(cls->deallocate)(self, storage);
    std::free(storage);
}
// Gives the procedure in this class's own table, so an override is found in place of the inherited
// one. The result is null for a missing id or an unknown name, and also when the table entry
// itself is empty.
vekMethodPtr VEKLINK clsFindSMethod(VEKClass *self, vekId id) {
    ClassRecord *cls = recordOfClass(self);
    long token = id != nullptr && *id != nullptr ? tokenByName(cls, *id) : -1;
    return token > 0 ? cls->mtab->entries[token] : nullptr;
}
// For callers that cannot go on without the method: where clsFindSMethod gives null, this ends the
// process with a message.
vekMethodPtr VEKLINK clsFindSMethodOk(VEKClass *self, vekId id) {
    vekMethodPtr method = clsFindSMethod(self, id);
    if (method == nullptr)
        fail("class %s has no method %s", recordOfClass(self)->name.c_str(),
             id != nullptr && *id != nullptr ? *id : "(no name)");
    return method;
}
string VEKLINK clsGetName(VEKClass *self) {
    return const_cast<string>(recordOfClass(self)->name.c_str());
}
long VEKLINK clsGetNumStaticMethods(VEKClass *self) {
    return recordOfClass(self)->numStaticMethods;
}
// Asks only whether the name has a token, so it can be true where clsFindSMethod still finds an
// empty table entry.
boolean VEKLINK clsSupportsMethod(VEKClass *self, vekId id) {
    return id != nullptr && *id != nullptr && tokenByName(recordOfClass(self), *id) > 0;
}

// The static class information of the two classes, as a header would
// write it.
template <typename Procedure>
vekMethodProc *proc(Procedure procedure) {
    // The common type serves for storing and comparing procedures only; before a call it must be
    // cast back to the procedure's real type.
    return reinterpret_cast<vekMethodProc *>(procedure);
}

// One method of a root class: where its token is kept, its name, and the procedure that implements
// it.
struct Row {
    vekMToken *token;
    const char *name;
    vekMethodProc *method;
};

struct RootClass {
    std::vector<char *> names;
    std::vector<vekId> ids;
    std::vector<vekStaticMethod_t> methods;
    char *className = nullptr;
    vekId classId = nullptr;
    std::vector<char *> parentNames;
    std::vector<vekId> parents;
    vekStaticClassInfo sci{};

    RootClass(const char *name, const std::vector<Row> &rows, const char *parent, long dataSize,
              vekClassDataStructure *cds, vekCClassDataStructure *ccds) {
        // The reservations are needed for correctness: ids stores addresses of elements of names,
        // and methods stores addresses of elements of ids. A vector that grew while being filled
        // would move its elements and leave those pointers dangling.
        names.reserve(rows.size());
        ids.reserve(rows.size());
        for (const Row &row : rows) {
            names.push_back(const_cast<char *>(row.name));
            ids.push_back(&names.back());
        }
        for (std::size_t i = 0; i < rows.size(); ++i)
            methods.push_back({rows[i].token, &ids[i], nullptr, rows[i].method, nullptr, nullptr});
        className = const_cast<char *>(name);
        classId = &className;
        // parents points into parentNames in the same way, so the room for the single possible
        // parent is reserved first.
        parentNames.reserve(1);
        parents.reserve(1);
        if (parent != nullptr) {
            parentNames.push_back(const_cast<char *>(parent));
            parents.push_back(&parentNames.back());
        }
        sci.layoutVersion = 4;
        sci.numStaticMethods = static_cast<long>(methods.size());
        sci.majorVersion = 1;
        sci.minorVersion = 0;
        sci.instanceDataSize = dataSize;
        sci.maxMethods = static_cast<long>(methods.size());
        sci.numParents = static_cast<long>(parents.size());
        sci.classId = classId;
        sci.implicitParentMeta = 1;
        // VEKObject has no parent, so its count is 0 and the pointer is null.
        sci.parents = parents.empty() ? nullptr : parents.data();
        sci.cds = cds;
        sci.ccds = ccds;
        sci.smt = methods.data();
        sci.numDirectInitClasses = -1;
    }
};

RootClass *objectClass() {
    auto &d = VEKObjectClassData;
    // Constructed on the first call and shared by all later ones. The V assignment rows reuse
    // objAssign and objConstAssign, whereas each copy initializer has its own procedure because
    // initStep must know which entry of the info records to follow.
    static RootClass root(
        "VEKObject",
        {{&d.vekInit, "vekInit", proc(objInit)},
         {&d.vekUninit, "vekUninit", proc(objUninit)},
         {&d.vekDefaultInit, "vekDefaultInit", proc(objDefaultInit)},
         {&d.vekDefaultCopyInit, "vekDefaultCopyInit", proc(objCopyInit)},
         {&d.vekDefaultConstCopyInit, "vekDefaultConstCopyInit", proc(objConstCopyInit)},
         {&d.vekDefaultVCopyInit, "vekDefaultVCopyInit", proc(objVCopyInit)},
         {&d.vekDefaultConstVCopyInit, "vekDefaultConstVCopyInit", proc(objConstVCopyInit)},
         {&d.vekDestruct, "vekDestruct", proc(objDestruct)},
         {&d.vekDefaultAssign, "vekDefaultAssign", proc(objAssign)},
         {&d.vekDefaultConstAssign, "vekDefaultConstAssign", proc(objConstAssign)},
         {&d.vekDefaultVAssign, "vekDefaultVAssign", proc(objAssign)},
         {&d.vekDefaultConstVAssign, "vekDefaultConstVAssign", proc(objConstAssign)},
         {&d.vekGetClass, "vekGetClass", proc(objGetClass)},
         {&d.vekGetClassName, "vekGetClassName", proc(objGetClassName)},
         {&d.vekGetSize, "vekGetSize", proc(objGetSize)},
         {&d.vekIsA, "vekIsA", proc(objIsA)},
         {&d.vekIsInstanceOf, "vekIsInstanceOf", proc(objIsInstanceOf)},
         {&d.vekRespondsTo, "vekRespondsTo", proc(objRespondsTo)},
         {&d.vekFree, "vekFree", proc(objFree)},
         {&d.vekPrintSelf, "vekPrintSelf", proc(objPrintSelf)},
         {&d.vekDumpSelf, "vekDumpSelf", proc(objDumpSelf)}},
        nullptr, 0, reinterpret_cast<vekClassDataStructure *>(&VEKObjectClassData),
        reinterpret_cast<vekCClassDataStructure *>(&VEKObjectCClassData));
    return &root;
}

RootClass *classClass() {
    auto &d = VEKClassClassData;
    // VEKClass's instance data is a single pointer, the ClassRecord that recordOfClass reads out
    // of a class object; the data size given below must match it.
    static RootClass root(
        "VEKClass",
        {{&d._get_vekDirectInitClasses, "_get_vekDirectInitClasses", proc(clsDirectInitClasses)},
         {&d._get_vekInstanceSize, "_get_vekInstanceSize", proc(clsInstanceSize)},
         {&d.vekNew, "vekNew", proc(clsNew)},
         {&d.vekRenew, "vekRenew", proc(clsRenew)},
         {&d.vekAllocate, "vekAllocate", proc(clsAllocate)},
         {&d.vekDeallocate, "vekDeallocate", proc(clsDeallocate)},
         {&d.vekFindSMethod, "vekFindSMethod", proc(clsFindSMethod)},
         {&d.vekFindSMethodOk, "vekFindSMethodOk", proc(clsFindSMethodOk)},
         {&d.vekGetName, "vekGetName", proc(clsGetName)},
         {&d.vekGetNumStaticMethods, "vekGetNumStaticMethods", proc(clsGetNumStaticMethods)},
         {&d.vekSupportsMethod, "vekSupportsMethod", proc(clsSupportsMethod)}},
        "VEKObject", static_cast<long>(sizeof(ClassRecord *)),
        reinterpret_cast<vekClassDataStructure *>(&VEKClassClassData),
        reinterpret_cast<vekCClassDataStructure *>(&VEKClassCClassData));
    return &root;
}

// The data thunks, one per class slot.
template <int Slot>
void *VEKLINK thunk(void *object) {
    // A thunk receives nothing but the object, so the slot is fixed at compile time. The offset
    // comes from the object's actual class, as the same ancestor's data may lie elsewhere in each
    // descendant. The record must have an entry for Slot; -1 there marks a class that is no
    // ancestor and gives null.
    long offset = static_cast<VEKObject *>(object)->mtab->record->dataOffsets[Slot];
    return offset >= 0 ? static_cast<char *>(object) + offset : nullptr;
}

template <int... Slots>
constexpr std::array<void *(VEKLINK *)(void *), sizeof...(Slots)>
makeThunks(std::integer_sequence<int, Slots...>) {
    // Expands to one thunk address per slot, in order, so that element k is the thunk for slot k.
    return {&thunk<Slots>...};
}

}  // namespace

// The table is a compile-time constant of maxClasses entries, so slot must lie between 0 and 4095.
vekDToken dataThunk(int slot) {
    static constexpr auto thunks = makeThunks(std::make_integer_sequence<int, maxClasses>{});
    return reinterpret_cast<vekDToken>(thunks[static_cast<std::size_t>(slot)]);
}

// A class object is itself an object, and its method table leads to the record of its metaclass.
// That record tells where VEKClass's data lies in the class object, and the pointer stored there
// is the record of the class it stands for. The offset is -1 for records that are not metaclasses,
// so cls must really be a class object.
ClassRecord *recordOfClass(VEKClass *cls) {
    auto *object = reinterpret_cast<VEKObject *>(cls);
    long offset = object->mtab->record->classRecordOffset;
    return *reinterpret_cast<ClassRecord **>(reinterpret_cast<char *>(object) + offset);
}

// Swaps a generic step for its leaf version where the class has neither direct-init classes nor
// data. The generic loop would then run zero times and copy nothing, so the result is the same. A
// procedure that is not in the list, such as a class's own override, is returned unchanged.
vekMethodProc *leafStep(vekMethodProc *generic, const ClassRecord *of) {
    if (!of->directInit.empty() || of->ownDataSize != 0) return generic;
    for (auto [from, to] : std::initializer_list<std::pair<vekMethodProc *, vekMethodProc *>>{
             {proc(objDefaultInit), proc(leafInit)},
             {proc(objCopyInit), proc(leafCopyInit)},
             {proc(objConstCopyInit), proc(leafCopyInit)},
             {proc(objVCopyInit), proc(leafCopyInit)},
             {proc(objConstVCopyInit), proc(leafCopyInit)},
             {proc(objDestruct), proc(leafDestruct)},
             {proc(objAssign), proc(leafAssign)},
             {proc(objConstAssign), proc(leafAssign)}})
        if (generic == from) return to;
    return generic;
}

// Reads the class's method table, its metaclass's table and its destructor chain, so all three
// must be complete before this is called.
void cacheObjectLife(ClassRecord *cls) {
    // A method token is a table index carried in a pointer type.
    auto entry = [](const ClassRecord *of, vekMToken token) {
        return of->mtab->entries[reinterpret_cast<std::size_t>(token)];
    };
    cls->defaultInit = entry(cls, VEKObjectClassData.vekDefaultInit);
    const ClassRecord *meta = cls->metaclass;
    // Both conditions matter: a registered allocate procedure is called from within clsAllocate,
    // while a metaclass can replace vekAllocate altogether. The entry is taken from the metaclass
    // because allocation is a method of the class object, not of its instances.
    cls->plainAllocation =
        cls->allocate == nullptr && entry(meta, VEKClassClassData.vekAllocate) == proc(clsAllocate);
    cls->plainDeallocation = cls->deallocate == nullptr &&
                             entry(meta, VEKClassClassData.vekDeallocate) == proc(clsDeallocate);
    // Both forms are accepted because leafStep may have put leafDestruct in place of objDestruct.
    // A single step with another procedure makes the whole chain non-trivial.
    cls->trivialDestruct = std::all_of(cls->destructInfo.begin(), cls->destructInfo.end(),
                                       [](const vekDestructInfo &step) {
                                           return step.defaultDestruct == proc(objDestruct) ||
                                                  step.defaultDestruct == proc(leafDestruct);
                                       });
}

// Safe to call repeatedly and from several threads: the first call builds, and the others wait
// until it is done.
void buildRootClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char *level = std::getenv("VEK_TRACE"))
            vekTraceLevel = std::strtol(level, nullptr, 10);
        // The two classes depend on each other, as VEKClass descends from VEKObject and
        // VEKObject's class object is an instance of VEKClass. Each phase is therefore finished
        // for both before the next begins. VEKObject's record comes first so that it gets slot 0
        // and VEKClass gets slot 1, the value of classClassSlot.
        RootClass *object = objectClass(), *cls = classClass();
        ClassRecord *objectRecord = buildRecord(0, &object->sci);
        ClassRecord *classRecord = buildRecord(1, &cls->sci);
        createClassObject(objectRecord, &object->sci, classRecord);
        // VEKClass is its own class, which ends the sequence of classes of classes.
        createClassObject(classRecord, &cls->sci, classRecord);
        buildChains(objectRecord);
        buildChains(classRecord);
        initializeClassObject(objectRecord, nullptr);
        initializeClassObject(classRecord, nullptr);
    });
}

}  // namespace vekrt

extern "C" {

// The root classes are built first, then the request goes through vekBuildClass with the same
// static information, which also receives the versions the caller asks for.
VEKClass *VEKLINK VEKObjectNewClass(integer4 majorVersion, integer4 minorVersion) {
    vekrt::buildRootClasses();
    return vekBuildClass(0, &vekrt::objectClass()->sci, majorVersion, minorVersion);
}

VEKClass *VEKLINK VEKClassNewClass(integer4 majorVersion, integer4 minorVersion) {
    vekrt::buildRootClasses();
    return vekBuildClass(1, &vekrt::classClass()->sci, majorVersion, minorVersion);
}

// The object comes back cleared and with its method table set, but no initializer has run; that is
// left to the caller.
VEKObject *VEKLINK vekNewUninitialized(VEKClass *cls) { return vekrt::newUninitialized(cls); }

void *VEKLINK vekDataResolve(VEKObject *obj, vekDToken dataToken) {
    vekrt::ClassRecord *cls = vekrt::recordOf(obj);
    // The token alone does not tell its slot, so the ancestors, the class itself first, are
    // searched for the one that owns it. A token that belongs to none of them gives null.
    for (vekrt::ClassRecord *ancestor : cls->ancestors) {
        if (ancestor->dataToken != dataToken) continue;
        long offset = cls->dataOffsets[ancestor->slot];
        return offset >= 0 ? reinterpret_cast<char *>(obj) + offset : nullptr;
    }
    return nullptr;
}

void VEKLINK vekTraceMethod(const char *className, const char *methodName) {
    // Null names are replaced because %s requires a valid string. The trace level is not tested
    // here, so a call always prints.
    std::fprintf(stderr, "vek trace: %s::%s\n", className != nullptr ? className : "",
                 methodName != nullptr ? methodName : "");
}

}  // extern "C"
