#include "image/elf_file.h"

#include <elf.h>
#include <endian.h>

#include <cstring>

#include "image/text.h"

namespace {

ByteView slice(ByteView file, size_t offset, size_t size) {
    if (offset > file.size() || size > file.size() - offset) {
        fail("the ELF file is cut short: it has ", file.size(), " bytes, not ", offset + size);
    }
    return file.subspan(offset, size);
}

// The record's fields stay big-endian.
template <typename Record>
Record read_record(ByteView file, size_t table = 0, size_t index = 0) {
    Record record{};
    std::memcpy(&record, slice(file, table + index * sizeof record, sizeof record).data(),
                sizeof record);
    return record;
}

std::map<std::string, uint32_t> read_symbols(ByteView file, const Elf32_Ehdr& header) {
    const auto section = [&](size_t index) {
        return read_record<Elf32_Shdr>(file, be32toh(header.e_shoff), index);
    };
    const auto contents = [&](const Elf32_Shdr& of) {
        return slice(file, be32toh(of.sh_offset), be32toh(of.sh_size));
    };

    std::map<std::string, uint32_t> symbols;
    for (size_t index = 0; index < be16toh(header.e_shnum); ++index) {
        const Elf32_Shdr table = section(index);
        if (be32toh(table.sh_type) != SHT_SYMTAB) {
            continue;
        }
        const ByteView entries = contents(table);
        const ByteView strings = contents(section(be32toh(table.sh_link)));
        const std::string names(strings.begin(), strings.end());
        for (size_t entry = 0; entry < entries.size() / sizeof(Elf32_Sym); ++entry) {
            const auto symbol = read_record<Elf32_Sym>(entries, 0, entry);
            symbols[&names.at(be32toh(symbol.st_name))] = be32toh(symbol.st_value);
        }
    }
    return symbols;
}

} // namespace

ElfFile::ElfFile(ByteView file) {
    const auto header = read_record<Elf32_Ehdr>(file);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2MSB ||
        be16toh(header.e_machine) != EM_MIPS) {
        fail("not a 32-bit big-endian MIPS ELF file");
    }
    const auto program = read_record<Elf32_Phdr>(file, be32toh(header.e_phoff));
    if (be16toh(header.e_phnum) != 1 || be32toh(program.p_type) != PT_LOAD) {
        fail("the ELF file does not have exactly one loadable segment");
    }

    const ByteView contents = slice(file, be32toh(program.p_offset), be32toh(program.p_filesz));
    entry = be32toh(header.e_entry);
    segment_address = be32toh(program.p_vaddr);
    segment.assign(contents.begin(), contents.end());
    symbols = read_symbols(file, header);
}

uint32_t ElfFile::symbol(const std::string& name) const {
    const auto found = symbols.find(name);
    if (found == symbols.end()) {
        fail("the ELF file has no symbol ", name);
    }
    return found->second;
}
