#include "image/memory_map.h"

#include <algorithm>

#include "image/segments.h"
#include "image/text.h"
#include "loader/workspace.h"

namespace {

void check_uart_outside(uint32_t begin, uint32_t end, const Settings& settings) {
    const uint32_t uart = kseg0 + physical(settings.uart_base);
    if (uart < end && uart + uart_span > begin) {
        fail("UART_BASE is ", hex(settings.uart_base), ", which is the RAM at ", hex(uart),
             ", but the boot uses that from ", hex(begin), " to ", hex(end),
             "; give the UART's own address");
    }
}

} // namespace

MemoryMap::MemoryMap(const ElfFile& linked)
    : load_address(linked.symbol("load_address")), link_address(linked.symbol("link_address")),
      payload_start(linked.symbol("payload_start")), image_end(linked.symbol("image_end")),
      globals_start(linked.symbol("globals_start")), globals_end(linked.symbol("globals_end")),
      stack_top(linked.symbol("stack_top")), workspace_end(linked.symbol("prob_workspace")) {
    header = read_header("the payload", ByteView(linked.segment).last(image_end - payload_start));
    workspace_end += sizeof(uint32_t) * prob_count(header.lc, header.lp);
}

uint32_t MemoryMap::ram_needed() const {
    return workspace_end - kseg0;
}

void check_memory_map(const std::string& name, const MemoryMap& map, const Settings& settings) {
    const uint32_t moved = map.globals_start - map.link_address;
    if (moved > settings.room()) {
        fail(name, " makes an image of ", moved, " bytes, but only ", settings.room(),
             " can be moved from ", hex(map.load_address), " to ", hex(map.link_address),
             " without overlap; shrink it or raise LINK_ADDR");
    }
    if (map.ram_needed() > kseg_size) {
        fail(name, " makes an image that needs memory up to ", hex(map.workspace_end),
             ", but KSEG0 ends at ", hex(kseg0 + kseg_size), "; lower LINK_ADDR");
    }
    if (settings.ram_size && map.ram_needed() > *settings.ram_size) {
        fail(name, " makes an image that needs ", map.ram_needed(),
             " bytes of RAM, but RAM_SIZE is ", *settings.ram_size,
             "; shrink the kernel or lower LINK_ADDR");
    }
    check_uart_outside(map.load_address,
                       map.load_address + std::max<uint64_t>(moved, map.header.kernel_size),
                       settings);
    check_uart_outside(map.link_address, map.workspace_end, settings);
}

std::string summary(const MemoryMap& map, size_t container_size) {
    const auto region = [](uint64_t start, uint64_t end, const std::string& what) {
        return text("  ", hex(start), " - ", hex(end), std::setw(10), end - start, "  ", what,
                    "\n");
    };
    const PayloadHeader& header = map.header;
    const uint32_t mib = 1 << 20;
    return text(
        "loader.elf is ", container_size, " bytes, loader.bin ", map.image_end - map.link_address,
        "; both are loaded at ", hex(map.load_address), ".\n",
        region(map.load_address, map.load_address + header.kernel_size, "kernel, unpacked"),
        region(map.link_address, map.payload_start, "code and messages"),
        region(map.payload_start, map.image_end,
               text("payload (lc ", header.lc, ", lp ", header.lp, ", pb ", header.pb, ")")),
        region(map.globals_start, map.globals_end, "globals"),
        region(map.globals_end, map.stack_top, "stack"),
        region(map.stack_top, map.workspace_end, "decoder workspace"), //
        "The board must have ", map.ram_needed(), " bytes of RAM (",
        round_up(map.ram_needed(), mib) / mib, " MiB).\n");
}
