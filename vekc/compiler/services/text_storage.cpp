// The arena and the interned texts.
#include "compiler/services/text_storage.h"

#include <cstring>

namespace vekc::internal {

void *Arena::allocateInNewBlock(std::size_t size) {
    // A request of more than a quarter block gets a block of its own, so
    // the current block's rest is not lost to it.
    std::size_t units = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    if (size > blockSize / 4) return blocks_.emplace_back(new std::max_align_t[units]).get();
    // Rounded up: blockSize need not be a multiple of the unit (24 bytes
    // on i386), and the whole of blockSize is handed out. A new block is
    // aligned for anything.
    blocks_.emplace_back(new std::max_align_t[(blockSize + sizeof(std::max_align_t) - 1) /
                                              sizeof(std::max_align_t)]);
    char *place = reinterpret_cast<char *>(blocks_.back().get());
    free_ = place + size;
    left_ = blockSize - size;
    return place;
}

char *Arena::copyJoined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 1;
    for (std::string_view part : parts) size += part.size();
    char *copy = static_cast<char *>(allocate(size, 1));
    char *end = copy;
    for (std::string_view part : parts) {
        if (!part.empty()) std::memcpy(end, part.data(), part.size());
        end += part.size();
    }
    *end = '\0';
    return copy;
}

std::uint64_t InternTable::keyOf(std::string_view text, std::uint64_t hash) {
    return static_cast<std::uint64_t>(text.size()) << hashBits | hash >> (64 - hashBits);
}

const InternTable::Slot &InternTable::slotFor(std::string_view text, std::uint64_t hash,
                                              std::uint64_t key) const {
    for (std::size_t index = homeOf(hash);; index = (index + 1) & mask_) {
        const Slot &slot = slots_[index];
        if (slot.text == nullptr) return slot;
        if (slot.key == key && sameBytes(slot.text, text)) return slot;
    }
}

const char *InternTable::find(std::string_view text) const {
    if (count_ == 0) return nullptr;
    std::uint64_t hash = hashBytes(text);
    return slotFor(text, hash, keyOf(text, hash)).text;
}

const char *InternTable::intern(std::string_view text, Arena &storage) {
    // Kept under three quarters full, so probes stay short.
    if ((count_ + 1) * 4 > (mask_ + 1) * 3) grow();
    std::uint64_t hash = hashBytes(text);
    std::uint64_t key = keyOf(text, hash);
    Slot &slot = const_cast<Slot &>(slotFor(text, hash, key));
    if (slot.text == nullptr) {
        slot.text = storage.copy(text);
        slot.key = key;
        ++count_;
    }
    return slot.text;
}

void InternTable::grow() {
    std::size_t size = slots_ ? (mask_ + 1) * 2 : 1024;
    std::unique_ptr<Slot[]> old = std::exchange(slots_, std::make_unique<Slot[]>(size));
    std::size_t oldSize = old ? mask_ + 1 : 0;
    mask_ = size - 1;
    sizeBits_ = 0;
    while ((std::size_t{1} << sizeBits_) < size) ++sizeBits_;
    for (std::size_t i = 0; i < oldSize; ++i) {
        const Slot &moved = old[i];
        if (moved.text == nullptr) continue;
        // The key holds the top bits the home is made of, as long as the
        // table has no more than 2^hashBits slots.
        std::uint64_t hash = sizeBits_ <= hashBits
                                 ? moved.key << (64 - hashBits)
                                 : hashBytes(std::string_view(moved.text, moved.key >> hashBits));
        std::size_t index = homeOf(hash);
        while (slots_[index].text != nullptr) index = (index + 1) & mask_;
        slots_[index] = moved;
    }
}

}  // namespace vekc::internal
