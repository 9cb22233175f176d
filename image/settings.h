// The build settings. The Makefile holds their defaults and passes them on in the environment,
// where no shell or compiler can take them for anything but text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr uint32_t uart_span = 0x18; // from THR to the end of LSR

struct Settings {
    uint32_t load_address = 0;
    uint32_t link_address = 0;
    uint32_t uart_base = 0;
    std::string target_name;
    std::optional<uint64_t> ram_size;

    // What the image as loaded, and later the kernel, may take up.
    uint32_t room() const { return link_address - load_address; }
};

// Empty if the variable is not set.
std::string environment(const char* name);

// Refuses settings that cannot work.
Settings settings_from_environment();

// The addresses as a linker script, and the target name as a C++ header.
std::string settings_script(const Settings& settings);
std::string settings_header(const Settings& settings);
