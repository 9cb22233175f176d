// The front door: `make image`, `make boot` and their refusals.
#include <gmock/gmock.h>

#include <map>

#include "image/files.h"
#include "image/payload.h"
#include "image/text.h"
#include "tests/support/rig.h"
#include "tests/support/samples.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using Files = std::map<std::string, Bytes>;

Files contents_of(const fs::path& folder) {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename()] = entry.is_directory() ? Bytes{} : read_file(entry);
    }
    return files;
}

// With "b .; nop" as its first instructions, so that it does not crash.
Bytes spinning(const Bytes& kernel) {
    return with_bytes(kernel, 0, {0x10, 0x00, 0xFF, 0xFF, 0, 0, 0, 0});
}

// Stands in for a command, once `folder` is on the PATH.
void fake_command(const Scratch& folder, const std::string& name, const std::string& script) {
    write_file(folder / name, "#!/bin/sh\n" + script + "\n");
    fs::permissions(folder / name, fs::perms::owner_all);
}

MATCHER(Succeeds, "") {
    *result_listener << arg.output;
    return arg.status == 0;
}

class Make : public testing::Test {
protected:
    struct Refusal {
        Command settings;
        std::vector<std::string> mentions;
    };

    std::string as_kernel(const std::string& name, ByteView contents) const {
        return "KERNEL=" + scratch.put(name, contents);
    }

    std::string as_payload(const std::string& name, ByteView contents) const {
        return "PAYLOAD=" + scratch.put(name, contents);
    }

    Bytes packed_by(const std::string& tool) const {
        return bytes_of(run({tool, "-c", scratch / "good.bin"}).output);
    }

    Image built() const { return Image::read(scratch / "out"); }

    // A copy of all that `make image` needs. Returns its path.
    std::string checkout(const std::string& name) const {
        std::string copy = scratch / name;
        fs::create_directory(copy);
        EXPECT_THAT(run({"cp", "-r", "Makefile", "packages.txt", "scripts", "startup", "console",
                         "loader", "image", copy}),
                    Succeeds());
        return copy;
    }

    // Each ends with one error that says these things, and with the previous image untouched.
    static void expect(const std::vector<Refusal>& refusals) {
        in_parallel(refusals.size(), [&](size_t index) {
            auto [command, mentions] = refusals[index];
            SCOPED_TRACE(testing::PrintToString(command));
            const Scratch place;
            fs::create_directory(place / "out");
            place.put("out/loader.elf", bytes_of("previous"));

            command.push_back("image");
            const Finished finished = place.make(command);
            EXPECT_NE(finished.status, 0);
            EXPECT_THAT(finished.output,
                        testing::MatchesRegex("error: [^\n]*; [^\n]*\nmake: [^\n]*\n"));
            for (const std::string& mention : mentions) {
                EXPECT_THAT(finished.output, HasSubstr(mention));
            }
            EXPECT_EQ(contents_of(place / "out"), (Files{{"loader.elf", bytes_of("previous")}}));
        });
    }

    // The setting that makes the build run `script` in place of mv.
    std::string with_mv(const std::string& script) const {
        fake_command(scratch, "mv", script);
        return "PATH=" + scratch.path().string() + ":" + environment("PATH");
    }

