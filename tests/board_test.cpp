// The other tests count on the board to object. These show that it does.
#include <gmock/gmock.h>

#include "image/payload.h"
#include "tests/support/rig.h"

namespace {

using testing::HasSubstr;

// The image with the first instruction of `routine` that matches `pattern` under `mask` rewritten.
struct Sabotage {
    const char* routine;
    uint32_t mask, pattern;
    uint32_t kept_bits, new_bits;

    Image image() const {
        Image image = any_image();
        Bytes& code = image.container.segment;
        size_t offset = image.debug.symbol(routine) - link_address;
        const auto word = [&] { return read_big_endian(ByteView(code).subspan(offset, 4)); };
        while ((word() & mask) != pattern) {
            offset += 4;
            if (link_address + offset >= image.payload_start()) {
                throw std::runtime_error("no such instruction");
            }
        }
        Bytes replacement;
        append_big_endian(replacement, (word() & kept_bits) | new_bits);
        std::ranges::copy(replacement, &code[offset]);
        return image;
    }
};

TEST(Board, CatchesWhatRealHardwareWouldPunish) {
    const uint32_t opcode = 0xFC000000, opcode_and_rt = 0xFC1F0000;
    const uint32_t write_back = 0xBC150000, invalidate = 0xBC100000;
    const uint32_t sw = 0xAC000000, sb = 0xA0000000, beq = 0x10000000;
    const std::pair<Sabotage, const char*> cases[] = {
        {{"startup", opcode_and_rt, write_back, 0, 0}, "runs from a line that is dirty"},
        {{"cache_flush_range", opcode_and_rt, write_back, 0, 0}, "line 0x80060000 is dirty"},
        {{"cache_flush_range", opcode_and_rt, invalidate, 0, 0}, "line 0x80060000 is stale"},
        {{"cache_flush_range", opcode_and_rt, write_back, ~0U, 0xFFE0}, "line 0x800603E0 is dirty"},
        {{"uart_putc", opcode, beq, 0, 0}, "while it is busy"},
        {{"uart_putc", opcode, sw, ~opcode, sb}, "8-bit access"},
        {{"uart_putc", opcode, sw, ~0U, 0x0C}, "register 0x0C"},
        {{"uart_putc", opcode, sw, ~0U, 0x100}, "neither RAM nor the UART"},
        {{"startup", opcode, sw, ~0U, 1}, "exception"},
    };
    for (const auto& [sabotage, complaint] : cases) {
        const Outcome outcome = Rig(sabotage.image()).run();
        EXPECT_EQ(outcome, Ending::fault) << complaint;
        EXPECT_THAT(outcome.reason, HasSubstr(complaint));
    }
}

TEST(Board, HasNoMoreRamThanItIsGiven) {
    BoardOptions options = Rig::default_options();
    options.ram_size = any_image().stack_top() - 0x80000000;
    EXPECT_THAT(Rig(any_image(), load_address, options).run().reason, HasSubstr("neither RAM"));
}

TEST(Board, EndsTheRunOfAKernelThatNeverStopsPrinting) {
    // One nop, and behind it what is left of `startup`: the boot begins again, for ever.
    Rig rig(Image::link(compress(Bytes(4), {0, 0, 0})));
    ASSERT_EQ(rig.run(), Ending::handed_off);
    EXPECT_THAT(rig.run_kernel().reason, HasSubstr("goes on printing"));
}

TEST(Board, PassesTheCommandLineBelowTheLoadAddress) {
    Rig rig(any_image());
    rig.set_command_line(" one  two=2");
    ASSERT_EQ(rig.run(), Ending::handed_off);
    ASSERT_EQ(rig.processor().get(a0), 3U);
    const uint32_t argv = rig.processor().get(a1);
    EXPECT_THAT(rig.read(rig.read_word(argv + 4), 4), testing::ElementsAreArray("one"));
    EXPECT_THAT(rig.read(rig.read_word(argv + 8), 6), testing::ElementsAreArray("two=2"));
    EXPECT_EQ(rig.read_word(argv + 12), 0U);
    EXPECT_LE(rig.read_word(argv + 8) + 6, load_address);
}

} // namespace
