// The compilation's lasting storage: an arena that hands out memory from
// large blocks and frees them all at once, and the table of interned texts
// kept in it.
#pragma once

// The services library's own header.
#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/text_storage.h is private to libvekc"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vekc::internal {

// Memory taken a large block at a time and released only with the arena:
// nothing in it is destroyed or freed piece by piece, so it holds only
// what needs no destructor.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // Inline while the current block has room: the records are made one
    // small piece at a time.
    void *allocate(std::size_t size, std::size_t alignment) {
        std::size_t skip =
            (alignment - (reinterpret_cast<std::uintptr_t>(free_) & (alignment - 1))) &
            (alignment - 1);
        if (left_ < skip || left_ - skip < size) return allocateInNewBlock(size);
        char *place = free_ + skip;
        free_ = place + size;
        left_ -= skip + size;
        return place;
    }

    // A value that needs no destructor, made in the arena.
    template <typename T, typename... Args>
    T *make(Args &&...args) {
        static_assert(std::is_trivially_destructible_v<T>, "the arena destroys nothing");
        return ::new (allocate(sizeof(T), alignof(T))) T{std::forward<Args>(args)...};
    }

    // A NUL-terminated copy of the text; of the parts one after the other.
    char *copy(std::string_view text) { return copyJoined({text}); }
    char *copyJoined(std::initializer_list<std::string_view> parts);

private:
    void *allocateInNewBlock(std::size_t size);

    static constexpr std::size_t blockSize = 64 * 1024;
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
    char *free_ = nullptr;  // in the last block
    std::size_t left_ = 0;
};

// The interned texts: an open-addressed table of the copies in the arena,
// probed linearly from the top bits of a hash of the bytes. A slot keeps
// the length and the hash's top bits beside the text, so a probe reads the
// bytes only of a likely match, finding a text allocates nothing, and a
// growing table places its texts again without hashing them again.
class InternTable {
public:
    // The interned copy of the text, or null when there is none yet.
    const char *find(std::string_view text) const;
    // The interned copy, made in `storage` when the text is new.
    const char *intern(std::string_view text, Arena &storage);

private:
    struct Slot {
        const char *text = nullptr;
        std::uint64_t key = 0;  // length << hashBits | the hash's top bits
    };
    static constexpr int hashBits = 24;
    static std::uint64_t keyOf(std::string_view text, std::uint64_t hash);
    // Where a text of this hash starts its probe.
    std::size_t homeOf(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> 1 >> (63 - sizeBits_));
    }
    // The slot that holds the text, or the empty one where it would go.
    const Slot &slotFor(std::string_view text, std::uint64_t hash, std::uint64_t key) const;
    void grow();

    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;  // the slot count less one; the count is a power of two
    int sizeBits_ = 0;      // log2 of the slot count
    std::size_t count_ = 0;
};

// A fast hash of the bytes, eight at a time. Inline: most texts hashed
// are a few bytes long, and a call would cost as much as the hash.
inline std::uint64_t hashBytes(std::string_view text) {
    const char *bytes = text.data();
    std::size_t left = text.size();
    std::uint64_t hash = 0x9e3779b97f4a7c15u ^ (left * 0xff51afd7ed558ccdu);
    auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9u;
        hash ^= hash >> 31;
    };
    auto load = [](const char *at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    for (; left > 8; bytes += 8, left -= 8) mix(load(bytes, std::uint64_t{}));
    // The last one to eight bytes in at most two loads of a fixed size
    // (overlapping where the rest is shorter than both): the length is in
    // the hash already.
    if (left >= 4)
        mix(load(bytes, std::uint32_t{}) | load(bytes + left - 4, std::uint32_t{}) << 32);
    else if (left > 0)
        mix(load(bytes, std::uint8_t{}) | load(bytes + left / 2, std::uint8_t{}) << 8 |
            load(bytes + left - 1, std::uint8_t{}) << 16);
    hash ^= hash >> 29;
    hash *= 0x94d049bb133111ebu;
    return hash ^ (hash >> 32);
}

// Whether the text of a slot whose key matches is the text: compared in
// place, as the texts are mostly a few bytes long.
inline bool sameBytes(const char *stored, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (stored[i] != text[i]) return false;
    return true;
}

}  // namespace vekc::internal
