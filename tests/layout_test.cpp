// The container, and the inner image in it.
#include <gmock/gmock.h>

#include <fstream>

#include "image/container.h"
#include "tests/support/process.h"
#include "tests/support/rig.h"
#include "tests/support/samples.h"

namespace {

using namespace std::string_literals;
using testing::HasSubstr;

void append_words(Bytes& file, std::initializer_list<uint32_t> words) {
    for (const uint32_t word : words) {
        append_big_endian(file, word);
    }
}

// The expected file is written out by hand, in file order: headers, the image at 0x1000, symbols,
// names, section headers. The offsets in the headers depend on the sizes before them, so a longer
// name or another symbol moves everything behind it. The image size is odd on purpose, to need
// fill.
TEST(Container, IsExactToTheByte) {
    const Bytes image = noise(0x4C66CF);
    const Bytes names = bytes_of("\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"
                                 "_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0"s);
    Bytes expected;
    append_words(expected, {0x7F454C46, 0x01020100, 0, 0, 0x00020008, 1, 0x80060000, 0x34, 0x4C77A4,
                            0, 0x00340020, 0x00010028, 0x00050004});
    // The segment takes up as much memory as it has bytes in the file, and its load address equals
    // its virtual address.
    append_words(expected, {1, 0x1000, 0x80060000, 0x80060000, 0x4C66CF, 0x4C66CF, 5, 0x1000});
    expected.resize(0x1000);
    expected.insert(expected.end(), image.begin(), image.end());
    // The image ends at 0x1000 + 0x4C66CF = 0x4C76CF; one zero byte brings the symbol table to a
    // word boundary.
    expected.resize(0x4C76D0);
    append_words(expected, {0, 0, 0, 0});
    append_words(expected, {0, 0x80060000, 0, 0x03000001});
    append_words(expected, {1, 0x80060000, 0, 0x10000001});
    // The size is an absolute symbol (section 0xFFF1): its value is the number itself, not an
    // address in the image.
    append_words(expected, {9, 0x004C66CF, 0, 0x1000FFF1});
    append_words(expected, {33, 0x80060000, 0, 0x10000001});
    // The end is the first address behind the image: 0x80060000 + 0x4C66CF.
    append_words(expected, {58, 0x805266CF, 0, 0x10000001});
    expected.insert(expected.end(), names.begin(), names.end());
    // The names end at 0x4C77A2. This adds two bytes of fill and the empty section header that ELF
    // wants first.
    expected.resize(0x4C77A4 + 40);
    append_words(expected, {27, 1, 6, 0x80060000, 0x1000, 0x4C66CF, 0, 0, 1, 0});
    // Its names are in section 3, and 2 is the index of the first global symbol, as the local ones
    // must come first.
    append_words(expected, {1, 2, 0, 0, 0x4C76D0, 96, 3, 2, 4, 16});
    append_words(expected, {9, 3, 0, 0, 0x4C7730, 81, 0, 0, 1, 0});
    append_words(expected, {17, 3, 0, 0, 0x4C7781, 33, 0, 0, 1, 0});

    const Bytes container = build_container(image, 0x80060000);
    EXPECT_EQ(container.size(), 5'011'564U);
    // A failure shows the offset of the first wrong byte. The comparison stops at the shorter
    // range, so the size is checked on its own.
    EXPECT_EQ(std::ranges::mismatch(container, expected).in1 - container.begin(), 5'011'564);
    // An image of whole words needs no fill behind it.
    EXPECT_EQ(build_container(Bytes(0x4C66D0), 0x80060000).size(), 5'011'564U);
}

TEST(Container, ReadelfHasNoComplaint) {
    const Scratch scratch;
    // One size of whole words, and one that needs fill.
    for (const size_t size : {100, 101}) {
        const std::string file =
            scratch.put("loader.elf", build_container(noise(size), load_address));
        const Finished readelf =
            run({"env", "LC_ALL=C", "readelf", "--all", "--wide", "--lint", file});
        EXPECT_EQ(readelf.status, 0);
        EXPECT_THAT(readelf.output, HasSubstr("_binary_loader_bin_start"));
        // readelf starts its warnings with its own name, and they need not change its exit status.
        EXPECT_THAT(readelf.output, Not(HasSubstr("readelf:")));
    }
}

TEST(InnerImage, HoldsCodeThenAlignedMessagesThenThePayload) {
    const Bytes payload = noise(99);
    const Image image = Image::link(payload);
    const std::string bytes(image.container.segment.begin(), image.container.segment.end());
    EXPECT_TRUE(bytes.ends_with(std::string(payload.begin(), payload.end())));
    EXPECT_EQ(image.payload_start() % 4, 0U);

    const size_t payload_offset = image.payload_start() - link_address;
    std::vector<std::string> messages;
    size_t offset = image.debug.symbol("code_end") - link_address;
    while (offset < payload_offset) {
        // A message runs to its NUL, and the next starts at the following multiple of 4: with the
        // NUL at 6, at 8. Any fill between them must be zero.
        const size_t nul = bytes.find('\0', offset);
        messages.push_back(bytes.substr(offset, nul - offset));
        offset = round_up(nul + 1, 4);
        EXPECT_GE(bytes.find_first_not_of('\0', nul), offset);
    }
    EXPECT_THAT(messages,
                testing::UnorderedElementsAre(
                    "", "fatal error in lp_Print!", "\n\nTarnvik kernel loader for AR7XXX/AR9XXX\n",
                    "Made by the Tarnvik project\n", "Incorrect LZMA stream properties!\n",
                    "Decompressing kernel... ", "failed, ", "data error!\n", "done!\n",
                    "Starting kernel at %08x...\n\n", "\nSystem halted!\n"));
}

TEST(InnerImage, GlobalsStartOnTheFirstLineBoundaryAtOrAfterItsEnd) {
    const uint32_t payload_start = any_image().payload_start();
    // One line further on, so that even the shortest payload here has at least 31 bytes. The ends
    // line - 1, line and line + 1 then cover both sides of the boundary.
    const uint32_t line = round_up(payload_start, 32) + 32;
    for (const auto& [end, globals] :
         {std::pair{line - 1, line}, {line, line}, {line + 1, line + 32}}) {
        const Image image = Image::link(noise(end - payload_start));
        EXPECT_EQ(image.end(), end);
        EXPECT_EQ(image.debug.symbol("payload_remaining"), globals);
        EXPECT_EQ(image.debug.symbol("prob_workspace"), globals + 32 + 0x2000);
    }
}

// The first three add a section that the linker script does not place. The last borrows the name
// of a planned one, so only the check on the total size can catch it.
TEST(InnerImage, LinkRefusesAnythingUnplanned) {
    const std::pair<const char*, const char*> cases[] = {
        {"int extra = 1; int use() { return extra++; }", "orphan section `.data.extra'"},
        {"int extra; int use() { return extra++; }", "orphan section `.bss.extra'"},
        {"const int table[] = {3, 1, 4, 1}; int use(int i) { return table[i]; }",
         "orphan section `.rodata"},
        {"[[gnu::section(\".bss.kernel_size\")]] int extra; int use() { return extra++; }",
         "eight planned words"},
    };
    for (const auto& [code, complaint] : cases) {
        // The settings bring the code in, and keep the link from dropping it as unused.
        const Scratch scratch;
        write_link_inputs(scratch, noise(20));
        // Appended, so the settings written before stay. Without C linkage the name would be
        // mangled, and EXTERN(use) would not find it.
        std::ofstream(scratch / "settings.h", std::ios::app) << "extern \"C\" {" << code << "}\n";
        std::ofstream(scratch / "settings.ld", std::ios::app) << "EXTERN(use)\n";
        const Finished link = run({"image/link.sh", scratch.path()});
        EXPECT_NE(link.status, 0) << code;
        EXPECT_THAT(link.output, HasSubstr(complaint));
    }
}

} // namespace
