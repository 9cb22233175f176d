// The whole road, from the boot loader's jump to the kernel's first instruction.
#include <gmock/gmock.h>

#include "tests/support/rig.h"
#include "tests/support/samples.h"
#include "tests/support/stream_writer.h"

namespace {

TEST(Boot, KernelIsUnpackedAndStarted) {
    const Image& image = any_image();
    for (const uint32_t from : {load_address, link_address}) {
        Rig rig(image, from);
        ASSERT_EQ(rig.run(), Ending::handed_off);
        EXPECT_EQ(rig.console(), started_text);
        EXPECT_EQ(rig.read(load_address, 1000), sample_kernel(1000));
        EXPECT_EQ(rig.globals(), (Globals{image.payload_size - 13, image.payload_start() + 13, 1, 2,
                                          2, image.stack_top(), 1000, load_address}));
        EXPECT_EQ(rig.trace().events.back(), (Event{Event::uart_poll, 0, 0x60}));
    }
}

TEST(Boot, KernelGetsBootArguments) {
    const std::array<uint32_t, 4> cases[] = {
        {0x11111111, 0x22222222, 0x33333333, 0x44444444},
        {0, 0xFFFFFFFF, load_address + 8, link_address},
    };
    for (const auto& arguments : cases) {
        Rig rig(any_image());
        for (uint32_t i = 0; i < arguments.size(); ++i) {
            rig.processor().set(a0 + i, arguments[i]);
        }
        ASSERT_EQ(rig.run(), Ending::handed_off);
        for (uint32_t i = 0; i < arguments.size(); ++i) {
            EXPECT_EQ(rig.processor().get(a0 + i), arguments[i]) << "a" << i;
        }
    }
}

TEST(Boot, KernelIsEnteredByAPlainJumpWithTheStackReleased) {
    const Image& image = any_image();
    Rig rig(image);
    ASSERT_EQ(rig.run(), Ending::handed_off);
    EXPECT_TRUE(is_plain_jr(rig.trace().last_jump));
    EXPECT_EQ(rig.processor().get(sp), image.initial_sp());
    for (const Range& range : rig.trace().written.ranges()) {
        EXPECT_TRUE(range.end <= image.initial_sp() || range.begin >= image.stack_top()) << range;
    }
}

TEST(Boot, EveryLineOfTheStatedSizeIsFlushedBetweenTheLastTwoMessages) {
    // The marker ends the stream after 100 bytes; the flush goes by the header all the same.
    const auto stream = StreamWriter().literals(std::string(100, 'k')).end_marker();
    const Image image = Image::link(stream.payload(0));
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},  {1, 1},  {32, 1},   {33, 2},
                                                   {64, 2}, {65, 3}, {1000, 32}};
    for (const auto& [size, lines] : cases) {
        Rig rig(image.with_payload(stream.payload(size)));
        rig.start_up();
        rig.clear_records();
        ASSERT_EQ(rig.run(), Ending::handed_off);

        std::vector<Event> expected;
        for (const char character : started_text) {
            expected.push_back({Event::uart_store, 0, static_cast<uint32_t>(character)});
        }
        const std::vector<Event> flush = flush_of(load_address, lines);
        const auto last_message = static_cast<ptrdiff_t>(started_text.find("Starting"));
        expected.insert(expected.begin() + last_message, flush.begin(), flush.end());
        EXPECT_EQ(rig.events({Event::uart_store, Event::cache, Event::sync}), expected) << size;
    }
}

TEST(Boot, LoaderStaysSmall) {
    const Image& image = any_image();
    EXPECT_LE(image.payload_start() - link_address, 11U * 1024);
    Rig rig(image);
    ASSERT_EQ(rig.run(), Ending::handed_off);
    EXPECT_LE(image.initial_sp() - rig.trace().lowest_frame, 1024U);
}

} // namespace
