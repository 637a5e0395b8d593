// Calls by name: identifiers from strings, vekDispatch through a method's
// apply stub, and the apply stubs the run time makes itself.
#include <cstdarg>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/src/records.h"

namespace vekrt {

namespace {

using Word = long;
using WordMethod = Word(VEKLINK *)(VEKObject *, Word, Word, Word, Word);
using DoubleMethod = double(VEKLINK *)(VEKObject *, Word, Word, Word, Word);

// The default stub: the target, then up to four word-sized arguments (the
// Environment among them); the result, a word, is stored as a long. The
// procedure ignores the words it does not take.
void VEKLINK wordStub(VEKObject *self, void *result, vekMethodProc *method, va_list arguments) {
    self = va_arg(arguments, VEKObject *);
    Word a = va_arg(arguments, Word), b = va_arg(arguments, Word), c = va_arg(arguments, Word),
         d = va_arg(arguments, Word);
    Word value = reinterpret_cast<WordMethod>(method)(self, a, b, c, d);
    if (result != nullptr) *static_cast<long *>(result) = value;
}

void VEKLINK doubleStub(VEKObject *self, void *result, vekMethodProc *method, va_list arguments) {
    self = va_arg(arguments, VEKObject *);
    Word a = va_arg(arguments, Word), b = va_arg(arguments, Word), c = va_arg(arguments, Word),
         d = va_arg(arguments, Word);
    double value = reinterpret_cast<DoubleMethod>(method)(self, a, b, c, d);
    if (result != nullptr) *static_cast<double *>(result) = value;
}

using ApplyStub = void(VEKLINK *)(VEKObject *, void *, vekMethodProc *, va_list);

}  // namespace

vekMethodProc *defaultApplyStub() { return reinterpret_cast<vekMethodProc *>(wordStub); }

// From the stub records: word arguments only (no float map), at most four
// after the target, and a word or double result.
vekMethodProc *applyStubFor(const vekMethodInfo &info) {
    if (info.floatMap != nullptr || info.argumentBlockSize > 20) return nullptr;
    if (info.callType == 0) return reinterpret_cast<vekMethodProc *>(wordStub);
    if (info.callType == 4) return reinterpret_cast<vekMethodProc *>(doubleStub);
    return nullptr;
}

}  // namespace vekrt

extern "C" {

vekId VEKLINK vekIdFromString(const char *name) {
    static std::mutex lock;
    static auto *ids = new std::unordered_map<std::string, char *>;
    std::lock_guard<std::mutex> guard(lock);
    auto [place, added] = ids->emplace(name != nullptr ? name : "", nullptr);
    if (added) place->second = const_cast<char *>(place->first.c_str());
    return &place->second;
}

boolean VEKLINK vekDispatchV(VEKObject *obj, void **returnValue, vekId methodId,
                             va_list arguments) {
    if (obj == nullptr || methodId == nullptr || *methodId == nullptr) return 0;
    long token = vekrt::tokenByName(vekrt::recordOf(obj), *methodId);
    if (token <= 0) return 0;
    vekMethodProc *stub = vekrt::methodOfToken(token).applyStub;
    vekMethodProc *method = obj->mtab->entries[token];
    if (stub == nullptr || method == nullptr) return 0;
    va_list copy;
    va_copy(copy, arguments);
    reinterpret_cast<vekrt::ApplyStub>(stub)(obj, returnValue, method, copy);
    va_end(copy);
    return 1;
}

boolean VEKLINK vekDispatch(VEKObject *obj, void **returnValue, vekId methodId, ...) {
    va_list arguments;
    va_start(arguments, methodId);
    boolean found = vekDispatchV(obj, returnValue, methodId, arguments);
    va_end(arguments);
    return found;
}

// The run time's apply stub for a method that takes nothing but its
// Environment and returns nothing ("apply = vekVoidStub").
void VEKLINK vekVoidStub(VEKObject *self, void *, vekMethodProc *method, va_list arguments) {
    self = va_arg(arguments, VEKObject *);
    Environment *ev = va_arg(arguments, Environment *);
    reinterpret_cast<void(VEKLINK *)(VEKObject *, Environment *)>(method)(self, ev);
}

}  // extern "C"
