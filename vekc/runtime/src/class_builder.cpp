// vekBuildClass: a class from its static class information. The tables of
// the implementation header are read once, at the class's first creation;
// what they describe (tokens, method table, instance data layout, the
// chains of initializers, destructor and assignment operators) is kept in
// the class's record for the life of the process.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <set>

#include "runtime/src/records.h"

namespace vekrt {

namespace {

struct Registry {
    std::recursive_mutex lock;
    std::unordered_map<std::string, ClassRecord *> byName;
    std::vector<MethodRecord> methods = std::vector<MethodRecord>(1);  // token 0 names no method
    int classCount = 0;
};

Registry &registry() {
    static Registry *instance = new Registry;
    return *instance;
}

const char *idText(const vekId *id) {
    return id != nullptr && *id != nullptr && **id != nullptr ? **id : nullptr;
}
const char *idText(vekId id) { return id != nullptr && *id != nullptr ? *id : nullptr; }

long alignUp(long value, long alignment) { return (value + alignment - 1) / alignment * alignment; }

ClassRecord *findClass(const char *name) {
    auto found = registry().byName.find(name);
    return found == registry().byName.end() ? nullptr : found->second;
}

void checkVersion(const ClassRecord *cls, long major, long minor) {
    if (cls->majorVersion != major)
        fail("class %s is version %ld.%ld, but its caller was compiled against version %ld.%ld: "
             "the major versions differ",
             cls->name.c_str(), cls->majorVersion, cls->minorVersion, major, minor);
    if (cls->minorVersion < minor)
        fail(
            "class %s is version %ld.%ld, older than version %ld.%ld that its caller was compiled against",
            cls->name.c_str(), cls->majorVersion, cls->minorVersion, major, minor);
}

vekMethodProc *entryOf(const ClassRecord *cls, long token) {
    return token > 0 && token < cls->mtab->numEntries ? cls->mtab->entries[token] : nullptr;
}

long tokenOf(vekMToken token) { return static_cast<long>(reinterpret_cast<intptr_t>(token)); }

// Entry 0 of every method table: a call through a method token that its
// class data never received, because the class that introduces the
// method was not built, ends with a message rather than a jump to null.
void VEKLINK callThroughUnsetToken() {
    fail("a method was called through a token that was never set: the class that introduces it "
         "has not been built");
}

// A method the class introduces: a token of its own, its entry, its name.
void introduce(ClassRecord *cls, std::vector<vekMethodProc *> &entries, vekMToken *classData,
               vekId *methodId, vekMethodProc *method, vekMethodProc *redispatchStub,
               vekMethodProc *applyStub) {
    const char *name = idText(methodId);
    if (name == nullptr) fail("class %s registers a method without a name", cls->name.c_str());
    MethodRecord record;
    record.name = name;
    record.introducer = cls;
    // Where the run time makes the stubs (the redispatch stub is -1), the
    // apply stub member names the method's stub records, if any; there
    // the run time's default stub serves.
    if (redispatchStub == reinterpret_cast<vekMethodProc *>(static_cast<intptr_t>(-1))) {
        auto *stubs = reinterpret_cast<vekApRdInfo *>(applyStub);
        if (stubs == nullptr) {
            record.applyStub = defaultApplyStub();
        } else if (stubs->apStub != nullptr) {
            record.applyStub = stubs->apStub;
        } else if (stubs->stubInfo != nullptr) {
            describeCall(record, *stubs->stubInfo);
        }
    } else {
        record.applyStub = applyStub;
    }
    long token = static_cast<long>(registry().methods.size());
    registry().methods.push_back(record);
    if (classData != nullptr)
        *classData = reinterpret_cast<vekMToken>(static_cast<intptr_t>(token));
    entries.resize(static_cast<std::size_t>(token) + 1, nullptr);
    entries[static_cast<std::size_t>(token)] = method;
    cls->tokensByName[name] = token;
    cls->ownTokens.push_back(token);
}

// Instance data: the first parent's layout as it is (so its methods find
// their data where they do in its own objects), then every other ancestor
// whose data the class inherits, roots first, then the class's own.
void layOutData(ClassRecord *cls, long inheritVars, long ownSize) {
    cls->dataOffsets.assign(static_cast<std::size_t>(cls->slot) + 1, -1);
    for (ClassRecord *ancestor : cls->ancestors)
        cls->dataOffsets[ancestor->slot] = -2;  // no data (yet)
    long end = static_cast<long>(sizeof(vekMethodTab *));
    auto inherits = [&](std::size_t i) { return i >= 32 || (inheritVars >> i & 1) != 0; };
    if (!cls->parents.empty() && inherits(0)) {
        ClassRecord *first = cls->parents[0];
        for (ClassRecord *ancestor : first->ancestors)
            cls->dataOffsets[ancestor->slot] = first->dataOffsets[ancestor->slot];
        end = first->instanceSize;
    }
    for (std::size_t i = 0; i < cls->parents.size(); ++i) {
        if (!inherits(i)) continue;
        ClassRecord *parent = cls->parents[i];
        for (auto ancestor = parent->ancestors.rbegin(); ancestor != parent->ancestors.rend();
             ++ancestor) {
            if (parent->dataOffsets[(*ancestor)->slot] < 0 ||
                cls->dataOffsets[(*ancestor)->slot] != -2)
                continue;
            end = alignUp(end, dataBoundary);
            cls->dataOffsets[(*ancestor)->slot] = end;
            end += (*ancestor)->ownDataSize;
        }
    }
    end = alignUp(end, dataBoundary);
    cls->dataOffsets[cls->slot] = end;
    cls->ownDataSize = ownSize;
    end += ownSize;
    cls->instanceSize = alignUp(end, dataBoundary);
}

// The method table: every parent's entries, of which an override in an
// earlier parent wins; then the class's own methods and overrides.
void inheritEntries(ClassRecord *cls, std::vector<vekMethodProc *> &entries) {
    std::size_t size = registry().methods.size();
    entries.assign(size, nullptr);
    for (std::size_t token = 1; token < size; ++token) {
        ClassRecord *introducer = registry().methods[token].introducer;
        vekMethodProc *original = nullptr, *chosen = nullptr;
        bool inherited = false;
        for (ClassRecord *parent : cls->parents) {
            vekMethodProc *entry = entryOf(parent, static_cast<long>(token));
            if (entry == nullptr && !(introducer != nullptr && parent->isA(introducer))) continue;
            if (!inherited) original = entryOf(introducer, static_cast<long>(token));
            inherited = true;
            if (chosen == nullptr || (chosen == original && entry != original)) chosen = entry;
        }
        entries[token] = chosen;
    }
    for (ClassRecord *parent : cls->parents)
        for (const auto &[name, token] : parent->tokensByName)
            cls->tokensByName.emplace(name, token);
}

void overrideEntry(ClassRecord *cls, std::vector<vekMethodProc *> &entries, vekId *methodId,
                   vekMethodProc *method) {
    const char *name = idText(methodId);
    long token = name != nullptr ? tokenByName(cls, name) : -1;
    if (token < 0)
        fail("class %s overrides %s, which none of its ancestors has", cls->name.c_str(),
             name ? name : "(no name)");
    entries[static_cast<std::size_t>(token)] = method;
    cls->ownTokens.push_back(token);
}

ClassRecord *metaclassFor(ClassRecord *cls, const vekStaticClassInfo *sci) {
    if (const char *name = idText(sci->explicitMetaId)) {
        ClassRecord *meta = findClass(name);
        if (meta == nullptr)
            fail("class %s: its metaclass %s has not been built", cls->name.c_str(), name);
        return meta;
    }
    // The compiler's implicit metaclass: for the class Mod::Thing (C name
    // Mod_Thing), Mod::M_Mod_Thing, made by M_Mod_ThingNewClass. When it has
    // not been built, its creation routine is looked for among the
    // program's exported names (the second section of the class's
    // implementation header defines it), and called with the class's
    // version, which the metaclass shares.
    std::string scope, cName = cls->name;
    if (auto colon = cName.rfind("::"); colon != std::string::npos)
        scope = cName.substr(0, colon + 2);
    for (std::size_t colon; (colon = cName.find("::")) != std::string::npos;)
        cName.replace(colon, 2, "_");
    std::string implicitName = scope + "M_" + cName;
    ClassRecord *implicit = findClass(implicitName.c_str());
    if (implicit == nullptr) {
        using CreationRoutine = VEKClass *(VEKLINK *)(integer4, integer4);
        std::string routine = "M_" + cName + "NewClass";
        if (void *found = dlsym(RTLD_DEFAULT, routine.c_str())) {
            reinterpret_cast<CreationRoutine>(found)(static_cast<integer4>(sci->majorVersion),
                                                     static_cast<integer4>(sci->minorVersion));
            implicit = findClass(implicitName.c_str());
        }
    }
    if (implicit != nullptr) return implicit;
    // Otherwise the most derived of the parents' metaclasses.
    ClassRecord *chosen = nullptr;
    for (ClassRecord *parent : cls->parents)
        if (chosen == nullptr || (parent->metaclass != nullptr && parent->metaclass->isA(chosen)))
            chosen = parent->metaclass;
    return chosen;
}

}  // namespace

long tokenByName(const ClassRecord *cls, const char *name) {
    std::string_view text = name;
    const ClassRecord *owner = cls;
    if (auto colon = text.rfind("::"); colon != std::string_view::npos) {
        std::string className(text.substr(0, colon));
        text = text.substr(colon + 2);
        owner = nullptr;
        for (const ClassRecord *ancestor : cls->ancestors)
            if (ancestor->name == className) owner = ancestor;
        if (owner == nullptr) return -1;
    }
    auto found = owner->tokensByName.find(std::string(text));
    return found == owner->tokensByName.end() ? -1 : found->second;
}

const MethodRecord &methodOfToken(long token) {
    return registry().methods[static_cast<std::size_t>(token)];
}

// Phase one: everything but the class object and the chains.
ClassRecord *buildRecord(long inheritVars, vekStaticClassInfo *sci) {
    Registry &reg = registry();
    const char *name = idText(sci->classId);
    if (name == nullptr) fail("a class without a name was given to vekBuildClass");
    if (sci->layoutVersion != 4)
        fail(
            "class %s: its class information has layout version %ld; this run time reads version 4",
            name, sci->layoutVersion);
    if (reg.classCount >= maxClasses)
        fail("class %s: more than %d classes in one process", name, maxClasses);

    auto *cls = new ClassRecord;
    cls->name = name;
    cls->majorVersion = sci->majorVersion;
    cls->minorVersion = sci->minorVersion;
    cls->slot = reg.classCount++;
    cls->classData = sci->cds;
    cls->auxiliaryClassData = sci->ccds;
    for (long i = 0; i < sci->numParents && sci->parents != nullptr; ++i) {
        const char *parentName = idText(sci->parents[i]);
        ClassRecord *parent = parentName != nullptr ? findClass(parentName) : nullptr;
        if (parent == nullptr)
            fail("class %s: its parent %s has not been built", name,
                 parentName != nullptr ? parentName : "(no name)");
        cls->parents.push_back(parent);
    }
    cls->ancestors.push_back(cls);
    for (ClassRecord *parent : cls->parents)
        for (ClassRecord *ancestor : parent->ancestors)
            if (std::find(cls->ancestors.begin(), cls->ancestors.end(), ancestor) ==
                cls->ancestors.end())
                cls->ancestors.push_back(ancestor);
    layOutData(cls, inheritVars, sci->instanceDataSize);
    if (cls->dataOffsets.size() > classClassSlot && cls->dataOffsets[classClassSlot] >= 0)
        cls->classRecordOffset = cls->dataOffsets[classClassSlot];

    std::vector<vekMethodProc *> entries;
    inheritEntries(cls, entries);
    for (long i = 0; i < sci->numStaticMethods; ++i) {
        const vekStaticMethod_t &row = sci->smt[i];
        introduce(cls, entries, row.classData, row.methodId, row.method, row.redispatchStub,
                  row.applyStub);
    }
    cls->numStaticMethods = sci->numStaticMethods;
    for (long i = 0; i < sci->numMethods; ++i) {
        const vekMethods_t &row = sci->mt[i];
        if (row.type == 7)
            cls->allocate = row.method;
        else if (row.type == 8)
            cls->deallocate = row.method;
        else
            introduce(cls, entries, row.classData, row.methodId, row.method, row.redispatchStub,
                      row.applyStub);
    }
    for (long i = 0; i < sci->numStaticOverrides; ++i)
        overrideEntry(cls, entries, sci->omt[i].methodId, sci->omt[i].method);
    // An override with "select" takes the named parent's implementation.
    for (long i = 0; i < sci->numInheritedSelections; ++i) {
        const vekInheritedMethod_t &row = sci->imt[i];
        long token = tokenOf(*row.mToken);
        if (row.parentNum < 1 || row.parentNum > static_cast<long>(cls->parents.size())) continue;
        if (token > 0 && token < static_cast<long>(entries.size())) {
            entries[static_cast<std::size_t>(token)] =
                entryOf(cls->parents[static_cast<std::size_t>(row.parentNum - 1)], token);
            cls->ownTokens.push_back(token);
        }
    }
    // The default initializers, the destructor and the assignment operators
    // walk the chain of the object's class: a class that does not override
    // one gets VEKObject's, which walks any class's chain, and not an
    // ancestor's override, which would walk the ancestor's.
    if (ClassRecord *root = findClass("VEKObject")) {
        for (const char *chained :
             {"vekDefaultInit", "vekDefaultCopyInit", "vekDefaultConstCopyInit",
              "vekDefaultVCopyInit", "vekDefaultConstVCopyInit", "vekDestruct", "vekDefaultAssign",
              "vekDefaultConstAssign", "vekDefaultVAssign", "vekDefaultConstVAssign"}) {
            long token = tokenByName(cls, chained);
            if (token > 0 && std::find(cls->ownTokens.begin(), cls->ownTokens.end(), token) ==
                                 cls->ownTokens.end())
                entries[static_cast<std::size_t>(token)] = root->mtab->entries[token];
        }
    }
    // A migrated method's token is the one of the class it moved to.
    for (long i = 0; i < sci->numMigratedMethods; ++i) *sci->mmt[i].find = *sci->mmt[i].in;
    for (long i = 0; i < sci->numProcMethods; ++i) *sci->pmt[i].classData = sci->pmt[i].pEntry;
    for (long i = 0; i < sci->numNonInternalData; ++i)
        *sci->nit[i].classData = reinterpret_cast<vekDToken>(
            static_cast<intptr_t>(sci->nit[i].basisForDataOffset - sci->nitReferenceBase));

    std::size_t size = entries.size();
    auto *mtab = static_cast<vekMethodTab *>(
        std::calloc(1, offsetof(vekMethodTab, entries) +
                           sizeof(vekMethodProc *) * std::max<std::size_t>(size, 1)));
    if (mtab == nullptr) fail("out of memory while building class %s", name);
    mtab->record = cls;
    mtab->instanceSize = cls->instanceSize;
    mtab->numEntries = static_cast<long>(size);
    for (std::size_t i = 0; i < size; ++i) mtab->entries[i] = entries[i];
    mtab->entries[0] = reinterpret_cast<vekMethodProc *>(callThroughUnsetToken);
    cls->mtab = mtab;

    cls->dataToken = dataThunk(cls->slot);
    if (sci->ccds != nullptr) sci->ccds->instanceDataToken = cls->dataToken;
    for (long i = 0; i < sci->numInitializers; ++i) {
        const char *initializer = idText(sci->initializers[i]);
        long token = initializer != nullptr ? tokenByName(cls, initializer) : -1;
        if (token < 0)
            fail("class %s registers the initializer %s, which it does not have", name,
                 initializer ? initializer : "(no name)");
        cls->initializerTokens.push_back(token);
    }
    if (sci->numDirectInitClasses < 0) {
        cls->directInit = cls->parents;
    } else {
        for (long i = 0; i < sci->numDirectInitClasses; ++i) {
            const char *initName =
                sci->directInitClasses != nullptr ? idText(sci->directInitClasses[i]) : nullptr;
            ClassRecord *ancestor = initName != nullptr ? findClass(initName) : nullptr;
            if (ancestor == nullptr || !cls->isA(ancestor) || ancestor == cls)
                fail("class %s: its direct-init class %s is none of its ancestors", name,
                     initName ? initName : "(no name)");
            cls->directInit.push_back(ancestor);
        }
    }
    reg.byName.emplace(cls->name, cls);
    return cls;
}

// Phase two: the class object, an instance of the metaclass whose
// VEKClass data points at the record.
void createClassObject(ClassRecord *cls, vekStaticClassInfo *sci, ClassRecord *classClass) {
    ClassRecord *meta = cls->metaclass = metaclassFor(cls, sci);
    if (meta == nullptr) meta = cls->metaclass = classClass;
    auto *object =
        static_cast<VEKObject *>(std::calloc(1, static_cast<std::size_t>(meta->instanceSize)));
    if (object == nullptr) fail("out of memory while building class %s", cls->name.c_str());
    object->mtab = meta->mtab;
    long offset = meta->dataOffsets[classClass->slot];
    *reinterpret_cast<ClassRecord **>(reinterpret_cast<char *>(object) + offset) = cls;
    cls->classObject = reinterpret_cast<VEKClass *>(object);
    cls->mtab->classObject = cls->classObject;
    if (cls->classData != nullptr) cls->classData->classObject = cls->classObject;
}

// Phase three: the chains. Each direct-init class is called from the first
// place the walk meets it, so an ancestor of a diamond runs once; the
// destructor walks the same tree with each class's ancestors in reverse.
void buildChains(ClassRecord *cls) {
    std::set<ClassRecord *> visited;
    std::vector<std::pair<ClassRecord *, std::vector<octet>>>
        order;  // the init walk: a class and its calls
    // A class's step of a chain is its own procedure; one that it inherits
    // would take the step for the class it comes from, so a class that
    // neither introduces nor overrides the method gets VEKObject's, which
    // walks on for any class.
    ClassRecord *root = findClass("VEKObject");
    auto procedure = [root](ClassRecord *of, const char *method) {
        long token = tokenByName(of, method);
        if (token <= 0) return static_cast<vekMethodProc *>(nullptr);
        bool own =
            std::find(of->ownTokens.begin(), of->ownTokens.end(), token) != of->ownTokens.end();
        return leafStep(own ? of->mtab->entries[token] : root->mtab->entries[token], of);
    };
    auto offsetOf = [&](ClassRecord *of) {
        long offset = cls->dataOffsets[of->slot];
        return offset >= 0 ? offset : 0L;
    };
    // The walk in preorder: each class's info record, then its mask bytes.
    std::function<void(ClassRecord *)> walk = [&](ClassRecord *at) {
        visited.insert(at);
        std::size_t place = order.size();
        order.emplace_back(at, std::vector<octet>(at->directInit.size(), 0));
        for (std::size_t i = 0; i < at->directInit.size(); ++i) {
            ClassRecord *next = at->directInit[i];
            if (visited.count(next) != 0) continue;
            order[place].second[i] = 1;
            walk(next);
        }
    };
    walk(cls);
    for (auto &[at, calls] : order) {
        cls->initInfo.push_back(
            {at->classObject, procedure(at, "vekDefaultInit"), procedure(at, "vekDefaultCopyInit"),
             procedure(at, "vekDefaultConstCopyInit"), procedure(at, "vekDefaultVCopyInit"),
             procedure(at, "vekDefaultConstVCopyInit"), offsetOf(at)});
        cls->assignInfo.push_back({at->classObject, procedure(at, "vekDefaultAssign"),
                                   procedure(at, "vekDefaultConstAssign"),
                                   procedure(at, "vekDefaultVAssign"),
                                   procedure(at, "vekDefaultConstVAssign"), offsetOf(at)});
        cls->initMask.insert(cls->initMask.end(), calls.begin(), calls.end());
    }
    cls->assignMask = cls->initMask;
    std::map<ClassRecord *, const std::vector<octet> *> callsOf;
    for (auto &[at, calls] : order) callsOf[at] = &calls;
    std::function<void(ClassRecord *)> destructWalk = [&](ClassRecord *at) {
        cls->destructInfo.push_back({at->classObject, procedure(at, "vekDestruct"), offsetOf(at)});
        const std::vector<octet> &calls = *callsOf[at];
        std::size_t n = calls.size();
        for (std::size_t k = 0; k < n; ++k) cls->destructMask.push_back(calls[n - 1 - k]);
        for (std::size_t k = 0; k < n; ++k)
            if (calls[n - 1 - k]) destructWalk(at->directInit[n - 1 - k]);
    };
    destructWalk(cls);
    // A mask never empty, so its address is always one.
    for (auto *mask : {&cls->initMask, &cls->destructMask, &cls->assignMask}) mask->push_back(0);

    std::size_t parents = cls->parents.size();
    cls->parentMtabs = new vekParentMtabStruct[parents + 1]();
    cls->initializers = new vekMethodProc *[cls->initializerTokens.size() + 1]();
    for (std::size_t i = 0; i < cls->initializerTokens.size(); ++i)
        cls->initializers[i] = cls->mtab->entries[cls->initializerTokens[i]];
    for (std::size_t i = 0; i <= parents; ++i) {
        ClassRecord *of = i == 0 ? cls : cls->parents[i - 1];
        vekParentMtabStruct &node = cls->parentMtabs[i];
        node.mtab = of->mtab;
        node.next =
            i < parents ? reinterpret_cast<vekMethodTabs>(&cls->parentMtabs[i + 1]) : nullptr;
        node.classObject = of->classObject;
        node.instanceSize = of->instanceSize;
        node.initializers = of->initializers;
        if (i == 0) {
            node.initCtrl = {cls->initMask.data(), cls->initInfo.data(),
                             static_cast<long>(sizeof(vekInitInfo)), cls->initInfo.data()};
            node.destructCtrl = {cls->destructMask.data(), cls->destructInfo.data(),
                                 static_cast<long>(sizeof(vekDestructInfo)),
                                 cls->destructInfo.data()};
            node.assignCtrl = {cls->assignMask.data(), cls->assignInfo.data(),
                               static_cast<long>(sizeof(vekAssignInfo)), cls->assignInfo.data()};
        } else {
            node.initCtrl = of->parentMtabs[0].initCtrl;
            node.destructCtrl = of->parentMtabs[0].destructCtrl;
            node.assignCtrl = of->parentMtabs[0].assignCtrl;
        }
    }
    if (cls->auxiliaryClassData != nullptr)
        cls->auxiliaryClassData->parentMtab = reinterpret_cast<vekMethodTabs>(cls->parentMtabs);
    for (ClassRecord *direct : cls->directInit)
        cls->directInitObjects.push_back(direct->classObject);
    auto count = static_cast<unsigned long>(cls->directInitObjects.size());
    cls->directInitSequence = {count, count, cls->directInitObjects.data()};
    cacheObjectLife(cls);
}

// Phase four: the metaclass's initializers run on the class object, then
// the class's own initialization routine.
void initializeClassObject(ClassRecord *cls, vekStaticClassInfo *sci) {
    VEKObject_vekDefaultInit(reinterpret_cast<VEKObject *>(cls->classObject), nullptr);
    if (sci != nullptr && sci->cif != nullptr) sci->cif(cls->classObject);
}

VEKClass *buildClass(long inheritVars, vekStaticClassInfo *sci, long major, long minor) {
    buildRootClasses();
    std::lock_guard<std::recursive_mutex> guard(registry().lock);
    const char *name = idText(sci->classId);
    if (name == nullptr) fail("a class without a name was given to vekBuildClass");
    if (ClassRecord *built = findClass(name)) {
        checkVersion(built, major, minor);
        return built->classObject;
    }
    if (sci->majorVersion != major || sci->minorVersion < minor) {
        ClassRecord probe;
        probe.name = name;
        probe.majorVersion = sci->majorVersion;
        probe.minorVersion = sci->minorVersion;
        checkVersion(&probe, major, minor);
    }
    ClassRecord *cls = buildRecord(inheritVars, sci);
    createClassObject(cls, sci, findClass("VEKClass"));
    buildChains(cls);
    initializeClassObject(cls, sci);
    return cls->classObject;
}

ClassRecord *findClassRecord(const char *name) { return findClass(name); }
std::recursive_mutex &registryLock() { return registry().lock; }

void fail(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::fputs("vek run time: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(EXIT_FAILURE);
}

}  // namespace vekrt

extern "C" {

VEKClass *VEKLINK vekBuildClass(long inheritVars, vekStaticClassInfo *sci, long majorVersion,
                                long minorVersion) {
    return vekrt::buildClass(inheritVars, sci, majorVersion, minorVersion);
}

vekMethodProc *VEKLINK vekParentNumResolve(vekMethodTabs parentMtabs, int parentNum,
                                           vekMToken methodToken) {
    auto *node = reinterpret_cast<vekParentMtabStruct *>(parentMtabs);
    for (int i = 0; i < parentNum && node != nullptr; ++i)
        node = reinterpret_cast<vekParentMtabStruct *>(node->next);
    if (node == nullptr) vekrt::fail("no parent number %d to resolve a method in", parentNum);
    long token = vekrt::tokenOf(methodToken);
    return token > 0 && token < node->mtab->numEntries ? node->mtab->entries[token] : nullptr;
}

}  // extern "C"
