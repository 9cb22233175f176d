// The file, in order: ELF header, program header, the image at 0x1000, symbols, their names,
// section names, section headers. No linker lays it out this way, so it is written here.
#include "image/container.h"

#include <elf.h>

#include <initializer_list>
#include <string_view>

namespace {

using namespace std::string_view_literals;

constexpr auto symbol_names = "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                              "_binary_loader_bin_end\0"sv;
constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;

enum Section : uint16_t { null_section, text, symtab, strtab, shstrtab, section_count };

constexpr uint32_t local_symbols = 2;
constexpr uint32_t symbols_size = 6 * sizeof(Elf32_Sym);
constexpr uint32_t table_alignment = 4;

// Where each piece lies in the file.
struct Offsets {
    uint32_t symtab;
    uint32_t strtab;
    uint32_t shstrtab;
    uint32_t section_headers;

    explicit Offsets(uint32_t image_size)
        : symtab(round_up(segment_alignment + image_size, table_alignment)),
          strtab(symtab + symbols_size), shstrtab(strtab + symbol_names.size()),
          section_headers(round_up(shstrtab + section_names.size(), table_alignment)) {}
};

template <typename Field>
void append(Bytes& file, std::initializer_list<Field> fields) {
    for (const Field field : fields) {
        append_big_endian(file, field, sizeof field);
    }
}

void append_headers(Bytes& file, uint32_t address, uint32_t size, const Offsets& at) {
    append<uint8_t>(file, {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2MSB, EV_CURRENT,
                           ELFOSABI_SYSV});
    file.resize(EI_NIDENT);
    append<Elf32_Half>(file, {ET_EXEC, EM_MIPS});
    // e_version, e_entry, e_phoff, e_shoff, e_flags
    append<Elf32_Word>(file, {EV_CURRENT, address, sizeof(Elf32_Ehdr), at.section_headers, 0});
    // e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx
    append<Elf32_Half>(file, {sizeof(Elf32_Ehdr), sizeof(Elf32_Phdr), 1, sizeof(Elf32_Shdr),
                              section_count, shstrtab});
    // p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align
    append<Elf32_Word>(file, {PT_LOAD, segment_alignment, address, address, size, size, PF_R | PF_X,
                              segment_alignment});
}

void append_symbols(Bytes& file, uint32_t address, uint32_t size) {
    const auto symbol = [&](std::string_view name, uint32_t value, uint8_t info, uint16_t section) {
        append<Elf32_Word>(file, {static_cast<uint32_t>(symbol_names.find(name)), value, 0});
        append<uint8_t>(file, {info, STV_DEFAULT});
        append<Elf32_Half>(file, {section});
    };
    const uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    symbol("", 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), SHN_UNDEF);
    symbol("", address, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text);
    symbol("startup", address, global, text);
    symbol("_binary_loader_bin_size", size, global, SHN_ABS);
    symbol("_binary_loader_bin_start", address, global, text);
    symbol("_binary_loader_bin_end", address + size, global, text);
}

void append_section_headers(Bytes& file, uint32_t address, uint32_t size, const Offsets& at) {
    const auto section = [&](std::string_view name, std::initializer_list<Elf32_Word> fields) {
        append_big_endian(file, section_names.find(name));
        append(file, fields);
    };
    // type, flags, address, offset, size, link, info, alignment, entry size
    section("", {SHT_NULL, 0, 0, 0, 0, 0, 0, 0, 0});
    section(".text", {SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, address, segment_alignment, size, 0,
                      0, 1, 0});
    section(".symtab", {SHT_SYMTAB, 0, 0, at.symtab, symbols_size, strtab, local_symbols,
                        table_alignment, sizeof(Elf32_Sym)});
    section(".strtab", {SHT_STRTAB, 0, 0, at.strtab, symbol_names.size(), 0, 0, 1, 0});
    section(".shstrtab", {SHT_STRTAB, 0, 0, at.shstrtab, section_names.size(), 0, 0, 1, 0});
}

} // namespace

Bytes build_container(ByteView image, uint32_t load_address) {
    const auto size = static_cast<uint32_t>(image.size());
    const Offsets at(size);

    Bytes file;
    append_headers(file, load_address, size, at);
    file.resize(segment_alignment);
    file.insert(file.end(), image.begin(), image.end());
    file.resize(at.symtab);
    append_symbols(file, load_address, size);
    file.insert(file.end(), symbol_names.begin(), symbol_names.end());
    file.insert(file.end(), section_names.begin(), section_names.end());
    file.resize(at.section_headers);
    append_section_headers(file, load_address, size, at);
    return file;
}
