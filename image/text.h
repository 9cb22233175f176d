// Putting messages together.
#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

template <typename... Pieces>
std::string text(const Pieces&... pieces) {
    std::ostringstream out;
    (out << ... << pieces);
    return out.str();
}

inline std::string hex(uint64_t value, int digits = 8) {
    return text("0x", std::hex, std::uppercase, std::setfill('0'), std::setw(digits), value);
}

// Every error is thrown as its message; `main` prints it and sets the exit status.
template <typename... Pieces>
[[noreturn]] void fail(const Pieces&... pieces) {
    throw std::runtime_error(text(pieces...));
}
