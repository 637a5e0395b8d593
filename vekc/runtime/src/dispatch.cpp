// Calls by name: identifiers from strings, vekDispatch through a method's
// apply stub, and the calls the run time makes itself where the header
// leaves the stubs to it: the default stub, and calls built from a
// method's stub records (its argument block and float map).
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/src/records.h"

namespace vekrt {

namespace {

using Word = long;
using WordMethod = Word(VEKLINK *)(VEKObject *, Word, Word, Word, Word);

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

using ApplyStub = void(VEKLINK *)(VEKObject *, void *, vekMethodProc *, va_list);

// The stub records count an argument block of a 32-bit target: 4 bytes
// for the target and for each word, 8 for a double; a float map entry is
// the offset of a float (plus 1) or double argument, plus 2 on the last.
constexpr long wordSize = 4, doubleSize = 8, floatMapSize = 13;

// How a target passes the arguments of a call the run time builds. The
// call is made through a procedure type with more parameters than any
// method that fits takes; a method ignores the ones after its own.
#if defined(__x86_64__) && !defined(_WIN64)
// Words in integer registers (five after the target), floats and doubles
// in vector registers (eight), the rest in 8-byte stack slots in order.
constexpr int integerRegisters = 5, vectorRegisters = 8, stackSlots = 16;
constexpr bool floatsKnown = true;
#elif defined(__i386__)
// Every argument on the stack in order: a word or a float in one 4-byte
// slot, a double in two.
constexpr int stackSlots = 32;
constexpr bool floatsKnown = true;
#else
// Words only, passed as a sequence of word parameters.
constexpr int stackSlots = 16;
constexpr bool floatsKnown = false;
#endif

bool fitsTarget(CallSignature &signature, std::string &why) {
    bool hasFloats = signature.arguments.find_first_not_of('w') != std::string::npos ||
                     signature.result == CallSignature::Result::single ||
                     signature.result == CallSignature::Result::dbl;
    if (hasFloats && !floatsKnown) {
        why = "it takes or returns floating-point values, which the run time does not pass on "
              "this target";
        return false;
    }
    int slots = 0;
#if defined(__x86_64__) && !defined(_WIN64)
    int words = 0, vectors = 0;
    for (char kind : signature.arguments) {
        int &used = kind == 'w' ? words : vectors;
        if (used < (kind == 'w' ? integerRegisters : vectorRegisters))
            ++used;
        else
            ++slots;
    }
#elif defined(__i386__)
    for (char kind : signature.arguments) slots += kind == 'd' ? 2 : 1;
#else
    slots = static_cast<int>(signature.arguments.size());
#endif
    if (slots > stackSlots) {
        why = "it takes more arguments than the run time passes";
        return false;
    }
    signature.stackSlots = slots;
    return true;
}

template <typename Result>
Result callMethod(const CallSignature &signature, vekMethodProc *method, VEKObject *self,
                  va_list arguments) {
#define VEKRT_FOUR(T) T, T, T, T
#define VEKRT_SIXTEEN(T) VEKRT_FOUR(T), VEKRT_FOUR(T), VEKRT_FOUR(T), VEKRT_FOUR(T)
#define VEKRT_ARGS4(a, i) a[i], a[i + 1], a[i + 2], a[i + 3]
#define VEKRT_ARGS16(a, i)                                                                         \
    VEKRT_ARGS4(a, i), VEKRT_ARGS4(a, i + 4), VEKRT_ARGS4(a, i + 8), VEKRT_ARGS4(a, i + 12)
#if defined(__x86_64__) && !defined(_WIN64)
    long words[integerRegisters] = {};
    double vectors[vectorRegisters] = {};
    std::uint64_t slots[stackSlots] = {};
    int word = 0, vector = 0, slot = 0;
    for (char kind : signature.arguments) {
        if (kind == 'w') {
            long value = va_arg(arguments, long);
            if (word < integerRegisters)
                words[word++] = value;
            else
                std::memcpy(&slots[slot++], &value, sizeof value);
            continue;
        }
        // A float travels in the low four bytes of its register or slot.
        double value = va_arg(arguments, double);
        std::uint64_t bits = 0;
        if (kind == 'f') {
            auto single = static_cast<float>(value);
            std::memcpy(&bits, &single, sizeof single);
        } else {
            std::memcpy(&bits, &value, sizeof value);
        }
        if (vector < vectorRegisters)
            std::memcpy(&vectors[vector++], &bits, sizeof bits);
        else
            slots[slot++] = bits;
    }
    if (signature.stackSlots == 0) {  // all in registers: no stack to fill
        using InRegisters = Result(VEKLINK *)(VEKObject *, long, long, long, long, long,
                                              VEKRT_FOUR(double), VEKRT_FOUR(double));
        return reinterpret_cast<InRegisters>(method)(self, words[0], words[1], words[2], words[3],
                                                     words[4], VEKRT_ARGS4(vectors, 0),
                                                     VEKRT_ARGS4(vectors, 4));
    }
    using Procedure =
        Result(VEKLINK *)(VEKObject *, long, long, long, long, long, VEKRT_FOUR(double),
                          VEKRT_FOUR(double), VEKRT_SIXTEEN(std::uint64_t));
    return reinterpret_cast<Procedure>(method)(self, words[0], words[1], words[2], words[3],
                                               words[4], VEKRT_ARGS4(vectors, 0),
                                               VEKRT_ARGS4(vectors, 4), VEKRT_ARGS16(slots, 0));
#elif defined(__i386__)
    std::uint32_t slots[stackSlots] = {};
    int slot = 0;
    for (char kind : signature.arguments) {
        if (kind == 'w') {
            long value = va_arg(arguments, long);
            std::memcpy(&slots[slot++], &value, sizeof value);
        } else if (kind == 'f') {
            auto value = static_cast<float>(va_arg(arguments, double));
            std::memcpy(&slots[slot++], &value, sizeof value);
        } else {
            double value = va_arg(arguments, double);
            std::memcpy(&slots[slot], &value, sizeof value);
            slot += 2;
        }
    }
    using Procedure =
        Result(VEKLINK *)(VEKObject *, VEKRT_SIXTEEN(std::uint32_t), VEKRT_SIXTEEN(std::uint32_t));
    return reinterpret_cast<Procedure>(method)(self, VEKRT_ARGS16(slots, 0),
                                               VEKRT_ARGS16(slots, 16));
#else
    long slots[stackSlots] = {};
    int slot = 0;
    for (std::size_t i = 0; i < signature.arguments.size(); ++i)
        slots[slot++] = va_arg(arguments, long);
    using Procedure = Result(VEKLINK *)(VEKObject *, VEKRT_SIXTEEN(long));
    return reinterpret_cast<Procedure>(method)(self, VEKRT_ARGS16(slots, 0));
#endif
#undef VEKRT_FOUR
#undef VEKRT_SIXTEEN
#undef VEKRT_ARGS4
#undef VEKRT_ARGS16
}

// A call that the stub records describe; the result is stored with the
// size the records give (a word as a long).
void callWithSignature(const CallSignature &signature, vekMethodProc *method, void *result,
                       va_list arguments) {
    auto *self = va_arg(arguments, VEKObject *);
    using Result = CallSignature::Result;
    switch (signature.result) {
    case Result::single: {
        float value = callMethod<float>(signature, method, self, arguments);
        if (result != nullptr) std::memcpy(result, &value, sizeof value);
        return;
    }
    case Result::dbl: {
        double value = callMethod<double>(signature, method, self, arguments);
        if (result != nullptr) std::memcpy(result, &value, sizeof value);
        return;
    }
    default:
        break;
    }
    long value = callMethod<long>(signature, method, self, arguments);
    if (result == nullptr) return;
    if (signature.result == Result::byte) {
        auto low = static_cast<std::uint8_t>(value);
        std::memcpy(result, &low, sizeof low);
    } else if (signature.result == Result::halfword) {
        auto low = static_cast<std::uint16_t>(value);
        std::memcpy(result, &low, sizeof low);
    } else {
        std::memcpy(result, &value, sizeof value);
    }
}

// Why the thread's last refused call was refused; a call that is made
// leaves it alone, so dispatching touches no thread-local storage.
thread_local std::string lastFailure;

boolean refuse(std::string why) {
    lastFailure = std::move(why);
    return 0;
}

}  // namespace

vekMethodProc *defaultApplyStub() { return reinterpret_cast<vekMethodProc *>(wordStub); }

void describeCall(MethodRecord &method, const vekMethodInfo &info) {
    const long code = info.callType & ~1L;  // odd: the float map has entries
    CallSignature &signature = method.signature;
    using Result = CallSignature::Result;
    switch (code) {
    case 0:
        signature.result = Result::word;
        break;
    case 2:
        signature.result = Result::single;
        break;
    case 4:
        signature.result = Result::dbl;
        break;
    case 10:
        signature.result = Result::byte;
        break;
    case 12:
        signature.result = Result::halfword;
        break;
    case 8:
    case 14:
        method.noDispatch = "it returns a structure, whose size its stub records do not give; "
                            "the header's own stubs (vekc -m notc) dispatch it";
        return;
    default:
        method.noDispatch = "its stub records give an unknown call type";
        return;
    }
    // The arguments after the target, from the float map's offsets.
    std::unordered_map<long, char> floats;
    long entries = 0;
    if (info.floatMap != nullptr) {
        for (; entries < floatMapSize; ++entries) {
            long entry = (*info.floatMap)[entries];
            if (entry == 0) break;
            floats[entry & ~3L] = (entry & 1) != 0 ? 'f' : 'd';
            if ((entry & 2) != 0) {
                ++entries;
                break;
            }
        }
    }
    long afterLastFloat = 0;
    for (long offset = wordSize; offset < info.argumentBlockSize;) {
        auto found = floats.find(offset);
        char kind = found == floats.end() ? 'w' : found->second;
        signature.arguments += kind;
        offset += kind == 'd' ? doubleSize : wordSize;
        if (kind != 'w') afterLastFloat = offset;
    }
    // A full map may leave later floating-point arguments unplaced.
    if (entries == floatMapSize && afterLastFloat < info.argumentBlockSize) {
        method.noDispatch = "it takes more floating-point arguments than its stub records place";
        return;
    }
    if (!fitsTarget(signature, method.noDispatch)) return;
    method.hasSignature = true;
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
    using vekrt::refuse;
    if (obj == nullptr) return refuse("no object to call");
    if (methodId == nullptr || *methodId == nullptr) return refuse("no method name");
    vekrt::ClassRecord *cls = vekrt::recordOf(obj);
    long token = vekrt::tokenByName(cls, *methodId);
    if (token <= 0) return refuse("class " + cls->name + " has no method " + *methodId);
    const vekrt::MethodRecord &record = vekrt::methodOfToken(token);
    vekMethodProc *method = obj->mtab->entries[token];
    if (method == nullptr)
        return refuse("class " + cls->name + " has no procedure for " + *methodId);
    if (record.applyStub == nullptr && !record.hasSignature)
        return refuse(std::string(*methodId) + " is not called by name: " +
                      (record.noDispatch.empty() ? "its class gives no apply stub for it"
                                                 : record.noDispatch));
    va_list copy;
    va_copy(copy, arguments);
    if (record.applyStub != nullptr)
        reinterpret_cast<vekrt::ApplyStub>(record.applyStub)(obj, returnValue, method, copy);
    else
        vekrt::callWithSignature(record.signature, method, returnValue, copy);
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

const char *VEKLINK vekDispatchFailure(void) {
    return vekrt::lastFailure.empty() ? nullptr : vekrt::lastFailure.c_str();
}

// The run time's apply stub for a method that takes nothing but its
// Environment and returns nothing ("apply = vekVoidStub").
void VEKLINK vekVoidStub(VEKObject *self, void *, vekMethodProc *method, va_list arguments) {
    self = va_arg(arguments, VEKObject *);
    Environment *ev = va_arg(arguments, Environment *);
    reinterpret_cast<void(VEKLINK *)(VEKObject *, Environment *)>(method)(self, ev);
}

}  // extern "C"
