// The syntax tree's storage: the arena its nodes are made in, and the
// lists of its nodes. Most lists are empty (a node has the lists of every
// kind of declaration, and uses one or two), so a list is one pointer wide:
// its size, capacity and arena live in its block, before the elements.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vekc::front::syntax {

// Memory for the syntax tree's nodes, handed out from large blocks in the
// order they are asked for. A block goes back to the heap when the last
// piece in it is freed and the arena has moved on: the tree is freed about
// in the order it is made, so blocks empty one after the other, and a node
// may outlive the arena that made it. A small piece freed while its block
// is the current one is handed out again (a list's outgrown block, most
// often), so a growing list costs no more than on the heap.
class NodeArena {
public:
    // Enough for every node: none holds anything aligned more than this.
    static constexpr std::size_t alignment = 8;

    NodeArena() = default;
    NodeArena(const NodeArena &) = delete;
    NodeArena &operator=(const NodeArena &) = delete;
    ~NodeArena() { leave(); }

    void *allocate(std::size_t size) {
        size = rounded(size);
        if (size > largest) return ::operator new(size);
        if (size <= largestReused) {
            if (FreePiece *piece = reusable_[size / alignment]) {
                reusable_[size / alignment] = piece->next;
                ++current_->live;
                return piece;
            }
        }
        if (left_ < prefixSize + size) enterNewBlock();
        char *place = free_ + prefixSize;
        *reinterpret_cast<BlockHeader **>(free_) = current_;
        free_ += prefixSize + size;
        left_ -= prefixSize + size;
        ++current_->live;
        return place;
    }

    // Gives back what allocate(size) handed out, in whichever arena.
    static void release(void *place, std::size_t size) {
        size = rounded(size);
        if (size > largest) return ::operator delete(place);
        BlockHeader *block =
            *reinterpret_cast<BlockHeader **>(static_cast<char *>(place) - prefixSize);
        --block->live;
        if (NodeArena *owner = block->owner) {
            if (size <= largestReused) {
                FreePiece *&first = owner->reusable_[size / alignment];
                first = ::new (place) FreePiece{first};
            }
        } else if (block->live == 0) {
            freeBlock(block);
        }
    }

    // The arena the parser is making nodes in on this thread, if any.
    static NodeArena *filling() { return filling_; }

    // Nodes and lists made while it stands go into `arena`.
    class Filling {
    public:
        explicit Filling(NodeArena &arena) : outer_(std::exchange(filling_, &arena)) {}
        Filling(const Filling &) = delete;
        Filling &operator=(const Filling &) = delete;
        ~Filling() { filling_ = outer_; }

    private:
        NodeArena *outer_;
    };

private:
    static constexpr std::size_t blockSize = 64 * 1024;
    struct BlockHeader {
        std::size_t live;  // pieces not yet released
        NodeArena *owner;  // while the arena hands out from it
    };
    struct FreePiece {
        FreePiece *next;
    };
    static constexpr std::size_t headerSize =
        (sizeof(BlockHeader) + alignment - 1) & ~(alignment - 1);
    // Before each piece, its block's header.
    static constexpr std::size_t prefixSize = alignment;
    static_assert(sizeof(BlockHeader *) <= prefixSize);
    // A larger piece is on the heap, so a block's rest is not lost to it.
    static constexpr std::size_t largest = blockSize / 4;
    static constexpr std::size_t largestReused = 512;
    static inline thread_local NodeArena *filling_ = nullptr;

    static std::size_t rounded(std::size_t size) {
        return (size + alignment - 1) & ~(alignment - 1);
    }
    static void freeBlock(BlockHeader *block) { ::operator delete(block); }

    void leave() {
        if (!current_) return;
        current_->owner = nullptr;
        if (current_->live == 0) freeBlock(current_);
        current_ = nullptr;
        // The pieces to hand out again are all in the block left.
        std::fill(std::begin(reusable_), std::end(reusable_), nullptr);
    }
    void enterNewBlock() {
        leave();
        void *memory = ::operator new(blockSize);
        current_ = ::new (memory) BlockHeader{0, this};
        free_ = static_cast<char *>(memory) + headerSize;
        left_ = blockSize - headerSize;
    }

