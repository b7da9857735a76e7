// SlotList: a doubly linked list of records kept in blocks of contiguous slots. Indices are stable for a
// record's life, freed slots are reused (most recently freed first), list order is append order, and
// growing never moves a record (blocks are added, not reallocated).
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace fw {

// The "null" node of every mesh list and record reference.
inline constexpr std::int32_t kNull = -1;

template <class T> class SlotList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records live in raw blocks and are copied bytewise");

  public:
    using Id = std::int32_t;

    SlotList() = default;
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;

    // Appends a value-initialised record at the tail and returns its node; the caller fills it in place.
    Id append() {
        Id id;
        if (free_ != kNull) {
            id = free_;
            free_ = node(id).next;
        } else {
            if (static_cast<std::size_t>(slots_) == blocks_.size() * kBlockSize) addBlock();
            id = slots_++;
        }
        Node& n = node(id);
        n.item = T{};
        n.prev = tail_;
        n.next = kNull;
        if (tail_ != kNull)
            node(tail_).next = id;
        else
            head_ = id;
        tail_ = id;
        ++count_;
        return id;
    }
    Id append(const T& item) {
        const Id id = append();
        node(id).item = item;
        return id;
    }

    // Unlinks a node and frees its slot.
    void erase(Id id) {
        assert(alive(id));
        Node& n = node(id);
        if (n.prev != kNull)
            node(n.prev).next = n.next;
        else
            head_ = n.next;
        if (n.next != kNull)
            node(n.next).prev = n.prev;
        else
            tail_ = n.prev;
        n.prev = kFreeMark;
        n.next = free_;
        free_ = id;
        --count_;
    }

    void clear() {
        blocks_.clear();
        slots_ = 0;
        head_ = tail_ = free_ = kNull;
        count_ = 0;
    }

    T& operator[](Id id) { return node(id).item; }
    const T& operator[](Id id) const { return node(id).item; }

    Id head() const { return head_; }
    Id tail() const { return tail_; }
    Id next(Id id) const { return node(id).next; }
    Id prev(Id id) const { return node(id).prev; }
    std::int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Number of slots, live and free: every live id is below it.
    std::int32_t capacity() const { return slots_; }
    bool alive(Id id) const { return id >= 0 && id < slots_ && node(id).prev != kFreeMark; }

    // Calls f(id) for every node in list order. f may erase the node it is given.
    template <class F> void forEach(F&& f) const {
        for (Id id = head_; id != kNull;) {
            const Id nextId = node(id).next;
            f(id);
            id = nextId;
        }
    }

  private:
    static constexpr Id kFreeMark = -2;
    static constexpr int kBlockBits = 14;
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;
    struct Node {
        T item;
        Id prev, next;
    };
    struct BlockDelete {
        void operator()(Node* p) const { ::operator delete[](p, std::align_val_t(64)); }
    };

    Node& node(Id id) {
        return blocks_[static_cast<std::size_t>(id) >> kBlockBits]
            .get()[static_cast<std::size_t>(id) & (kBlockSize - 1)];
    }
    const Node& node(Id id) const {
        return blocks_[static_cast<std::size_t>(id) >> kBlockBits]
            .get()[static_cast<std::size_t>(id) & (kBlockSize - 1)];
    }
    void addBlock() {
        // Cache-line aligned, so that records of 64 bytes (with their links) each fill one line.
        Node* p = static_cast<Node*>(::operator new[](kBlockSize * sizeof(Node), std::align_val_t(64)));
        blocks_.emplace_back(p);
    }

    std::vector<std::unique_ptr<Node, BlockDelete>> blocks_;
    Id slots_ = 0;
    Id head_ = kNull, tail_ = kNull, free_ = kNull;
    std::int32_t count_ = 0;
};

} // namespace fw
