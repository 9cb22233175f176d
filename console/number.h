#pragma once

#include <stdint.h>

// Writes `value` in `base` at the start of `buf`, behind a "-" if `negative`, filled to `width`,
// and returns the field's length. No NUL follows. `buf` must hold the larger of `width` and the
// text, which has at most 33 characters. A base outside 2 to 36 writes nothing and returns 0.
//
//     left_adjust     "-42   "    always filled with spaces
//     pad_char '0'    "-00042"
//     any other       "***-42"
extern "C" int32_t print_number(char* buf, uint32_t value, uint32_t base, int32_t negative,
                                int32_t width, int32_t left_adjust, char pad_char,
                                int32_t upper_case);
