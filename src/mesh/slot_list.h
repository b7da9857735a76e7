// SlotList: a doubly linked list of records kept in one contiguous array. Indices are stable for a record's
// life, freed slots are reused (most recently freed first), and list order is append order.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace fw {

// The "null" node of every mesh list and record reference.
inline constexpr std::int32_t kNull = -1;

template <class T> class SlotList {
  public:
    using Id = std::int32_t;

    // Appends at the tail and returns the new node.
    Id append(const T& item) {
        Id id;
        if (free_ != kNull) {
            id = free_;
            free_ = nodes_[id].next;
            nodes_[id].item = item;
        } else {
            id = static_cast<Id>(nodes_.size());
            nodes_.push_back({item, kNull, kNull});
        }
        Node& n = nodes_[id];
        n.prev = tail_;
        n.next = kNull;
        if (tail_ != kNull)
            nodes_[tail_].next = id;
        else
            head_ = id;
        tail_ = id;
        ++count_;
        return id;
    }

    // Unlinks a node and frees its slot.
    void erase(Id id) {
        assert(alive(id));
        Node& n = nodes_[id];
        if (n.prev != kNull)
            nodes_[n.prev].next = n.next;
        else
            head_ = n.next;
        if (n.next != kNull)
            nodes_[n.next].prev = n.prev;
        else
            tail_ = n.prev;
        n.prev = kFreeMark;
        n.next = free_;
        free_ = id;
        --count_;
    }

    void clear() {
        nodes_.clear();
        head_ = tail_ = free_ = kNull;
        count_ = 0;
    }
    void reserve(std::size_t n) { nodes_.reserve(n); }

    T& operator[](Id id) { return nodes_[id].item; }
    const T& operator[](Id id) const { return nodes_[id].item; }

    Id head() const { return head_; }
    Id tail() const { return tail_; }
    Id next(Id id) const { return nodes_[id].next; }
    Id prev(Id id) const { return nodes_[id].prev; }
    std::int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Number of slots, live and free: every live id is below it.
    std::int32_t capacity() const { return static_cast<std::int32_t>(nodes_.size()); }
    bool alive(Id id) const {
        return id >= 0 && id < static_cast<Id>(nodes_.size()) && nodes_[id].prev != kFreeMark;
    }

    // Calls f(id) for every node in list order. f may erase the node it is given.
    template <class F> void forEach(F&& f) const {
        for (Id id = head_; id != kNull;) {
            Id nextId = nodes_[id].next;
            f(id);
            id = nextId;
        }
    }

  private:
    static constexpr Id kFreeMark = -2;
    struct Node {
        T item;
        Id prev, next;
    };
    std::vector<Node> nodes_;
    Id head_ = kNull, tail_ = kNull, free_ = kNull;
    std::int32_t count_ = 0;
};

} // namespace fw
