/*
 * Calls the loader's console functions one at a time in a simulated machine and checks the UART
 * output byte for byte. The fixture starts a fresh rig for each test; strings are placed in the
 * machine's memory and passed by address, then the ending and the output are compared. The two
 * Uart tests build their own rig, since they need a UART that stays busy.
 */
#include <gmock/gmock.h>

#include <variant>

#include "tests/support/rig.h"
#include "tests/support/samples.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;

std::string times(size_t count, char character) {
    std::string repeated(count, character);
    return repeated;
}

class Console : public testing::Test {
protected:
    using Argument = std::variant<uint32_t, std::string>;

    struct Printing {
        std::string format;
        // A number goes over as the word itself, a string as the address it was placed at.
        std::vector<Argument> arguments;
        std::string wire;
    };

    void SetUp() override { rig.start_up(); }

    // One rig serves all cases, even after a call that ended spinning. Each case is compared with
    // its own text alone, so output of an earlier one must not show up again.
    void expect(Ending ending, const std::vector<Printing>& cases) {
        for (const auto& [format, arguments, wire] : cases) {
            std::vector<uint32_t> words = {rig.place(format)};
            for (const Argument& argument : arguments) {
                const auto* string = std::get_if<std::string>(&argument);
                words.push_back(string != nullptr ? rig.place(*string)
                                                  : std::get<uint32_t>(argument));
            }
            EXPECT_EQ(rig.call("console_printf", words), ending) << format;
            EXPECT_EQ(rig.console(), wire) << format;
        }
    }

    Rig rig{any_image()};
};

// The CR follows an LF whatever stands before it: \r\n becomes \r\n\r. NULs go out too, because
// the length ends the text.
TEST_F(Console, WritesEveryByteWithCrBehindLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\n\rb"}, {"\n\n", "\n\r\n\r"}, {"\r\n", "\r\n\r"},
        {"\r", "\r"},       {"\0\0"s, "\0\0"s},   {"A\0"s, "A\0"s},
    };
    for (const auto& [text, wire] : cases) {
        const auto length = static_cast<uint32_t>(text.size());
        // The ? behind the text would reach the wire if the call went past its length.
        EXPECT_EQ(rig.call("console_write", {0xFFFFFFFF, rig.place(text + "?"), length}),
                  Ending::arrived);
        EXPECT_EQ(rig.console(), wire);
    }
}

TEST_F(Console, LeavesTheUartAloneWithNothingToSend) {
    const uint32_t nowhere = 0x9F000000; // reading it is a fault
    // As signed numbers the last two lengths are negative; they too must end the call before the
    // buffer is read.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {rig.place(""), 1}, {nowhere, 0}, {nowhere, 0xFFFFFFFF}, {nowhere, 0x80000000}};
    for (const auto& [buffer, length] : cases) {
        EXPECT_EQ(rig.call("console_write", {0, buffer, length}), Ending::arrived) << length;
        EXPECT_THAT(rig.trace().events, IsEmpty()) << length;
    }
}

// The wait comes both before and after a store. A store makes the UART busy for two polls, so the
// wait behind 0x7F sees busy, busy, ready, and the one before 0x80 sees ready at once.
TEST(Uart, WaitsForThreAloneAroundEachSignExtendedCharacter) {
    BoardOptions options = Rig::default_options();
    // Busy sets all bits but 0x20 and ready sets that one alone, so a wait on another bit would
    // end too early or not at all.
    options.uart = {.busy_polls = 2, .lsr_when_busy = ~0x20U, .lsr_when_ready = 0x20};
    Rig rig(any_image(), load_address, options);
    rig.start_up();
    ASSERT_EQ(rig.call("console_write", {0, rig.place("\x7F\x80"), 2}), Ending::arrived);

    const Event busy{Event::uart_poll, 0, ~0x20U};
    const Event ready{Event::uart_poll, 0, 0x20};
    EXPECT_THAT(rig.trace().events,
                ElementsAre(busy, busy, ready, Event{Event::uart_store, 0, 0x7F}, busy, busy, ready,
                            ready, Event{Event::uart_store, 0, 0xFFFFFF80}, busy, busy, ready));
}

