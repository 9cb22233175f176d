#include "image/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "image/segments.h"
#include "image/text.h"

Bytes read_file(const std::filesystem::path& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error == std::errc::is_a_directory) {
        fail(path.string(), " is a folder; name a file");
    }
    if (error == std::errc::not_supported) {
        fail(path.string(), " is a pipe or a device; copy its contents to a file and name that");
    }
    if (error) {
        fail("cannot read ", path.string(), ": ", error.message(), "; check the name");
    }
    if (size > kseg_size) {
        fail(path.string(), " is ", size, " bytes, but the loader can address only ", kseg_size,
             "; check that it is the file you meant");
    }

    Bytes contents(size);
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(size))) {
        fail("cannot read ", path.string(), ": ", std::strerror(errno), "; check its permissions");
    }
    return contents;
}

void write_file(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
    file.close();
    if (!file) {
        fail("cannot write ", path.string(), ": ", std::strerror(errno));
    }
}

void write_file(const std::filesystem::path& path, ByteView contents) {
    write_file(path, {reinterpret_cast<const char*>(contents.data()), contents.size()});
}
