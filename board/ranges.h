/*
 * Keeps track of half-open address ranges, merging each new one with those that it overlaps or
 * touches.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct Range {
    uint32_t begin;
    uint32_t end; // exclusive

    bool operator==(const Range&) const = default;
};

// A set of addresses, as ascending ranges that do not touch.
class RangeSet {
public:
    void add(Range range) {
        // The first range that ends at or after the new one's start, so [4, 8) joins [0, 4).
        const auto first = std::ranges::lower_bound(ranges_, range.begin, {}, &Range::end);
        if (first == ranges_.end() || first->begin > range.end) {
            ranges_.insert(first, range);
            return;
        }
        first->begin = std::min(first->begin, range.begin);
        first->end = std::max(first->end, range.end);
        // The grown range may reach its successors: [4, 8) added to [0, 4) and [8, 12) leaves [0,
        // 12).
        while (first + 1 != ranges_.end() && first[1].begin <= first->end) {
            first->end = std::max(first->end, first[1].end);
            ranges_.erase(first + 1);
        }
    }

    const std::vector<Range>& ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_;
};
