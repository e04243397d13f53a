// The array an envelope holds its keys in: room for two in place (as most
// channels have), on the heap beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qxhost {

// A vector of trivially copyable `T` with `Local` elements in place, so
// that a short array costs no heap block and sits beside its owner in
// memory. Insertion and removal move the elements after the place, as a
// vector does; pointers into it hold until the next change of its size
// or a move of the array itself.
template <typename T, std::size_t Local>
class SmallArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    SmallArray() = default;
    SmallArray(const SmallArray& other) { Assign(other); }
    SmallArray(SmallArray&& other) noexcept { Take(other); }
    SmallArray& operator=(const SmallArray& other) {
        if (this != &other) {
            clear();
            Assign(other);
        }
        return *this;
    }
    SmallArray& operator=(SmallArray&& other) noexcept {
        if (this != &other) {
            heap_.reset();
            capacity_ = Local;
            Take(other);
        }
        return *this;
    }

    T* data() { return heap_ ? heap_.get() : local_; }
    const T* data() const { return heap_ ? heap_.get() : local_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    T& back() { return data()[size_ - 1]; }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[size_ - 1]; }

    // Empties the array; its heap block, if any, is let go.
    void clear() {
        heap_.reset();
        capacity_ = Local;
        size_ = 0;
    }
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        std::unique_ptr<T[]> grown(new T[count]);
        if (size_ > 0) std::memcpy(static_cast<void*>(grown.get()), data(), size_ * sizeof(T));
        heap_ = std::move(grown);
        capacity_ = count;
    }
    void push_back(const T& value) {
        if (size_ == capacity_) reserve(Grown());
        data()[size_++] = value;
    }
    T* insert(T* at, const T& value) {
        const std::size_t index = static_cast<std::size_t>(at - data());
        if (size_ == capacity_) reserve(Grown());
        T* base = data();
        std::memmove(static_cast<void*>(base + index + 1), base + index, (size_ - index) * sizeof(T));
        base[index] = value;
        ++size_;
        return base + index;
    }
    void erase(T* at) {
        T* base = data();
        const std::size_t index = static_cast<std::size_t>(at - base);
        std::memmove(static_cast<void*>(base + index), base + index + 1, (size_ - index - 1) * sizeof(T));
        --size_;
    }

private:
    std::size_t Grown() const { return capacity_ < 4 ? 4 : capacity_ + capacity_ / 2; }
    void Assign(const SmallArray& other) {
        reserve(other.size_);
        if (other.size_ > 0) std::memcpy(static_cast<void*>(data()), other.data(), other.size_ * sizeof(T));
        size_ = other.size_;
    }
    void Take(SmallArray& other) {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            capacity_ = other.capacity_;
        } else if (other.size_ > 0) {
            std::memcpy(static_cast<void*>(local_), other.local_, other.size_ * sizeof(T));
        }
        size_ = other.size_;
        other.size_ = 0;
        other.capacity_ = Local;
    }

    std::unique_ptr<T[]> heap_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = Local;
    T local_[Local];
};

}  // namespace qxhost
