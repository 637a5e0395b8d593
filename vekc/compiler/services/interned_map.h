// A table keyed by interned names. Equal names share one string (builder.h),
// so a name's pointer is its key: a probe compares pointers, never bytes.
// Open-addressed and probed linearly; a lookup by text asks findInterned
// first, so a text no record holds is absent without a probe and is not
// interned. Records are keyed the same way, by their address (Key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/services/builder.h"

namespace vekc {

template <typename Value, typename Key = const char *>
class InternedMap {
public:
    // The value of an interned name, or null. Adding a name may move the
    // values: a pointer lasts until the next insert.
    Value *find(Key name) {
        if (count_ == 0 || name == nullptr) return nullptr;
        Slot &slot = slots_[indexOf(name)];
        return slot.key != nullptr ? &slot.value : nullptr;
    }
    const Value *find(Key name) const { return const_cast<InternedMap *>(this)->find(name); }
    Value *findText(std::string_view text) {
        return count_ == 0 ? nullptr : find(findInterned(text));
    }
    const Value *findText(std::string_view text) const {
        return count_ == 0 ? nullptr : find(findInterned(text));
    }

    // The value of the interned name, made by default when it is new;
    // second: whether it was.
    std::pair<Value *, bool> insert(Key name) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        Slot &slot = slots_[indexOf(name)];
        bool made = slot.key == nullptr;
        if (made) {
            slot.key = name;
            ++count_;
        }
        return {&slot.value, made};
    }

    // Room for that many names without growing.
    void reserve(std::size_t names) {
        while (names * 4 > slots_.size() * 3) grow();
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        Key key = nullptr;
        Value value{};
    };

    // The slot that holds the name, or the empty one where it would go.
    std::size_t indexOf(Key name) const {
        std::uint64_t spread = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name)) *
                               0x9e3779b97f4a7c15u;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t index = static_cast<std::size_t>(spread >> 32) & mask;;
             index = (index + 1) & mask)
            if (slots_[index].key == name || slots_[index].key == nullptr) return index;
    }

    void grow() {
        std::vector<Slot> old =
            std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 16 : slots_.size() * 2));
        for (Slot &moved : old)
            if (moved.key != nullptr) slots_[indexOf(moved.key)] = std::move(moved);
    }

    std::vector<Slot> slots_;  // a power of two of them
    std::size_t count_ = 0;
};

}  // namespace vekc
