#pragma once

#include <string>

#include "image/elf_file.h"
#include "image/payload.h"
#include "image/settings.h"

// Where everything lies at boot, as the link settled it. Every end is exclusive.
struct MemoryMap {
    PayloadHeader header;
    uint32_t load_address;
    uint32_t link_address;
    uint32_t payload_start;
    uint32_t image_end;
    uint32_t globals_start;
    uint32_t globals_end;
    uint32_t stack_top;
    uint32_t workspace_end;

    explicit MemoryMap(const ElfFile& linked);

    uint32_t ram_needed() const;
};

// Refuses an image that cannot be moved, outgrows the board's RAM or lies over the UART. `name` is
// the input's.
void check_memory_map(const std::string& name, const MemoryMap& map, const Settings& settings);

std::string summary(const MemoryMap& map, size_t container_size);
