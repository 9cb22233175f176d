#include "console/number.h"

namespace {

constexpr uint32_t min_base = 2;
constexpr uint32_t max_base = 36; // ten digits and 26 letters

// Appends `fill` until `buf` holds `wanted` characters, and returns the new length.
int32_t fill_up(char* buf, int32_t length, int32_t wanted, char fill) {
    while (length < wanted) {
        buf[length++] = fill;
    }
    return length;
}

void reverse(char* buf, int32_t length) {
    for (int32_t low = 0, high = length - 1; low < high; ++low, --high) {
        const char kept = buf[low];
        buf[low] = buf[high];
        buf[high] = kept;
    }
}

} // namespace

int32_t print_number(char* buf, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                     int32_t left_adjust, char pad_char, int32_t upper_case) {
    if (base < min_base || base > max_base) {
        return 0;
    }

    // Division yields the last digit first, so the field is built backwards and turned round.
    const char first_letter = upper_case ? 'A' : 'a';
    int32_t length = 0;
    do {
        const uint32_t digit = value % base;
        buf[length++] = static_cast<char>(digit < 10 ? '0' + digit : first_letter + digit - 10);
        value /= base;
    } while (value != 0);

    if (negative) {
        if (!left_adjust && pad_char == '0' && width > length) {
            length = fill_up(buf, length, width - 1, '0');
        }
        buf[length++] = '-';
    }
    if (!left_adjust) {
        length = fill_up(buf, length, width, pad_char);
    }
    reverse(buf, length);
    return fill_up(buf, length, width, ' ');
}
