// The samples that a device object keeps waiting for reads, oldest first: a ring that grows by
// doubling and keeps what it has grown to, so that a queue that fills and empties as reports come
// and reads take them allocates nothing once it has room for its backlog. std::deque, the obvious
// choice, frees and allocates a block for every few samples that pass through it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tarnix::hub {

template <typename T>
class SampleRing {
public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

    // The i-th oldest, i < size().
    T& operator[](size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const T& operator[](size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    T& front() { return (*this)[0]; }

    void push_back(const T& value) {
        if (count_ == slots_.size()) grow();
        (*this)[count_] = value;
        ++count_;
    }

    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        --count_;
    }

    // Empty, and the memory of a long backlog given back.
    void release() {
        std::vector<T>().swap(slots_);
        head_ = count_ = 0;
    }

private:
    static constexpr size_t kFirstCapacity = 16;

    // A power of two, so that an index wraps with a mask; the oldest moves to the front.
    void grow() {
        std::vector<T> larger(slots_.empty() ? kFirstCapacity : slots_.size() * 2);
        for (size_t i = 0; i < count_; ++i) larger[i] = (*this)[i];
        slots_ = std::move(larger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace tarnix::hub