    // Freed pieces of the current block, by size in units of `alignment`.
    FreePiece *reusable_[largestReused / alignment + 1] = {};
    BlockHeader *current_ = nullptr;
    char *free_ = nullptr;  // in the current block
    std::size_t left_ = 0;
};

// Frees a node made in an arena.
template <typename T>
struct DestroyNode {
    void operator()(T *node) const {
        std::destroy_at(node);
        NodeArena::release(node, sizeof(T));
    }
};

// A node held by pointer: made in the arena being filled.
template <typename T>
using NodePtr = std::unique_ptr<T, DestroyNode<T>>;

template <typename T>
NodePtr<T> makeNode() {
    static_assert(alignof(T) <= NodeArena::alignment);
    NodeArena *arena = NodeArena::filling();
    if (!arena) throw std::logic_error("syntax node made outside a NodeArena::Filling");
    return NodePtr<T>(::new (arena->allocate(sizeof(T))) T());
}

template <typename T>
class List {
public:
    List() = default;
    List(List &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    List &operator=(List &&other) noexcept {
        if (this != &other) {
            release();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    List(const List &other) requires std::copy_constructible<T> {
        for (const T &item : other) push_back(item);
    }
    List(std::initializer_list<T> items) requires std::copy_constructible<T> {
        for (const T &item : items) push_back(item);
    }
    List &operator=(const List &other) requires std::copy_constructible<T> {
        if (this != &other) {
            List copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ~List() { release(); }

    std::size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }

    T *data() { return block_ ? block_->items() : nullptr; }
    const T *data() const { return block_ ? block_->items() : nullptr; }
    T *begin() { return block_ ? block_->items() : nullptr; }
    T *end() { return begin() + size(); }
    const T *begin() const { return block_ ? block_->items() : nullptr; }
    const T *end() const { return begin() + size(); }

    T &operator[](std::size_t index) { return begin()[index]; }
    const T &operator[](std::size_t index) const { return begin()[index]; }
    T &at(std::size_t index) { return checked(index), (*this)[index]; }
    const T &at(std::size_t index) const { return checked(index), (*this)[index]; }
    T &front() { return (*this)[0]; }
    const T &front() const { return (*this)[0]; }
    T &back() { return (*this)[size() - 1]; }
    const T &back() const { return (*this)[size() - 1]; }

    void push_back(const T &item) { emplace_back(item); }
    void push_back(T &&item) { emplace_back(std::move(item)); }
    template <typename... Arguments>
    T &emplace_back(Arguments &&...arguments) {
        if (size() == capacity()) grow();
        T *item = new (block_->items() + block_->size) T(std::forward<Arguments>(arguments)...);
        ++block_->size;
        return *item;
    }
    void pop_back() {
        std::destroy_at(&back());
        --block_->size;
    }
    void clear() { release(); }

private:
    struct Block {
        std::size_t size;
        std::size_t capacity;
        bool inArena;
        T *items() { return reinterpret_cast<T *>(this + 1); }
    };
    static_assert(alignof(T) <= alignof(Block));

    std::size_t capacity() const { return block_ ? block_->capacity : 0; }

    void checked(std::size_t index) const {
        if (index >= size()) throw std::out_of_range("syntax::List::at");
    }

    static std::size_t bytesFor(std::size_t capacity) {
        return sizeof(Block) + capacity * sizeof(T);
    }

    // In the arena being filled: a list made outside the parser is on the
    // heap.
    static Block *allocate(std::size_t capacity) {
        NodeArena *arena = NodeArena::filling();
        void *memory =
            arena ? arena->allocate(bytesFor(capacity)) : ::operator new(bytesFor(capacity));
        return new (memory) Block{0, capacity, arena != nullptr};
    }

    void grow() {
        Block *larger = allocate(capacity() == 0 ? 1 : capacity() * 2);
        for (T &item : *this) {
            new (larger->items() + larger->size) T(std::move(item));
            ++larger->size;
        }
        release();
        block_ = larger;
    }

    void release() {
        if (!block_) return;
        std::destroy(begin(), end());
        if (block_->inArena)
            NodeArena::release(block_, bytesFor(block_->capacity));
        else
            ::operator delete(block_);
        block_ = nullptr;
    }

    Block *block_ = nullptr;
};

}  // namespace vekc::front::syntax
