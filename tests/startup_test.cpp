/*
 * Runs the loader's startup code on the emulated board from three addresses and compares memory,
 * registers and coprocessor writes with what they should be. The tests that take an address stop
 * at `boot_kernel` through `start_up()`, so the trace holds startup's work alone. The coprocessor
 * test runs on to the kernel's start instead, so that a later write would show up too.
 */
#include <gmock/gmock.h>

#include "tests/support/rig.h"

namespace {

using testing::ElementsAre;

constexpr uint32_t count = 9, compare = 11, status = 12, cause = 13, config = 16, watch_lo = 18,
                   watch_hi = 19;

// The low three bits stay free for a register's select number, 0 here: status, number 12, becomes
// 96.
Event cp0_write(uint32_t number, uint32_t value) {
    return {Event::cp0_write, number * 8, value};
}

class StartupFrom : public testing::TestWithParam<uint32_t> {};

// One address lies below the link address, one is the link address itself, and one lies above it
// and is not aligned to a 32-byte cache line.
INSTANTIATE_TEST_SUITE_P(, StartupFrom, testing::Values(load_address, link_address, 0x82000004));

TEST_P(StartupFrom, MovesTheImageAndTouchesNothingElse) {
    const Image& image = any_image();
    const uint32_t from = GetParam();
    // The globals start at the next multiple of 32 after the image, so the length divides evenly
    // into cache lines.
    const uint32_t length = image.globals() - link_address;
    Rig rig(image, from);
    const Bytes loaded = rig.read(from, length);
    rig.start_up();

    EXPECT_EQ(rig.read(link_address, length), loaded);
    EXPECT_EQ(rig.globals(), Globals{});
    const Trace& trace = rig.trace();
    if (from == link_address) {
        EXPECT_THAT(trace.read.ranges(), ElementsAre());
        EXPECT_THAT(trace.written.ranges(),
                    ElementsAre(Range{image.globals(), image.stack_bottom()}));
        EXPECT_THAT(rig.events({Event::cache, Event::sync}), ElementsAre());
    } else {
        EXPECT_THAT(trace.read.ranges(), ElementsAre(Range{from, from + length}));
        // The copied image and the 32 cleared bytes of globals adjoin, so they show up as one
        // range.
        EXPECT_THAT(trace.written.ranges(), ElementsAre(Range{link_address, image.stack_bottom()}));
        std::vector<Event> expected = flush_of(link_address, length / 32);
        expected.push_back({Event::sync});
        EXPECT_EQ(rig.events({Event::cache, Event::sync}), expected);
    }
}

TEST_P(StartupFrom, ChangesOnlyTemporariesAndTheStackPointer) {
    Rig rig(any_image(), GetParam());
    std::array<uint32_t, register_count> before{};
    for (uint32_t number = 0; number < register_count; ++number) {
        before[number] = rig.processor().get(number);
    }
    rig.start_up();

    for (uint32_t number = 0; number < register_count; ++number) {
        // These are t0 to t7, t8 and t9. The stack pointer has its own check below, and ra is not
        // compared.
        const bool temporary = (number >= 8 && number <= 15) || number == 24 || number == 25;
        if (!temporary && number != sp && number != ra) {
            EXPECT_EQ(rig.processor().get(number), before[number]) << "register " << number;
        }
    }
    EXPECT_EQ(rig.processor().get(sp), any_image().initial_sp());
    EXPECT_TRUE(is_plain_jr(rig.trace().last_jump));
}

// Status gains bit 28 and loses its low five bits: 0x0040A51F becomes 0x1040A500. K0, the low
// three bits of config, ends as 3 whatever it was before. The list is compared in order, so each
// `ehb` has to follow the writes it completes.
TEST(Startup, SetsCoprocessor0InOrderAndKeepsTheOtherBits) {
    const uint32_t config_of_24kc = 0x80008480; // without K0
    const struct {
        uint32_t from, status_before, status_after, k0_before;
    } cases[] = {
        {load_address, 0x0040A51F, 0x1040A500, 2}, // BEV, an interrupt mask and all five low bits
        {load_address, 0x10000000, 0x10000000, 3},
        {link_address, 0x00005A01, 0x10005A00, 4},
    };
    for (const auto& [from, status_before, status_after, k0_before] : cases) {
        Rig rig(any_image(), from);
        rig.set_cp0(config, k0_before);
        rig.set_cp0(status, status_before);
        ASSERT_EQ(rig.run(), Ending::handed_off); // nothing writes them later either
        EXPECT_THAT(rig.events({Event::cp0_write, Event::ehb}),
                    ElementsAre(cp0_write(watch_lo, 0), cp0_write(watch_hi, 0), cp0_write(cause, 0),
                                cp0_write(status, status_after), Event{Event::ehb},
                                cp0_write(config, config_of_24kc | 3), cp0_write(count, 0),
                                cp0_write(compare, 0), Event{Event::ehb}));
    }
}

} // namespace
