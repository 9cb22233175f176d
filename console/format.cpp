#include "console/format.h"

#include <stdarg.h>

#include "console/number.h"
#include "console/uart.h"

namespace {

// As "" the linker could fold it into the end of another message.
[[gnu::section(".rodata.lone_nul"), gnu::aligned(4)]] constexpr char lone_nul = '\0';

// How a conversion lays out its field.
struct Style {
    bool left_adjust = false;
    char pad_char = ' ';
    int32_t width = 0;
};

void write(const char* text, int32_t length) {
    console_write(0, text, length);
}

void stop_if_too_long(int32_t length) {
    if (length <= format_limit) {
        return;
    }
    write("fatal error in lp_Print!", sizeof "fatal error in lp_Print!" - 1);
    for (;;) {
        asm volatile(""); // C++ may delete an endless loop that does nothing
    }
}

// The number of characters before `delimiter` or the NUL, whichever comes first.
int32_t length_until(const char* text, char delimiter) {
    int32_t length = 0;
    while (text[length] != delimiter && text[length] != '\0') {
        ++length;
    }
    return length;
}

bool skip(const char*& cursor, char expected) {
    if (*cursor != expected) {
        return false;
    }
    ++cursor;
    return true;
}

// Stops counting once past the limit, so that no run of digits wraps round to a small value.
int32_t read_decimal(const char*& cursor) {
    int32_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        if (value <= format_limit) {
            value = value * 10 + (*cursor - '0');
        }
    }
    return value;
}

// Reads what stands between a "%" and its letter.
Style read_style(const char*& cursor) {
    Style style;
    skip(cursor, 'l');
    style.left_adjust = skip(cursor, '-');
    style.pad_char = skip(cursor, '0') ? '0' : ' ';
    style.width = read_decimal(cursor);
    if (skip(cursor, '.')) {
        read_decimal(cursor);
    }
    return style;
}

// 0 for a letter that converts no number.
uint32_t base_of(char letter) {
    switch (letter) {
    case 'b':
        return 2;
    case 'o':
    case 'O':
        return 8;
    case 'd':
    case 'D':
    case 'u':
    case 'U':
        return 10;
    case 'x':
    case 'X':
        return 16;
    default:
        return 0;
    }
}

// A number's own text has at most 32 characters, so only the width can overrun the field.
int32_t number_field(char* field, char letter, uint32_t word, const Style& style) {
    stop_if_too_long(style.width);
    const bool negative = (letter == 'd' || letter == 'D') && static_cast<int32_t>(word) < 0;
    return print_number(field, negative ? 0 - word : word, base_of(letter), negative, style.width,
                        style.left_adjust, style.pad_char, letter == 'X');
}

// Characters and strings are filled with spaces, whatever the pad character.
int32_t text_field(char* field, const char* text, int32_t text_length, const Style& style) {
    const int32_t length = style.width > text_length ? style.width : text_length;
    stop_if_too_long(length);
    const int32_t start = style.left_adjust ? 0 : length - text_length;
    for (int32_t i = 0; i < length; ++i) {
        field[i] = i >= start && i < start + text_length ? text[i - start] : ' ';
    }
    return length;
}

// Prints the conversion whose letter `letter` points to, taking its argument if it has one.
void convert(const char* letter, const Style& style, const uint32_t*& arguments) {
    char field[format_limit];
    if (base_of(*letter) != 0) {
        write(field, number_field(field, *letter, *arguments++, style));
    } else if (*letter == 'c') {
        const auto character = static_cast<char>(*arguments++);
        write(field, text_field(field, &character, 1, style));
    } else if (*letter == 's') {
        const auto* string = reinterpret_cast<const char*>(*arguments++);
        write(field, text_field(field, string, length_until(string, '\0'), style));
    } else {
        write(letter, 1);
    }
}

} // namespace

[[gnu::noinline]] void lp_Print(const char* format, const uint32_t* arguments) {
    for (;;) {
        const int32_t run = length_until(format, '%');
        stop_if_too_long(run);
        write(format, run);
        format += run;
        if (!skip(format, '%')) {
            break;
        }
        const Style style = read_style(format);
        if (*format == '\0') {
            break;
        }
        convert(format++, style, arguments);
    }
    write(&lone_nul, 1);
}

void console_printf(const char* format, ...) {
    // Under o32 a va_list is the address of the arguments, laid out as consecutive words.
    va_list arguments;
    va_start(arguments, format);
    lp_Print(format, static_cast<const uint32_t*>(arguments));
    va_end(arguments);
}