TEST(Uart, OneThatStaysBusyHoldsTheBoot) {
    BoardOptions options = Rig::default_options();
    // The wait has no time limit of its own, so the instruction limit has to end the run.
    options.uart.busy_polls = UINT32_MAX;
    options.instruction_limit = 1'000'000;
    Rig rig(any_image(), load_address, options);
    EXPECT_EQ(rig.run(), Ending::out_of_time);
    EXPECT_EQ(rig.console(), "");
}

TEST_F(Console, PrintNumberWritesItsFieldAndNoMore) {
    const struct {
        // The value is a magnitude and negative only asks for the sign, hence -0. Flags count as
        // whole words: 0x100 is set.
        uint32_t value, base, negative;
        int32_t width;
        // Zeros go behind the sign, other padding before it: -00042 but ***-42. Left adjustment
        // fills with spaces even if the pad character is 0.
        uint32_t left_adjust, pad_char, upper_case;
        std::string field;
    } cases[] = {
        {0, 10, 0, 0, 0, ' ', 0, "0"},
        {0, 10, 1, 0, 0, ' ', 0, "-0"},
        {0, 16, 0, 8, 0, '0', 0, "00000000"},
        {12345, 10, 0, 3, 0, ' ', 0, "12345"},
        {42, 10, 0, 5, 0, ' ', 0, "   42"},
        {42, 10, 0, -5, 0, ' ', 0, "42"},
        {42, 10, 1, INT32_MIN, 0, '0', 0, "-42"},
        {42, 10, 0, 5, 1, '0', 0, "42   "},
        {42, 10, 0x100, 6, 0x100, '0', 0, "-42   "},
        {42, 10, 1, 6, 0, '0', 0, "-00042"},
        {42, 10, 1, 4, 0, '0', 0, "-042"},
        {42, 10, 1, 3, 0, '0', 0, "-42"},
        {42, 10, 1, 2, 0, '0', 0, "-42"},
        {42, 10, 1, 6, 0, '*', 0, "***-42"},
        {0xFFFFFFFF, 2, 1, 0, 0, ' ', 0, "-" + times(32, '1')},
        {0xFFFFFFFF, 8, 0, 0, 0, ' ', 0, "37777777777"},
        {0xFFFFFFFF, 10, 0, 0, 0, ' ', 0, "4294967295"},
        {0x19AF, 16, 0, 0, 0, ' ', 0, "19af"},
        {0x19AF, 16, 0, 0, 0, ' ', 0x100, "19AF"},
        {36 * 35 + 10, 36, 0, 0, 0, ' ', 0, "za"},
        {1, 10, 1, 256, 0, '0', 0, "-" + times(254, '0') + "1"},
        {7, 0, 1, 5, 0, ' ', 0, ""},
        {7, 1, 1, 5, 0, ' ', 0, ""},
        {7, 37, 1, 5, 0, ' ', 0, ""},
    };
    for (const auto& [value, base, negative, width, left_adjust, pad_char, upper_case, field] :
         cases) {
        // One # lies before the buffer and the rest behind it, so reading all 300 back reveals a
        // stray write on either side, a closing NUL included. Width 5 gives 1 + 5 + 294.
        const uint32_t buffer = rig.place(times(300, '#')) + 1;
        ASSERT_EQ(
            rig.call("print_number", {buffer, value, base, negative, static_cast<uint32_t>(width),
                                      left_adjust, pad_char, upper_case}),
            Ending::arrived);
        EXPECT_EQ(rig.processor().get(v0), field.size()) << field;
        EXPECT_EQ(rig.read(buffer - 1, 300), bytes_of("#" + field + times(299 - field.size(), '#')))
            << field;
    }
}

