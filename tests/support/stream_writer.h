#pragma once

#include <map>
#include <string>

#include "image/bytes.h"

// Writes LZMA symbols as told, even those that no encoder would, with lc, lp and pb all 0.
// It knows just enough for short cases: literals only before the first match, lengths up to 9.
class StreamWriter {
public:
    StreamWriter& literals(const std::string& characters);
    StreamWriter& match(uint64_t distance, uint32_t length); // distance 1 is the latest byte
    StreamWriter& repeat(uint32_t length);
    StreamWriter& short_repeat();
    StreamWriter& end_marker();

    // The whole payload, with `size` in its header.
    Bytes payload(uint32_t size) const;

private:
    void bit(const std::string& context, uint32_t value);
    void tree(const std::string& name, uint32_t value, uint32_t width);
    void reverse_tree(const std::string& name, uint32_t value, uint32_t width);
    void start_repeat(uint32_t is_long);
    void encode(uint32_t bound, uint32_t value, uint32_t range_of_one);

    std::map<std::string, uint32_t> odds_;
    uint32_t state_ = 0;
    uint32_t range_ = UINT32_MAX;
    Bytes low_ = Bytes(5); // the range's lower end, as one long number: that is the stream
};
