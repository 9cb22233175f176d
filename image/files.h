#pragma once

#include <filesystem>
#include <string_view>

#include "image/bytes.h"

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, ByteView contents);
void write_file(const std::filesystem::path& path, std::string_view contents);
