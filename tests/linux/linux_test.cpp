// Real Linux, started by the real image.
#include <gmock/gmock.h>

#include <iostream>
#include <random>

#include "image/files.h"
#include "image/settings.h"
#include "image/text.h"
#include "tests/support/rig.h"

namespace {

using testing::HasSubstr;

std::string kernel(const std::string& board) {
    return environment("WORK") + "/linux/" + board + ".bin";
}

// New in each run, so it can only have come through the command line.
std::string new_token() {
    return text("token-", std::random_device()());
}

// Two runs of one image: the first shows that Linux comes up with its command line, the second
// that the loader unpacked every byte.
TEST(Linux, Ath79KernelGetsItsCommandLineOnOurBoard) {
    const Scratch scratch;
    const std::string arguments = "console=ttyS0,115200 " + new_token();
    const Finished boot = scratch.make(
        {"boot", "KERNEL=" + kernel("ath79"), "RAM_SIZE=32M", "BOOTARGS=" + arguments});
    std::cout << boot.output;
    ASSERT_EQ(boot.status, 0);
    EXPECT_THAT(boot.output, HasSubstr(started_text + "Linux version 6.1"));
    // The line end directly behind the arguments shows that nothing was added to them.
    EXPECT_THAT(boot.output, HasSubstr("Kernel command line: " + arguments + "\r\n"));
    EXPECT_THAT(boot.output, Not(HasSubstr("WARNING")));
    // 32M is 32 * 1024K, so the kernel has learned the RAM size.
    EXPECT_THAT(boot.output, HasSubstr("K/32768K available"));
    EXPECT_THAT(boot.output, HasSubstr("this board has no timer"));

    const Image image = Image::read(scratch / "out");
    const Bytes flat = read_file(kernel("ath79"));
    BoardOptions options = Rig::default_options();
    // The limit grows with the payload. It needs 64 bits: 250 times anything above 17,179,869 no
    // longer fits in 32.
    options.instruction_limit = uint64_t{250} * image.payload_size;
    Rig rig(image, load_address, options);
    ASSERT_EQ(rig.run(), Ending::handed_off);
    // Compared at the handoff, before the kernel can change its own memory.
    EXPECT_TRUE(rig.read(load_address, flat.size()) == flat);
}

TEST(Linux, MaltaKernelReachesUserSpaceUnderQemu) {
    // Malta has no UART like ours, so the loader talks to a word of RAM that always says THRE.
    const Scratch scratch;
    const Finished image =
        scratch.make({"image", "KERNEL=" + kernel("malta"), "UART_BASE=0xA0050000"});
    ASSERT_EQ(image.status, 0) << image.output;
    // A big-endian word with only bit 0x20 set. It goes to physical 0x50014, which is UART_BASE +
    // 0x14 seen through KSEG1, so it must move along with UART_BASE.
    const std::string thre = scratch.put("thre", Bytes{0, 0, 0, 0x20});

    const std::string token = new_token();
    // A hang ends in a failing status after 120 seconds. With -no-reboot, the restart that init
    // asks for ends QEMU instead of booting again.
    const Finished qemu = run({"timeout",
                               "120",
                               "qemu-system-mips",
                               "-M",
                               "malta",
                               "-cpu",
                               "24Kc",
                               "-m",
                               "64",
                               "-no-reboot",
                               "-nodefaults",
                               "-display",
                               "none",
                               "-serial",
                               "stdio",
                               "-kernel",
                               scratch / "out/loader.elf",
                               "-append",
                               "console=ttyS0 -- " + token,
                               "-device",
                               "loader,addr=0x50014,force-raw=on,file=" + thre});
    std::cout << qemu.output;
    EXPECT_EQ(qemu.status, 0);
    // Linux hands init what follows the -- on its command line, so the token in this line proves
    // that user space ran and got it.
    EXPECT_THAT(qemu.output, HasSubstr("init: my argument is " + token + "\r\n"));
}

} // namespace
