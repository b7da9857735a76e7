// SlotList: a doubly linked list of records kept in contiguous slots. Indices are stable for a record's
// life, freed slots are reused (most recently freed first), list order is append order, and growing never
// moves a record.
//
// Storage: one reservation of address space large enough for every record the machine's memory could
// hold, which the system backs with pages only as the slots are first written; a slot is then one index
// away, with no block table in between. Where no such reservation can be made (an address-space limit,
// strict overcommit), the slots live in blocks that are added, never reallocated.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#include "common/memory_limit.h"

namespace fw {

// The "null" node of every mesh list and record reference.
inline constexpr std::int32_t kNull = -1;

template <class T> class SlotList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records live in raw blocks and are copied bytewise");

  public:
    using Id = std::int32_t;

    SlotList() = default;
    // At most maxReserved slots in the reservation (0: blocks only); the rest in blocks.
    explicit SlotList(std::size_t maxReserved) : maxReserved_(maxReserved) {}
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;
    ~SlotList() {
        if (flat_) munmap(flat_, flatCapacity_ * sizeof(Node));
    }

    // Appends a value-initialised record at the tail and returns its node; the caller fills it in place.
    Id append() {
        Id id;
        if (free_ != kNull) {
            id = free_;
            free_ = node(id).next;
        } else {
            if (static_cast<std::size_t>(slots_) == flatCapacity_ + blocks_.size() * kBlockSize) grow();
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
        // The pages written so far go back to the system; they read as zero when touched again.
        if (flat_ && slots_ > 0)
            madvise(flat_, std::min<std::size_t>(static_cast<std::size_t>(slots_), flatCapacity_) * sizeof(Node),
                    MADV_DONTNEED);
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
        const auto i = static_cast<std::size_t>(id);
        if (i < flatCapacity_) [[likely]]
            return flat_[i];
        return blockNode(i - flatCapacity_);
    }
    const Node& node(Id id) const {
        const auto i = static_cast<std::size_t>(id);
        if (i < flatCapacity_) [[likely]]
            return flat_[i];
        return blockNode(i - flatCapacity_);
    }
    Node& blockNode(std::size_t i) const { return blocks_[i >> kBlockBits].get()[i & (kBlockSize - 1)]; }

    void grow() {
        if (!triedFlat_) {
            triedFlat_ = true;
            reserveFlat();
            if (flatCapacity_ > 0) return;
        }
        addBlock();
    }
    // Reserves room for as many records as the memory this process may use could hold (at most every
    // Id), without committing memory to it.
    void reserveFlat() {
        const std::size_t memory = ProcessMemoryLimit();
        const std::size_t capacity =
            std::min({memory / sizeof(Node), std::size_t(1) << 31, maxReserved_});
        if (capacity == 0) return;
        void* p = mmap(nullptr, capacity * sizeof(Node), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return;
        flat_ = static_cast<Node*>(p);
        flatCapacity_ = capacity;
    }
    void addBlock() {
        // Cache-line aligned, so that records of 64 bytes (with their links) each fill one line.
        Node* p = static_cast<Node*>(::operator new[](kBlockSize * sizeof(Node), std::align_val_t(64)));
        blocks_.emplace_back(p);
    }

    Node* flat_ = nullptr;          // the reservation (page aligned), or null
    std::size_t flatCapacity_ = 0;  // slots in it; the blocks hold the slots from here on
    bool triedFlat_ = false;
    std::size_t maxReserved_ = std::size_t(1) << 31;
    std::vector<std::unique_ptr<Node, BlockDelete>> blocks_;
    Id slots_ = 0;
    Id head_ = kNull, tail_ = kNull, free_ = kNull;
    std::int32_t count_ = 0;
};

} // namespace fw
