// The lists of the syntax tree's nodes. Most of them are empty (a node has
// the lists of every kind of declaration, and uses one or two), so a list
// is one pointer wide: its size and capacity live in its block, before the
// elements.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace vekc::front::syntax {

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
    void clear() { release(); }

private:
    struct Block {
        std::size_t size;
        std::size_t capacity;
        T *items() { return reinterpret_cast<T *>(this + 1); }
    };
    static_assert(alignof(T) <= alignof(Block));

    std::size_t capacity() const { return block_ ? block_->capacity : 0; }

    void checked(std::size_t index) const {
        if (index >= size()) throw std::out_of_range("syntax::List::at");
    }

    static Block *allocate(std::size_t capacity) {
        void *memory = ::operator new(sizeof(Block) + capacity * sizeof(T));
        return new (memory) Block{0, capacity};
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
        ::operator delete(block_);
        block_ = nullptr;
    }

    Block *block_ = nullptr;
};

}  // namespace vekc::front::syntax