// A precision is read but has no effect: %.5d prints 3 as 3. The minus flag overrides the zero
// flag, so %-05d fills with spaces.
TEST_F(Console, PrintfConvertsNumbers) {
    expect(Ending::arrived,
           {
               {"%b %o %O %x %X", {5U, 8U, 63U, 0xABCU, 0xABCU}, "101 10 77 abc ABC"},
               {"%d %D %d %d",
                {0xFFFFFFFF, 0x80000000, 0x7FFFFFFFU, 0U},
                "-1 -2147483648 2147483647 0"},
               {"%u %U %x", {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF}, "4294967295 2147483648 ffffffff"},
               {"%5d|%-5d|%05d|%-05d|", {-42U, -42U, -42U, -42U}, "  -42|-42  |-0042|-42  |"},
               {"%00d %005d %10d %d", {7U, 7U, 7U, 7U}, "7 00007          7 7"},
               {"%ld %l-04.9x|%.5d %.d", {1U, 2U, 3U, 4U}, "1 2   |3 4"},
           });
}

// Only the low byte of a character counts: 0x1241 prints A. A lone NUL is dropped, yet %3c sends
// two spaces and the NUL. Neither width nor precision cuts a string.
TEST_F(Console, PrintfConvertsCharactersAndStrings) {
    expect(Ending::arrived,
           {
               {"%c%1c%-1c|%3c|%-3c|%03c", {0x1241U, 66U, 67U, 68U, 69U, 70U}, "ABC|  D|E  |  F"},
               {"[%c][%1c][%3c]", {0x100U, 0U, 0U}, "[][][  \0]"s},
               {"[%s][%3s][%-3s]", {"", "", ""}, "[][   ][   ]"},
               {"%2s|%5s|%-5s|%05s|%.1s",
                {"abc", "abc", "abc", "abc", "abc"},
                "abc|  abc|abc  |  abc|abc"},
               {"%s%c%d", {"%d\n", 10U, 3U}, "%d\n\r\n\r3"},
           });
}

// An unknown conversion prints its own character and takes no argument, so the next %d still gets
// the 1. In %0-5d the minus comes too late: it is printed, and 5d follows as plain text.
TEST_F(Console, PrintfPrintsWhatIsNoConversionAndKeepsTheArgument) {
    expect(Ending::arrived, {
                                {"", {}, ""},
                                {"%%%-5%%99999999999%%d", {1U}, "%%%1"},
                                {"%i%p%B%C%S%\n%\xE9%d",
                                 {1U},
                                 "ipBCS\n\r\xE9"
                                 "1"},
                                {"%lld %-ld %5ld %d", {1U}, "ld ld ld 1"},
                                {"%0-5d %--d %5-d %.2-d %..d %d", {1U}, "-5d -d -d -d .d 1"},
                                {"a%\0b"s, {}, "a"},
                                {"a%l-0999.5\0b"s, {}, "a"},
                            });
}

// The limit holds for each run of plain text and each field, not for the whole output: three
// pieces of 256 make 768.
TEST_F(Console, PrintfTakes256Characters) {
    const std::string longest = times(256, 'a');
    expect(Ending::arrived, {
                                {longest + "%s" + longest, {longest}, times(768, 'a')},
                                {"%256d", {1U}, times(255, ' ') + "1"},
                                {"%-256c", {65U}, "A" + times(255, ' ')},
                                {"%0000000000256s", {"a"}, times(255, ' ') + "a"},
                                {"%.99999999999d", {1U}, "1"},
                            });
}

// The piece that is too long is left out whole, but what came before it stays. Widths must not
// slip through by overflow: 2147483648 is negative in 32 signed bits, and 4294967297 would wrap to
// 1.
TEST_F(Console, PrintfStopsForGoodAt257) {
    const std::string fatal = "fatal error in lp_Print!";
    expect(Ending::spinning, {
                                 {"%d" + times(257, 'a'), {1U}, "1" + fatal},
                                 {"a%257x", {1U}, "a" + fatal},
                                 {"%257c", {65U}, fatal},
                                 {"%-257s", {""}, fatal},
                                 {"%s", {times(257, 'a')}, fatal},
                                 {"%2560d", {1U}, fatal},
                                 {"%2147483648d", {1U}, fatal},
                                 {"%4294967297d", {1U}, fatal},
                             });
}

} // namespace
