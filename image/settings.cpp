#include "image/settings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "console/format.h"
#include "image/container.h"
#include "image/segments.h"
#include "image/text.h"
#include "loader/title.h"
#include "startup/cache.h"

namespace {

// A MIPS call cannot leave its 256 MiB region, so the loader's code must lie within one.
constexpr uint32_t jump_region = 256 << 20;
constexpr uint32_t code_allowance = 16 << 10;

// Decimal, or hexadecimal behind "0x".
std::optional<uint64_t> parse_number(std::string_view digits) {
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

struct AddressRule {
    const char* window_name;
    uint32_t window;
    uint32_t alignment;
    const char* alignment_name;
};

uint32_t read_address(const char* name, const AddressRule& rule) {
    const std::string value = environment(name);
    const std::optional<uint64_t> address = parse_number(value);
    if (!address) {
        fail(name, " is \"", value, "\", which is not a number; write it like ", hex(rule.window));
    }
    if (!in_window(rule.window, *address)) {
        fail(name, " is ", value, ", outside ", rule.window_name, "; give an address from ",
             hex(rule.window), " to ", hex(rule.window + kseg_size - 1));
    }
    if (*address % rule.alignment != 0) {
        fail(name, " is ", value, ", not on ", rule.alignment_name, "; give a multiple of ",
             hex(rule.alignment, 1));
    }
    return static_cast<uint32_t>(*address);
}

std::optional<uint64_t> read_ram_size() {
    const std::string value = environment("RAM_SIZE");
    if (value.empty()) {
        return std::nullopt;
    }
    std::string_view digits = value;
    uint64_t unit = 1;
    if (const size_t suffix = std::string_view("KkMmGg").find(value.back());
        suffix != std::string_view::npos) {
        unit = uint64_t{1024} << (10 * (suffix / 2));
        digits.remove_suffix(1);
    }
    const std::optional<uint64_t> count = parse_number(digits);
    if (!count || *count == 0 || *count > UINT64_MAX / unit) {
        fail("RAM_SIZE is \"", value, "\", which is not a size; give bytes, or write it like 32M");
    }
    return *count * unit;
}

std::string read_target_name() {
    std::string name = environment("TARGET_NAME");
    for (const unsigned char character : name) {
        if (character < ' ' || character == 0x7F) {
            fail("TARGET_NAME holds the control character ", hex(character, 2),
                 ", but the title is one line of printable text; remove it");
        }
    }
    if (name.find('%') != std::string::npos) {
        fail("TARGET_NAME \"", name,
             "\" holds a \"%\", but the title is a format string; remove it");
    }
    const size_t longest = format_limit - std::string_view(TITLE_FOR("")).size();
    if (name.size() > longest) {
        fail("TARGET_NAME is ", name.size(), " bytes long, but only ", longest,
             " fit in a title of ", format_limit, " characters; shorten it");
    }
    return name;
}

} // namespace

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Settings settings_from_environment() {
    Settings settings{
        .load_address = read_address(
            "LOAD_ADDR", {"KSEG0", kseg0, segment_alignment, "the container's alignment"}),
        .link_address =
            read_address("LINK_ADDR", {"KSEG0", kseg0, CACHE_LINE_SIZE, "a cache line"}),
        .uart_base =
            read_address("UART_BASE", {"KSEG1", kseg1, sizeof(uint32_t), "a word boundary"}),
        .target_name = read_target_name(),
        .ram_size = read_ram_size(),
    };
    if (settings.link_address <= settings.load_address) {
        fail("LINK_ADDR is ", hex(settings.link_address), ", not above LOAD_ADDR ",
             hex(settings.load_address), "; raise it far enough to leave room for the kernel");
    }
    if (const uint64_t boundary = round_up(settings.link_address + 1, jump_region);
        settings.link_address + code_allowance > boundary) {
        fail("LINK_ADDR is ", hex(settings.link_address), ", but the loader's calls cannot cross ",
             hex(boundary), "; lower it to ", hex(boundary - code_allowance), " at most");
    }
    if (!in_window(kseg1, settings.uart_base + uart_span - 1)) {
        fail("UART_BASE is ", hex(settings.uart_base),
             ", so its registers end outside KSEG1; give ", hex(kseg1 + kseg_size - uart_span),
             " at most");
    }
    return settings;
}

std::string settings_script(const Settings& settings) {
    return text("load_address = ", hex(settings.load_address), ";\n", //
                "link_address = ", hex(settings.link_address), ";\n", //
                "uart_registers = ", hex(settings.uart_base), ";\n");
}

std::string settings_header(const Settings& settings) {
    // As escapes throughout, so that no name can end the string.
    std::string escaped;
    for (const unsigned char character : settings.target_name) {
        escaped += text('\\', std::oct, unsigned{character});
    }
    return text("#define TARGET_NAME \"", escaped, "\"\n");
}
