/*
 * Encodes LZMA symbols with an adaptive range coder. Symbol methods break down into single bits,
 * and each bit narrows range_ and may raise low_, which payload() copies behind a header. Calls
 * must come in stream order, since odds_, state_ and range_ carry over from one to the next.
 */
#include "tests/support/stream_writer.h"

#include <algorithm>
#include <bit>

#include "image/text.h"
#include "tests/support/samples.h"

namespace {

constexpr uint32_t odds_scale = 2048;
constexpr uint32_t min_length = 2;
constexpr uint32_t literal_states = 7;

} // namespace

StreamWriter& StreamWriter::literals(const std::string& characters) {
    for (const unsigned char character : characters) {
        bit("match 0", 0);
        tree("literal", character, 8);
    }
    return *this;
}

StreamWriter& StreamWriter::match(uint64_t distance, uint32_t length) {
    bit(text("match ", state_), 1);
    bit(text("repeat ", state_), 0);
    bit("long match", 0);
    tree("match length", length - min_length, 3);
    state_ = state_ < literal_states ? 7 : 10;

    // A slot holds the distance's top two bits and says how many follow.
    const auto coded = static_cast<uint32_t>(distance - 1);
    // Distance 11 is coded as 10, binary 1010: rest is 2, slot is 2 * 2 + 2 = 6, and the low bits
    // 10 follow.
    const uint32_t rest = coded < 4 ? 0 : std::bit_width(coded) - 2;
    const uint32_t slot = 2 * rest + (coded >> rest);
    tree(text("slot ", std::min(length - min_length, 3U)), slot, 6);
    if (slot < 14) {
        reverse_tree(text("distance ", slot), coded, rest);
        return *this;
    }
    // From slot 14 on, the middle bits go out at even odds, highest first; the lowest four have a
    // tree.
    for (uint32_t position = rest; position-- > 4;) {
        encode(range_ / 2, coded >> position & 1, range_ / 2);
    }
    reverse_tree("align", coded, 4);
    return *this;
}

StreamWriter& StreamWriter::repeat(uint32_t length) {
    start_repeat(1);
    bit("long repeat", 0);
    tree("repeat length", length - min_length, 3);
    state_ = state_ < literal_states ? 8 : 11;
    return *this;
}

StreamWriter& StreamWriter::short_repeat() {
    start_repeat(0);
    state_ = state_ < literal_states ? 9 : 11;
    return *this;
}

StreamWriter& StreamWriter::end_marker() {
    // Coded as 32 one bits, which LZMA reserves for the end.
    return match(uint64_t{1} << 32, min_length);
}

Bytes StreamWriter::payload(uint32_t size) const {
    Bytes payload = low_;
    payload.insert(payload.begin(), header_size, 0);
    return with_size(payload, size);
}

void StreamWriter::start_repeat(uint32_t is_long) {
    bit(text("match ", state_), 1);
    bit(text("repeat ", state_), 1);
    bit(text("older distance ", state_), 0);
    bit(text("more than one byte ", state_), is_long);
}

void StreamWriter::tree(const std::string& name, uint32_t value, uint32_t width) {
    std::string context = name + ":";
    while (width-- > 0) {
        bit(context, value >> width & 1);
        // The bits so far name the next node, so each prefix has its own odds.
        context += text(value >> width & 1);
    }
}

void StreamWriter::reverse_tree(const std::string& name, uint32_t value, uint32_t width) {
    uint32_t reversed = 0;
    for (uint32_t position = 0; position < width; ++position) {
        reversed = reversed << 1 | (value >> position & 1);
    }
    tree(name, reversed, width);
}

void StreamWriter::bit(const std::string& context, uint32_t value) {
    uint32_t& odds = odds_.try_emplace(context, odds_scale / 2).first->second;
    const uint32_t bound = range_ / odds_scale * odds;
    encode(bound, value, range_ - bound);
    // From 1024, a 0 leads to 1056 and a 1 to 992. Rounding down stops the odds at 31 and 2017, so
    // neither part of the range becomes empty.
    odds = value == 0 ? odds + (odds_scale - odds) / 32 : odds - odds / 32;
}

// A 0 takes the range below `bound`, a 1 the range from there on.
void StreamWriter::encode(uint32_t bound, uint32_t value, uint32_t range_of_one) {
    range_ = value == 0 ? bound : range_of_one;
    uint64_t carry = value == 0 ? 0 : bound;
    // Adds the bound at the last byte and carries leftwards as far as needed.
    for (auto digit = low_.rbegin(); carry != 0; ++digit, carry >>= 8) {
        carry += *digit;
        *digit = static_cast<uint8_t>(carry);
    }
    // One shift is enough: even the smallest part, 31 * 2^13, exceeds 2^16.
    if (range_ < 1U << 24) {
        range_ <<= 8;
        low_.push_back(0);
    }
}