    const Scratch scratch;
    const Bytes kernel = sample_kernel(20'000);
    const Bytes payload = compress(kernel);
    const std::string good_kernel = as_kernel("good.bin", kernel);
};

TEST_F(Make, ImageCarriesTheKernelInAPayloadThatXzUnpacks) {
    const Finished finished = scratch.make({"image", good_kernel});
    ASSERT_THAT(finished, Succeeds());
    const Image image = built();
    EXPECT_EQ(read_file(scratch / "out/loader.bin"), image.container.segment);
    EXPECT_EQ(contents_of(scratch / "out").size(), 3U);
    EXPECT_THAT(finished.output,
                HasSubstr(text("must have ", image.stack_top() + 31'960 - 0x80000000, " bytes")));

    const ByteView carried = image.payload();
    EXPECT_THAT(Bytes(carried.begin(), carried.begin() + header_size),
                testing::ElementsAre(0x6D, 0, 0, 0x80, 0, 0x20, 0x4E, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(bytes_of(run({"xz", "-dc", scratch.put("k.lzma", carried)}).output), kernel);

    // With no end marker, a larger size runs out of stream.
    EXPECT_EQ(Rig(image).run(), Ending::handed_off);
    EXPECT_EQ(Rig(image.with_payload(with_size({carried.begin(), carried.end()}, 30'000))).run(),
              Ending::spinning);
}

TEST_F(Make, ImageTakesAReadyPayloadByteForByte) {
    const Bytes marked = with_size(xz_payload(kernel), kernel.size());
    const Bytes cases[] = {
        payload,
        marked,
        with_bytes(first_bytes(payload, payload.size() + 40), payload.size(), noise(40)),
        with_bytes(first_bytes(marked, marked.size() + 40), marked.size(), noise(40)),
        with_bytes(with_bytes(payload, 1, {0, 0, 0, 0}), header_size, {1}), // fields that go unread
        compress(kernel, {8, 4, 4}),
    };
    for (const Bytes& ready : cases) {
        ASSERT_THAT(scratch.make({"image", as_payload("k.lzma", ready)}), Succeeds());
        EXPECT_EQ(built().container.segment, Image::link(ready).container.segment);
    }
}

TEST_F(Make, LargestKernelBootsAndEndsDirectlyBelowTheLoader) {
    const Bytes largest = with_bytes(Bytes(largest_kernel), largest_kernel - 100, noise(100));
    ASSERT_THAT(scratch.make({"image", as_kernel("large.bin", largest)}), Succeeds());
    BoardOptions options = Rig::default_options();
    options.instruction_limit.reset();
    Rig rig(built(), load_address, options);
    ASSERT_EQ(rig.run(), Ending::handed_off);
    EXPECT_TRUE(rig.read(load_address, largest_kernel) == largest);
}

TEST_F(Make, RefusesBadInputFiles) {
    const Bytes elf = read_file("/bin/sh");
    expect({
        {{}, {"KERNEL=", "PAYLOAD="}},
        {{good_kernel, as_payload("good.lzma", payload)}, {"good.bin", "good.lzma", "only one"}},
        {{"KERNEL=" + scratch / "absent"}, {"absent", "No such file"}},
        {{"KERNEL=/proc/sys/vm/drop_caches"}, {"drop_caches", "Permission denied"}}, // even to root
        {{"PAYLOAD=" + scratch.path().string()}, {scratch.path(), "folder"}},
        {{"KERNEL=/dev/zero"}, {"/dev/zero", "device"}},
        {{as_kernel("empty.bin", {})}, {"empty.bin is empty"}},
        {{as_payload("empty.lzma", {})}, {"empty.lzma is empty"}},
        {{as_kernel("vmlinux", elf)}, {"vmlinux", "objcopy -O binary"}},
        {{as_payload("vmlinux.lzma", compress(elf))}, {"vmlinux.lzma", "objcopy -O binary"}},
        {{as_kernel("k.gz", packed_by("gzip"))}, {"k.gz is a gzip file", "gzip -d"}},
        {{as_kernel("k.xz", packed_by("xz"))}, {"k.xz is an xz file", "xz -d"}},
        {{as_kernel("k.img", with_bytes(kernel, 0, {0x27, 0x05, 0x19, 0x56}))},
         {"k.img is a uImage file", "flat kernel"}},
        {{as_kernel("sized", payload)}, {"sized is an LZMA-alone file", "PAYLOAD="}},
        {{as_kernel("padded", first_bytes(payload, payload.size() + 99))}, {"LZMA-alone"}},
        {{as_kernel("unsized", xz_payload(kernel))}, {"unsized is an LZMA-alone file", "xz -d"}},
        {{as_kernel("big.bin", Bytes(largest_kernel + 1))},
         {"big.bin", "24772609", "24772608", "LINK_ADDR"}},
    });
}

TEST_F(Make, NeverOverwritesItsInput) {
    fs::create_directory(scratch / "out");
    fs::create_directory_symlink("out", scratch / "link");
    for (const std::string& input :
         {as_kernel("out/loader.bin", kernel), as_kernel("link/loader.debug", kernel),
          as_payload("out/./loader.elf", payload)}) {
        const Files before = contents_of(scratch / "out");
        const Finished finished = scratch.make({"image", input});
        EXPECT_NE(finished.status, 0);
        EXPECT_THAT(finished.output, HasSubstr(" is the output " + scratch / "out/loader."));
        EXPECT_TRUE(contents_of(scratch / "out") == before) << input;
    }
}

TEST_F(Make, TakesFlatKernelsThatBeginLikeAPayload) {
    const Bytes like_linux = with_bytes(kernel, 0, Bytes(1024));
    const Bytes cases[] = {
        like_linux,
        // "j 0x80060400; li a0, 0" and zeros: a header and a clean stream for four bytes.
        with_bytes(like_linux, 0, {0x08, 0x01, 0x81, 0x00, 0x24, 0x04, 0x00, 0x00}),
        with_bytes(kernel, 0, first_bytes(payload, header_size)),
        with_bytes(kernel, 0, first_bytes(xz_payload(kernel), header_size)),
    };
    for (const Bytes& flat : cases) {
        EXPECT_THAT(scratch.make({"image", as_kernel("flat.bin", flat)}), Succeeds());
    }
}

TEST_F(Make, RefusesPayloadsThatDoNotUnpackExactly) {
    const Bytes from_xz = xz_payload(kernel);
    const auto refusal = [&](const std::string& name, const Bytes& bad,
                             std::vector<std::string> mentions) {
        mentions.push_back(name);
        return Refusal{{as_payload(name, bad)}, mentions};
    };
    expect({
        refusal("short", first_bytes(payload, 12), {"12 bytes", "13"}),
        refusal("properties", with_bytes(payload, 0, {225}), {"byte 225", "below 225"}),
        refusal("k.xz", packed_by("xz"), {"byte 253"}),
        refusal("unstated", from_xz, {"all ones", "KERNEL="}),
        refusal("high", with_bytes(payload, 9, {1}), {"4294987296", "high half"}),
        refusal("zero", with_size(payload, 0), {"0 bytes"}),
        refusal("large", with_size(payload, largest_kernel + 1), {"24772609", "24772608"}),
        refusal("header", first_bytes(payload, header_size), {"truncated", "after 0 of the 20000"}),
        refusal("cut", first_bytes(payload, payload.size() - 1), {"truncated", "20000"}),
        refusal("flipped", with_bytes(payload, 100, noise(4)), {"damaged", "20000"}),
        refusal("small", with_size(payload, 19'999), {"holds more", "19999"}),
        refusal("early", with_size(from_xz, 20'001), {"end marker after 20000 of the 20001"}),
    });
}

TEST_F(Make, RefusesSettingsThatCannotWork) {
    const auto refusal = [&](const std::string& setting, std::vector<std::string> mentions) {
        mentions.push_back(setting.substr(0, setting.find('=')));
        return Refusal{{good_kernel, setting}, mentions};
    };
    expect({
        refusal("LOAD_ADDR=0x60000", {"0x60000", "KSEG0", "0x80000000"}),
        refusal("LOAD_ADDR=0x180060000", {"KSEG0"}),
        refusal("LOAD_ADDR=0x80060800", {"0x80060800", "0x1000"}),
        refusal("LOAD_ADDR=0x80060000;", {"not a number"}),
        refusal("LINK_ADDR=0xA0000000", {"KSEG0", "0x9FFFFFFF"}),
        refusal("LINK_ADDR=0x81800010", {"cache line", "0x20"}),
        refusal("LINK_ADDR=0x80060000", {"not above"}),
        refusal("LINK_ADDR=0x9FFF8000", {"KSEG0 ends"}),
        refusal("LINK_ADDR=0x8FFFF000", {"0x90000000"}),
        refusal("UART_BASE=0xA0060000", {"0x80060000"}),
        refusal("UART_BASE=0xA1808000", {"0x81800000"}),
        refusal("UART_BASE=0x18020000", {"KSEG1", "0xA0000000"}),
        refusal("UART_BASE=0xB8020002", {"word"}),
        refusal("UART_BASE=0xBFFFFFEC", {"KSEG1", "0xBFFFFFE8"}),
        refusal("RAM_SIZE=lots", {"32M"}),
        refusal("RAM_SIZE=16M", {"good.bin", "16777216"}),
        refusal("TARGET_NAME=100%", {"format string"}),
        refusal("TARGET_NAME=a\nb", {"0x0A"}),
        refusal("TARGET_NAME=" + std::string(228, 'n'), {"228", "227", "256"}),
    });
}

TEST_F(Make, ImageMayJustFitBelowTheLinkAddressAndInRam) {
    const Bytes small = compress(spinning(sample_kernel(1000)), {0, 1, 4});
    const std::string input = as_payload("k.lzma", small);
    const Image image = Image::link(small);
    const uint32_t moved = image.globals() - link_address;
    const uint32_t ram = image.stack_top() + 13'528 - 0x80000000;

    EXPECT_THAT(scratch.make({"boot", input, "LINK_ADDR=" + hex(load_address + moved)}),
                Succeeds());
    EXPECT_THAT(scratch.make({"boot", input, text("RAM_SIZE=", ram)}), Succeeds());
    expect({
        {{input, "LINK_ADDR=" + hex(load_address + moved - 32)},
         {"k.lzma", text(moved), text(moved - 32)}},
        {{input, text("RAM_SIZE=", ram - 1)}, {"k.lzma", text(ram), text(ram - 1)}},
    });
}

TEST_F(Make, NamesAreOnlyText) {
    const std::string hostile = R"(a "b" 'c'; $(error x) `false` $HOME \ # ??/ é)";
    std::string name = hostile;
    name.resize(227, '"'); // the longest that fits
    const std::string file = hostile.substr(0, hostile.find('/'));
    const Finished finished = scratch.make(
        {"boot", as_kernel(file, spinning(kernel)), "TARGET_NAME=" + name, "BOOTARGS=" + hostile});
    EXPECT_THAT(finished, Succeeds());
    EXPECT_THAT(finished.output, HasSubstr("Tarnvik kernel loader for " + name + "\n\r"));
}

TEST_F(Make, ImageIsNeverStale) {
    ASSERT_THAT(scratch.make({"image", good_kernel, "TARGET_NAME=old", "UART_BASE=0xB8030000"}),
                Succeeds());
    const Bytes other = noise(kernel.size());
    const fs::path file = scratch.put("good.bin", other);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1000));
    ASSERT_THAT(scratch.make({"image", good_kernel}), Succeeds());
    EXPECT_EQ(built().container.segment, Image::link(compress(other)).container.segment);
}

TEST_F(Make, AnInterruptDoesNotPartTheThreeFiles) {
    const std::string interrupted = with_mv(R"(
        command -p mv "$1" "$2" "$5"
        for signal in HUP INT QUIT TERM; do kill -$signal $PPID $$; done
        command -p mv "$1" "$3" "$4" "$5")");
    EXPECT_THAT(scratch.make({"image", good_kernel, interrupted}), Succeeds());
    EXPECT_EQ(contents_of(scratch / "out").size(), 3U);
}

TEST_F(Make, CheckoutsThatShareAnOutputFolderEachShipTheirOwnLoader) {
    const std::string first = checkout("first");
    const std::string second = checkout("second");
    ASSERT_THAT(run({"sed", "-i", "s/fatal error/FATAL ERROR/", second + "/console/format.cpp"}),
                Succeeds());
    for (const std::string& copy : {first, second}) {
        ASSERT_THAT(make({"-C", copy, "-j8", "image", good_kernel, "O=" + scratch / "out"}),
                    Succeeds());
    }
    const Bytes shipped = built().container.segment;
    EXPECT_THAT(std::string(shipped.begin(), shipped.end()), HasSubstr("FATAL ERROR"));
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "out/loader.work")) {
        EXPECT_FALSE(entry.path().stem() == "stage") << "a build left " << entry.path();
    }
}

TEST_F(Make, SameInputsGiveTheSameBytesFromAnyFolderAndUnderAParentMake) {
    const std::string copy = checkout("another 'folder'");
    ASSERT_THAT(make({"-C", copy, "-j8", "-rR", "CC=false", "CXX=false",
                      "HOSTCC=", "HOSTCXX=", "image", good_kernel}),
                Succeeds());
    ASSERT_THAT(scratch.make({"image", good_kernel}), Succeeds());
    for (const auto& [name, contents] : contents_of(scratch / "out")) {
        EXPECT_TRUE(read_file(fs::path(copy) / "build" / name) == contents) << name;
    }

    // Cleaning takes what a killed build left, too.
    ASSERT_THAT(make({"-C", copy, "image", good_kernel, with_mv("kill -KILL $PPID")}),
                testing::Not(Succeeds()));
    write_file(copy + "/build/mine", "not the build's");
    ASSERT_THAT(make({"-C", copy, "clean"}), Succeeds());
    EXPECT_THAT(contents_of(copy + "/build"), testing::ElementsAre(testing::Key("mine")));
}

TEST_F(Make, BootRunsTheDemoKernelAtAnyAddressesAndLeavesTheUsersImageAlone) {
    fs::create_directory(scratch / "out");
    const std::string mine = scratch.put("out/loader.elf", bytes_of("mine"));
    const std::pair<Command, std::string> cases[] = {
        {{"boot", "BOOTARGS=one two"}, started_text + "Demo kernel: a0=00000003 a1=8005"},
        {{"boot", "BOOTARGS=one", "LOAD_ADDR=0x80100000", "LINK_ADDR=0x88000020",
          "UART_BASE=0xB8500FF0"},
         "at 80100000...\n\r\n\rDemo kernel: a0=00000002 a1=800f"},
        {{"boot", "LOAD_ADDR=0x80000000", "UART_BASE=0xA0050000", "RAM_SIZE=32M"},
         "at 80000000...\n\r\n\rDemo kernel: a0=00000000 a1=00000000 a2=00000000 a3=02000000\n\r"},
    };
    for (const auto& [command, console] : cases) {
        const Finished finished = scratch.make(command);
        EXPECT_THAT(finished, Succeeds());
        EXPECT_THAT(finished.output, HasSubstr(console));
    }
    EXPECT_EQ(read_file(mine), bytes_of("mine"));
}

TEST_F(Make, BootFailsIfTheKernelIsNotStarted) {
    const Finished finished = scratch.make({"boot", "LINK_ADDR=0x90000000"}); // past all RAM
    EXPECT_NE(finished.status, 0);
    EXPECT_THAT(finished.output, HasSubstr("error: the loader did not start the kernel"));
}

TEST_F(Make, BootFailsIfTheKernelCrashesButNotIfItStalls) {
    const std::string crashed = "error: the loader did its part, but the kernel crashed: at ";
    const std::tuple<Bytes, bool, std::string> cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, false, crashed + "0x80060000"},       // no MIPS32 instruction
        {{0, 0, 0, 0, 0x8C, 0x02, 0, 0}, false, crashed + "0x80060004"}, // nop; lw v0, 0(zero)
        {{0x42, 0, 0, 0x20}, true, "waits for an interrupt"},            // wait
    };
    for (const auto& [code, succeeds, report] : cases) {
        const Finished finished = scratch.make({"boot", as_kernel("k.bin", code)});
        EXPECT_EQ(finished.status == 0, succeeds) << report;
        EXPECT_THAT(finished.output, HasSubstr(report));
    }
}

TEST(Packages, OnlyTheMissingOnesAreInstalled) {
    const Scratch scratch;
    const auto install = [&] {
        return run(
            {"env", "PATH=" + scratch.path().string(), "scripts/install-packages.sh", "lint"});
    };
    fake_command(scratch, "clang-format", "");
    EXPECT_NE(install().status, 0);
    EXPECT_THAT(install().output, HasSubstr("missing: clang-tidy; there is no apt"));

    fake_command(scratch, "apt-get", "echo apt-get $*");
    fake_command(scratch, "sudo", "echo sudo $*");
    fake_command(scratch, "id", "echo 1000");
    EXPECT_THAT(install().output,
                testing::MatchesRegex("Installing [^\n]*: clang-tidy\nsudo apt-get [^\n]*update\n"
                                      "sudo [^\n]* install --no-install-recommends clang-tidy\n"));

    fake_command(scratch, "clang-tidy", "");
    EXPECT_EQ(install().status, 0);
    EXPECT_EQ(install().output, "");
}

} // namespace
