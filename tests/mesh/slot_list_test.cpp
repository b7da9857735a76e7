// SlotList: list order, slot reuse and record stability, in the reservation, in blocks and across the
// boundary between them.
#include "mesh/slot_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace fw {
namespace {

struct Record {
    int value;
    double payload[5];
};

std::vector<int> Values(const SlotList<Record>& list) {
    std::vector<int> out;
    list.forEach([&](std::int32_t id) { out.push_back(list[id].value); });
    return out;
}

TEST(SlotListStorage, OrderReuseAndStableRecordsWhateverTheStorage) {
    // Reservation only, blocks only, and a reservation of 100 slots followed by blocks.
    for (std::size_t reserved : {std::size_t(1) << 31, std::size_t(0), std::size_t(100)}) {
        SlotList<Record> list(reserved);
        std::vector<std::int32_t> ids;
        std::vector<const Record*> addresses;
        const int n = 40000; // more than two blocks
        for (int i = 0; i < n; ++i) {
            ids.push_back(list.append(Record{i, {}}));
            addresses.push_back(&list[ids.back()]);
        }
        // Growing moved nothing.
        for (int i = 0; i < n; i += 997) {
            EXPECT_EQ(&list[ids[static_cast<std::size_t>(i)]], addresses[static_cast<std::size_t>(i)]) << reserved;
            EXPECT_EQ(list[ids[static_cast<std::size_t>(i)]].value, i);
        }
        // Erase every third record, including both sides of the reservation's end, then append three:
        // they take the most recently freed slots and go to the tail.
        for (int i = 0; i < n; i += 3) list.erase(ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(list.size(), n - (n + 2) / 3);
        const std::int32_t last = ids[static_cast<std::size_t>((n - 1) / 3 * 3)];
        EXPECT_EQ(list.append(Record{-1, {}}), last) << reserved;
        list.append(Record{-2, {}});
        list.append(Record{-3, {}});
        const std::vector<int> values = Values(list);
        ASSERT_EQ(values.size(), static_cast<std::size_t>(list.size()));
        EXPECT_EQ(values[0], 1);
        EXPECT_EQ(values[1], 2);
        EXPECT_EQ(values[2], 4);
        EXPECT_EQ(values[values.size() - 3], -1);
        EXPECT_EQ(values.back(), -3);
        EXPECT_FALSE(list.alive(ids[0]));
        EXPECT_TRUE(list.alive(ids[1]));
        // Cleared, the list starts again at slot 0 with value-initialised records.
        list.clear();
        EXPECT_TRUE(list.empty());
        const std::int32_t first = list.append();
        EXPECT_EQ(first, 0);
        EXPECT_EQ(list[first].value, 0);
        EXPECT_EQ(list.head(), first);
        EXPECT_EQ(list.tail(), first);
    }
}

} // namespace
} // namespace fw
