// Reading the payload's header and unpacking its stream, on the board.
#include <gmock/gmock.h>

#include <atomic>

#include "image/payload.h"
#include "image/text.h"
#include "tests/support/rig.h"
#include "tests/support/samples.h"
#include "tests/support/stream_writer.h"

namespace {

using testing::AnyOf;

// A boot that starts the kernel or ends in a data error, having written just `output`.
struct Unpacking {
    std::string name;
    Bytes payload;
    Ending ending;
    // No value means that memory is not checked; an empty `Bytes` claims that nothing was written
    // below the link address.
    std::optional<Bytes> output;
};

constexpr Ending starts = Ending::handed_off;
constexpr Ending halts = Ending::spinning;

void expect(const std::vector<Unpacking>& cases) {
    in_parallel(cases.size(), [&](size_t index) {
        const auto& [name, payload, ending, output] = cases[index];
        SCOPED_TRACE(name);
        Rig rig(Image::link(payload));
        EXPECT_EQ(rig.run(), ending);
        EXPECT_EQ(rig.console(), ending == starts ? started_text : data_error_text);
        if (output) {
            // Whole ranges are compared, so one byte written past the end fails even where the
            // bytes read back agree. An empty kernel leaves no range.
            std::vector<Range> expected;
            if (!output->empty()) {
                expected.push_back(
                    {load_address, static_cast<uint32_t>(load_address + output->size())});
            }
            EXPECT_EQ(rig.output(), expected);
            EXPECT_EQ(rig.read(load_address, output->size()), *output);
        }
    });
}

// The properties byte is (pb * 5 + lp) * 9 + lc: 93 is (2 * 5 + 0) * 9 + 3, and 224 is the highest
// valid value. The workspace takes 4 * (1846 + (768 << (lc + lp))) bytes, for 93 that is 4 * (1846
// + 6144) = 31,960.
TEST(Header, SetsTheGlobalsAndSizesTheWorkspace) {
    const struct {
        uint8_t properties;
        uint32_t lc, lp, pb, workspace_size;
    } cases[] = {
        {0, 0, 0, 0, 10'456},  {8, 8, 0, 0, 793'816}, {9, 0, 1, 0, 13'528},
        {45, 0, 0, 1, 10'456}, {93, 3, 0, 2, 31'960}, {224, 8, 4, 4, 12'590'296},
    };
    const Bytes payload = StreamWriter().payload(0);
    const Image image = Image::link(payload);
    for (const auto& [properties, lc, lp, pb, workspace_size] : cases) {
        SCOPED_TRACE(int{properties});
        Rig rig(image.with_payload(with_bytes(payload, 0, {properties})));
        ASSERT_EQ(rig.run(), starts);
        const uint32_t probs = image.stack_top();
        // The five bytes still counted as remaining are the whole stream: the globals keep the
        // position just behind the header, even after the decoder has run.
        EXPECT_EQ(rig.globals(), (Globals{5, image.end() - 5, lc, lp, pb, probs, 0, load_address}));

        EXPECT_EQ(rig.trace().written.ranges().back(), (Range{probs, probs + workspace_size}));
        Bytes even_odds;
        while (even_odds.size() < workspace_size) {
            // With kernel size 0 no symbol is decoded, so the probabilities still hold their
            // starting value, one half, as 32-bit words.
            append_big_endian(even_odds, 0x400);
        }
        EXPECT_TRUE(rig.read(probs, workspace_size) == even_odds);
    }
}

// 225 is the first value past the valid ones. The size is too large as well, so the console's text
// shows that the properties are judged first, while the globals show that the size had already
// been read.
TEST(Header, IsReadWholeBeforeBadPropertiesHaltTheBoot) {
    for (const uint8_t properties : {225, 255}) {
        const Bytes payload = with_bytes(StreamWriter().payload(0xFF81A2F3), 0, {properties});
        Rig rig(Image::link(payload));
        EXPECT_EQ(rig.run(), halts);
        EXPECT_EQ(rig.console(), bad_properties_text);
        EXPECT_EQ(rig.globals(),
                  (Globals{5, rig.image().end() - 5, 0, 0, 0, 0, 0xFF81A2F3, load_address}));
    }
}

TEST(Decompress, UnpacksWhatEncodersWrite) {
    const Bytes kernel = sample_kernel(50'000);
    // The header has to state the true length, because a size of all ones, the format's mark for
    // an unknown length, is refused.
    const auto from_xz = [&](const char* options) {
        return Unpacking{options, with_size(xz_payload(kernel, options), kernel.size()), starts,
                         kernel};
    };
    expect({
        {"our own", compress(kernel), starts, kernel},
        from_xz("lc=0,lp=0,pb=0"),
        from_xz("lc=3,lp=0,pb=2"),
        from_xz("lc=0,lp=4,pb=4"),
        {"lc 8, lp 4, pb 4, which xz does not write", compress(kernel, {8, 4, 4}), starts, kernel},
    });
}

// The same 4000 bytes of noise stand at the start and again 8,396,608 bytes later. The 16 MiB
// dictionary lets the encoder look back that far, which preset 0 alone does not.
TEST(Decompress, MatchReachesBackOver8MiB) {
    const Bytes twice = noise(4000);
    const size_t distance = (8 << 20) + 2 * twice.size();
    const Bytes kernel = with_bytes(first_bytes(twice, distance + twice.size()), distance, twice);
    const Bytes payload = with_size(xz_payload(kernel, "preset=0,dict=16MiB"), kernel.size());
    // Noise hardly compresses, so two separate copies would need about 8000 bytes. Without a real
    // match the test would prove nothing.
    ASSERT_LT(payload.size(), 2 * twice.size()) << "the second copy is no match";
    expect({{"from xz", payload, starts, kernel}});
}

// The size is a 64-bit little-endian field at offset 5, so its high half starts at 9. Taken as 64
// bits, the changed size would be far over the limit; the boot starts only if the low half alone
// counts.
TEST(Decompress, IgnoresWhatItDoesNotNeed) {
    const Bytes kernel = sample_kernel(50'000);
    const Bytes payload = compress(kernel);
    expect({
        {"dictionary size 0", with_bytes(payload, 1, {0, 0, 0, 0}), starts, kernel},
        {"the size's high half", with_bytes(payload, 9, {1, 2, 3, 4}), starts, kernel},
        {"the stream's first byte", with_bytes(payload, header_size, {0xFF}), starts, kernel},
        {"bytes after the stream", first_bytes(payload, payload.size() + 99), starts, kernel},
    });
}

// The match copies 6 bytes from 3 back, so it overlaps its own output and turns "abc" into
// "abcabcabc". Size 5 ends inside it, after three literals and two copied bytes.
TEST(Decompress, EndsAtTheStatedSizeOrACleanEndMarker) {
    const auto stream = StreamWriter().literals("abc").match(3, 6);
    const Bytes marked = StreamWriter(stream).end_marker().payload(9);
    // The marker can still be decoded, but the range decoder's code is then not zero at the end.
    // The cast wraps 255 round to 0.
    const Bytes unfinished =
        with_bytes(marked, marked.size() - 1, {static_cast<uint8_t>(marked.back() + 1)});
    const Bytes whole = bytes_of("abcabcabc");
    // With size 100 the output before the halt is left open. Four stream bytes are too few even
    // for an empty kernel, since the range decoder takes in five before its first symbol.
    expect({
        {"size 0", stream.payload(0), starts, Bytes{}},
        {"a size inside a match", stream.payload(5), starts, bytes_of("abcab")},
        {"the exact size", stream.payload(9), starts, whole},
        {"a size past the stream", stream.payload(100), halts, {}},
        {"a marker at the size is not read", unfinished, starts, whole},
        {"an early marker", with_size(marked, 1000), starts, whole},
        {"an early marker that leaves the decoder unfinished", with_size(unfinished, 1000), halts,
         whole},
        {"size 0 with four stream bytes", first_bytes(stream.payload(0), header_size + 4), halts,
         Bytes{}},
    });
}

// A distance may equal the number of bytes written so far but not exceed it, and the halt comes
// before the bad match writes anything. LZMA codes distance 3 as 2, in slot 2 without extra bits,
// and 200 as 199, in slot 15 with extra bits, so near and far distances take different paths
// through the decoder.
TEST(Decompress, NeverReachesBackBeforeTheKernel) {
    const std::string many = std::string(199, '.') + "!";
    const auto after = [](const std::string& text) { return StreamWriter().literals(text); };
    expect({
        {"back to the first byte", after("abc").match(3, 2).payload(5), starts, bytes_of("abcab")},
        {"one too far", after("abc").match(4, 2).payload(5), halts, bytes_of("abc")},
        {"far back to the first byte", after(many).match(200, 2).payload(202), starts,
         bytes_of(many + "..")},
        {"far, and one too far", after(many).match(201, 2).payload(202), halts, bytes_of(many)},
        {"repeats", after("a").short_repeat().repeat(3).payload(5), starts, bytes_of("aaaaa")},
        {"a match first", after("").match(1, 2).payload(2), halts, Bytes{}},
        {"a repeat first", after("").repeat(2).payload(2), halts, Bytes{}},
        {"a short repeat first", after("").short_repeat().payload(1), halts, Bytes{}},
    });
}

// The limit is 0x81800000 - 0x80060000 = 24,772,608, so the largest kernel ends where the loader
// begins. Added to the load address in 32 bits, a size of all ones would wrap round to 0x8005FFFF,
// which lies below the loader.
TEST(Decompress, RefusesASizeThatWouldReachTheLoader) {
    const auto stream = StreamWriter().literals("abc").end_marker();
    expect({
        {"the limit", stream.payload(largest_kernel), starts, bytes_of("abc")},
        {"one more", stream.payload(largest_kernel + 1), halts, Bytes{}},
        {"all ones", stream.payload(UINT32_MAX), halts, Bytes{}},
    });
}

// Here the limit is 0x80800000 - 0x80100000 = 0x700000. The size is a fixed field of the header,
// so these payloads are equally long and one build can hold each of them.
TEST(Decompress, SizeLimitFollowsTheAddressSettings) {
    const auto stream = StreamWriter().literals("abc").end_marker();
    const Scratch scratch;
    const Finished build =
        scratch.make({"image", "PAYLOAD=" + scratch.put("k.lzma", stream.payload(3)),
                      "LOAD_ADDR=0x80100000", "LINK_ADDR=0x80800000"});
    ASSERT_EQ(build.status, 0) << build.output;
    const Image image = Image::read(scratch / "out");
    EXPECT_EQ(Rig(image.with_payload(stream.payload(0x700000)), 0x80100000).run(), starts);
    EXPECT_EQ(Rig(image.with_payload(stream.payload(0x700001)), 0x80100000).run(), halts);
}

// Boots a damaged image. Whatever else happens, the loader must keep to its own memory.
Outcome boot_within_bounds(const Image& image) {
    Rig rig(image);
    rig.start_up();
    // Startup copies the image and clears the globals. Dropping those records leaves what happens
    // from `boot_kernel` on.
    rig.clear_records();
    Outcome outcome = rig.run();
    if (outcome == starts) {
        EXPECT_EQ(rig.console(), started_text);
    } else {
        EXPECT_EQ(outcome, halts);
        EXPECT_THAT(rig.console(), AnyOf(bad_properties_text, data_error_text));
        EXPECT_THAT(rig.events({Event::cache}), testing::IsEmpty());
    }

    const Globals globals = rig.globals();
    const uint32_t workspace_size = 4 * (1846 + (768 << (globals.lc + globals.lp)));
    // Adding the touched ranges to a copy of the allowed ones changes nothing exactly when they
    // lie inside. After bad properties lc and lp are still 0, which allows for the smallest
    // workspace, 10,456 bytes.
    const auto expect_within = [&](const RangeSet& touched, RangeSet allowed) {
        allowed.add({load_address, load_address + std::min(globals.kernel_size, largest_kernel)});
        allowed.add({image.globals(), image.initial_sp()});
        allowed.add({image.stack_top(), image.stack_top() + workspace_size});
        RangeSet both = allowed;
        for (const Range& range : touched.ranges()) {
            both.add(range);
        }
        EXPECT_EQ(both.ranges(), allowed.ranges());
    };
    expect_within(rig.trace().written, {});

    // The header is read whole, even where the image ends inside it.
    RangeSet readable;
    readable.add(
        {link_address, std::max<uint32_t>(image.end(), image.payload_start() + header_size)});
    expect_within(rig.trace().read, readable);
    return outcome;
}

TEST(Damage, AnyFlippedBitEndsInTheKernelOrAHalt) {
    const Bytes kernel = sample_kernel(300);
    const Bytes payload = with_size(xz_payload(kernel, "lc=1,lp=2,pb=2"), kernel.size());
    const Image image = Image::link(payload);
    std::atomic<size_t> halted = 0;
    in_parallel(8 * payload.size(), [&](size_t bit) {
        SCOPED_TRACE(text("bit ", bit));
        Bytes damaged = payload;
        // `%` binds tighter than `<<`: bit 13 is mask 0x20 in byte 1.
        damaged[bit / 8] ^= 1 << bit % 8;
        halted += boot_within_bounds(image.with_payload(damaged)) == halts ? 1 : 0;
    });
    // Both endings occur: there is no checksum, and some bits are not looked at.
    EXPECT_GT(halted, 0U);
    EXPECT_LT(halted, 8 * payload.size());
}

// Each length needs its own link, as `with_payload` takes only equal lengths. The lengths run from
// 0, with no header at all, to the full payload, the one that has to start.
TEST(Damage, AnyTruncationEndsInAHalt) {
    const Bytes payload = compress(sample_kernel(300));
    in_parallel(payload.size() + 1, [&](size_t length) {
        SCOPED_TRACE(text("length ", length));
        EXPECT_EQ(boot_within_bounds(Image::link(first_bytes(payload, length))),
                  length == payload.size() ? starts : halts);
    });
}

TEST(Damage, AHeaderCutShortIsNotCompletedFromWhatLiesBehindTheImage) {
    // Zeros there would read as the rest of the header and a stream for a kernel of zeros.
    const Image image = Image::link(first_bytes(StreamWriter().payload(1), 6));
    Rig rig(image);
    // Startup rounds the length it copies up to a multiple of 32, so some of these zeros can move
    // along, right behind the image's end.
    rig.write(load_address + image.container.segment.size(), Bytes(32));
    EXPECT_EQ(rig.run(), halts);
    EXPECT_EQ(rig.console(), data_error_text);
}

} // namespace
