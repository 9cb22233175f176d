# Tarnvik's front door. `make help` lists the goals and the settings.

# ---- Settings ------------------------------------------------------------------------------------

LOAD_ADDR     ?= 0x80060000
LINK_ADDR     ?= 0x81800000
UART_BASE     ?= 0xB8020000
TARGET_NAME   ?= AR7XXX/AR9XXX
O             ?= build
DEBIAN_CROSS  := mips-linux-gnu-
CROSS_COMPILE ?= $(DEBIAN_CROSS)

# Not CC and CXX, which a firmware tree empties or points at its cross compilers. And never empty:
# a recipe would then start with a flag's "-", which tells Make to ignore its failure.
override HOSTCC  := $(or $(HOSTCC),gcc)
override HOSTCXX := $(or $(HOSTCXX),g++)

# These are only text. Make does not expand them and no recipe spells them out: the tools read
# them from the environment.
TEXT_SETTINGS := KERNEL PAYLOAD BOOTARGS LOAD_ADDR LINK_ADDR UART_BASE TARGET_NAME RAM_SIZE
$(foreach name,$(TEXT_SETTINGS),$(eval override export $(name) := $$(value $(name))))
MAKEOVERRIDES :=

# O is the exception, since Make names its targets with it.
override O := $(patsubst ~/%,$(HOME)/%,$(value O))
SPECIAL := ; : , % = ' " ` \ $$ & | < > ( ) [ ] { } * ? \#
ifneq ($(words $(O))$(strip $(foreach sign,$(SPECIAL),$(findstring $(sign),$(O)))$(filter -% ~%,$(O))),1)
$(error O is "$(O)", but Make cannot build in a folder whose name is empty, starts with - or ~, \
	or holds a blank or one of $(SPECIAL); choose another, or make a symbolic link to it)
endif

define HELP
make image KERNEL=vmlinux.bin    compress a flat kernel and build $(O)/loader.elf around it
make image PAYLOAD=kernel.lzma   the same, from a ready LZMA-alone file
make boot [KERNEL=... | PAYLOAD=...] [BOOTARGS="..."]
                                 build the image and boot it on the emulated board;
                                 with no input, boot a demo kernel
make test                        test the MIPS code and the build step
make test-linux                  build two small Linux kernels and boot them
make bench [KERNEL=...]          measure speed and size, by default with a Linux kernel
make lint                        run clang-format and clang-tidy
make clean                       remove all that was built

LOAD_ADDR      where the image is loaded, and the kernel unpacked and entered ($(LOAD_ADDR))
LINK_ADDR      where the loader moves to ($(LINK_ADDR))
UART_BASE      the UART's KSEG1 address ($(UART_BASE))
TARGET_NAME    the name in the banner ($(TARGET_NAME))
RAM_SIZE       the board's RAM, in bytes or like 32M: an image that needs more is refused
O              the output folder ($(O))
CROSS_COMPILE  the cross toolchain's prefix ($(CROSS_COMPILE))
HOSTCC         the host's C compiler ($(HOSTCC))
HOSTCXX        the host's C++ compiler ($(HOSTCXX))
V=1            show every command
endef

MAKEFLAGS += --no-builtin-rules
.DELETE_ON_ERROR:
.PHONY: help image boot test test-linux bench lint clean packages always

help:
	@$(info $(HELP)):

ifeq ($(V),1)
Q   :=
say := @:
else
Q   := @
say := @printf '  %-6s %s\n'
endif

# All but the three files of the image is built under WORK.
WORK := $(O)/loader.work
SDK  := /usr/include/lzma

WARNINGS := -Wall -Wextra -Werror

# ---- Packages ------------------------------------------------------------------------------------

# One call for all goals, so that `make -j` never starts two installs. Whoever names another cross
# compiler brings their own.
GROUPS_image      := image $(if $(filter $(DEBIAN_CROSS),$(CROSS_COMPILE)),cross)
GROUPS_boot       := board
GROUPS_test       := board test
GROUPS_test-linux := board test linux qemu
GROUPS_bench      := board test $(if $(KERNEL),,linux)
GROUPS_lint       := board test lint

packages:
	$(Q)scripts/install-packages.sh $(sort $(foreach goal,image $(MAKECMDGOALS),$(GROUPS_$(goal))))

SDK_SOURCES := $(addprefix $(SDK)/,LzmaDec.c LzmaEnc.c LzFind.c)
$(SDK_SOURCES): | packages ;

# ---- MIPS code -----------------------------------------------------------------------------------

MIPS_TARGET := -EB -mabi=32 -march=mips32r2 -msoft-float -ffreestanding
MIPS_TARGET += -mno-abicalls -fno-pic -G0     # absolute addresses: nothing sets up gp
MIPS_TARGET += -D_LZMA_PROB32                 # the decoder's probabilities are whole words
MIPS_TARGET += -I. -Iloader/libc -isystem $(SDK)

MIPS_FLAGS := $(MIPS_TARGET) $(WARNINGS) -g
MIPS_FLAGS += -nostdinc -iwithprefix include  # the compiler's own headers, and no C library's
MIPS_FLAGS += -mno-branch-likely              # deprecated, and slow on the 74K
MIPS_FLAGS += -mno-check-zero-division        # nothing would catch the trap
MIPS_FLAGS += -fno-jump-tables -fno-tree-switch-conversion  # no tables among the messages
MIPS_FLAGS += -ffunction-sections             # so that the link drops what is not used
MIPS_FLAGS += -fdata-sections                 # so that it can put the globals in order
MIPS_FLAGS += -fno-stack-protector -fno-asynchronous-unwind-tables  # there is no runtime

# A boot spends nearly all its time in the decoder, so that is built for speed and the rest for size.
# After an edit here, `make bench` shows what it is worth.
DECODER_FLAGS := -O3
DECODER_FLAGS += -fno-schedule-insns          # scheduling before allocation spills registers
DECODER_FLAGS += -flive-range-shrinkage       # keeps values in registers for less long
DECODER_FLAGS += -frename-registers           # more delay slots filled

MIPS_LANGUAGE := -std=c++20 -fno-exceptions -fno-rtti

MIPS_AS  := $(CROSS_COMPILE)gcc $(MIPS_FLAGS) -Wa,--fatal-warnings
MIPS_CC  := $(CROSS_COMPILE)gcc $(MIPS_FLAGS) $(DECODER_FLAGS)
MIPS_CXX := $(CROSS_COMPILE)g++ $(MIPS_FLAGS) $(MIPS_LANGUAGE) -Os
MIPS_LD  := $(CROSS_COMPILE)ld -EB --fatal-warnings --gc-sections
MIPS_LD  += --nmagic                          # the link address need not be on a page boundary

MIPS_SOURCES := $(sort $(wildcard startup/*.cpp console/*.cpp loader/*.cpp loader/libc/*.cpp))
mips_objects  = $(patsubst %,$(WORK)/mips/%.o,$(basename $(1)))

# boot.cpp holds the target name, so image/link.sh compiles it for each image.
LOADER_SOURCES := startup/startup.S $(filter-out loader/boot.cpp,$(MIPS_SOURCES)) sdk/LzmaDec.c
LOADER_OBJECTS := $(call mips_objects,$(LOADER_SOURCES))
DEMO_OBJECTS   := $(call mips_objects,board/demo_kernel.cpp $(filter console/%,$(MIPS_SOURCES)))

# ---- Host code -----------------------------------------------------------------------------------

HOST_TARGET := -I. -isystem $(SDK) -std=c++20
HOST_CXX    := $(HOSTCXX) $(HOST_TARGET) $(WARNINGS) -O2
HOST_CC     := $(HOSTCC) -O2 -D_7ZIP_ST  # the encoder's threaded match finder is not packaged

host_objects = $(patsubst %,$(WORK)/host/%.o,$(basename $(1)))

IMAGE_SOURCES := $(filter-out %/main.cpp,$(wildcard image/*.cpp))
BOARD_SOURCES := $(filter-out %/main.cpp %/demo_kernel.cpp,$(wildcard board/*.cpp))
TEST_SOURCES  := $(wildcard tests/*_test.cpp)

IMAGE_OBJECTS   := $(call host_objects,$(IMAGE_SOURCES) $(SDK_SOURCES:$(SDK)/%=sdk/%))
BOARD_OBJECTS   := $(call host_objects,$(BOARD_SOURCES)) $(IMAGE_OBJECTS)
SUPPORT_OBJECTS := $(call host_objects,$(wildcard tests/support/*.cpp)) $(BOARD_OBJECTS)

IMAGE_TOOL := $(WORK)/tarnvik-image
BOARD_TOOL := $(WORK)/tarnvik-board
TESTS      := $(WORK)/tests
LINUX_TEST := $(WORK)/linux-test
BENCH      := $(WORK)/bench

$(IMAGE_TOOL): $(call host_objects,image/main.cpp) $(IMAGE_OBJECTS)
$(BOARD_TOOL): $(call host_objects,board/main.cpp) $(BOARD_OBJECTS)
$(TESTS):      $(call host_objects,$(TEST_SOURCES)) $(SUPPORT_OBJECTS)
$(LINUX_TEST): $(call host_objects,tests/linux/linux_test.cpp) $(SUPPORT_OBJECTS)
$(BENCH):      $(call host_objects,tests/bench.cpp) $(SUPPORT_OBJECTS)

$(IMAGE_TOOL):          LIBRARIES :=
$(BOARD_TOOL) $(BENCH): LIBRARIES := -lunicorn
$(TESTS) $(LINUX_TEST): LIBRARIES := -lunicorn -lgmock -lgtest -lgtest_main -pthread

$(IMAGE_TOOL) $(BOARD_TOOL) $(TESTS) $(LINUX_TEST) $(BENCH):
	$(say) LD $@
	$(Q)$(HOSTCXX) $^ $(LIBRARIES) -o $@

# ---- Compiling -----------------------------------------------------------------------------------

# Rewritten only when a command changes, which then rebuilds every object. WORK counts too: the
# lists of headers name their objects by it, and would be lost on another spelling of O. So does
# this folder: time stamps cannot tell that the objects came from another checkout.
COMMANDS := $(WORK)/commands
$(COMMANDS): always | packages
	$(Q)mkdir -p $(@D)
	$(Q)commands="$$(pwd -P)"' $(WORK) $(MIPS_AS) $(MIPS_CC) $(MIPS_CXX) $(HOST_CC) $(HOST_CXX)'; \
		echo "$$commands" | cmp -s - $@ || echo "$$commands" >$@

# The prefix map keeps this folder's name out of loader.debug.
define compile
	$(say) $(1) $<
	$(Q)mkdir -p $(@D)
	$(Q)$(2) -ffile-prefix-map="$$PWD"=. -MD -MP -c $< -o $@
endef

$(WORK)/mips/%.o: %.S $(COMMANDS)
	$(call compile,MIPS,$(MIPS_AS))
$(WORK)/mips/%.o: %.cpp $(COMMANDS)
	$(call compile,MIPS,$(MIPS_CXX))
$(WORK)/mips/sdk/%.o: $(SDK)/%.c $(COMMANDS)
	$(call compile,MIPS,$(MIPS_CC))
$(WORK)/host/%.o: %.cpp $(COMMANDS)
	$(call compile,HOST,$(HOST_CXX))
$(WORK)/host/sdk/%.o: $(SDK)/%.c $(COMMANDS)
	$(call compile,HOST,$(HOST_CC))

-include $(wildcard $(foreach side,mips host,$(WORK)/$(side)/*/*.d $(WORK)/$(side)/*/*/*.d))

# ---- Images and the board ------------------------------------------------------------------------

# For the scripts, and for the tests, which call Make and image/link.sh in their turn.
export V WORK CROSS_COMPILE HOSTCC HOSTCXX IMAGE_TOOL LOADER_OBJECTS MIPS_AS MIPS_CXX MIPS_LD

IMAGE_NEEDS := $(IMAGE_TOOL) $(LOADER_OBJECTS)
BOOT_NEEDS  := $(IMAGE_NEEDS) $(BOARD_TOOL) $(DEMO_OBJECTS)

image: $(IMAGE_NEEDS)
	$(Q)image/build.sh $(O)

ifneq ($(KERNEL)$(PAYLOAD),)
boot: image $(BOARD_TOOL)
	$(Q)$(BOARD_TOOL) $(O)/loader.elf
else
DEMO := $(O)/loader.work/demo
boot: $(BOOT_NEEDS)
	$(Q)mkdir -p $(DEMO)
	$(Q)$(IMAGE_TOOL) settings $(DEMO)
	$(Q)$(MIPS_LD) -T $(DEMO)/settings.ld -T board/demo_kernel.ld $(DEMO_OBJECTS) -o $(DEMO)/kernel.elf
	$(Q)$(CROSS_COMPILE)objcopy -O binary $(DEMO)/kernel.elf $(DEMO)/kernel.bin
	$(Q)KERNEL=$(DEMO)/kernel.bin image/build.sh $(DEMO)
	$(Q)$(BOARD_TOOL) $(DEMO)/loader.elf
endif

# ---- Tests ---------------------------------------------------------------------------------------

test: $(TESTS) $(BOOT_NEEDS)
	$(Q)$(TESTS)

LINUX         := $(WORK)/linux
LINUX_ARCHIVE := /usr/src/linux-source-6.1.tar.xz

test-linux: $(LINUX_TEST) $(BOOT_NEEDS) $(LINUX)/ath79.bin $(LINUX)/malta.bin
	$(Q)$(LINUX_TEST)

bench: $(BENCH) $(IMAGE_NEEDS) $(if $(KERNEL),,$(LINUX)/ath79.bin)
	$(Q)$(BENCH) "$${KERNEL:-$(LINUX)/ath79.bin}"

$(LINUX_ARCHIVE): | packages ;

$(LINUX)/source.unpacked: $(LINUX_ARCHIVE)
	$(say) UNPACK $<
	$(Q)rm -rf $(LINUX)/source && mkdir -p $(LINUX)/source
	$(Q)tar -xf $< -C $(LINUX)/source --strip-components=1
	$(Q)touch $@

$(LINUX)/init: $(call mips_objects,tests/linux/init.cpp)
	$(Q)mkdir -p $(@D)
	$(Q)$(CROSS_COMPILE)ld -EB --fatal-warnings --strip-all $< -o $@

$(LINUX)/%.bin: tests/linux/%.config tests/linux/common.config tests/linux/build.sh \
		$(LINUX)/source.unpacked $(LINUX)/init
	$(say) LINUX $@
	$(Q)tests/linux/build.sh $* $(LINUX)

# ---- Lint and clean ------------------------------------------------------------------------------

ALL_CODE  := $(wildcard $(foreach room,startup console loader image board tests,\
	$(room)/*.cpp $(room)/*.h $(room)/*/*.cpp $(room)/*/*.h))
TIDY_MIPS := $(addprefix tidy/,$(MIPS_SOURCES) board/demo_kernel.cpp tests/linux/init.cpp)
TIDY_HOST := $(filter-out $(TIDY_MIPS),$(addprefix tidy/,$(filter %.cpp,$(ALL_CODE))))
.PHONY: $(TIDY_MIPS) $(TIDY_HOST)

$(TIDY_MIPS): TIDY_FLAGS := --target=mips-linux-gnu $(MIPS_TARGET) $(MIPS_LANGUAGE) -DTARGET_NAME='""'
$(TIDY_HOST): TIDY_FLAGS := $(HOST_TARGET)
$(TIDY_MIPS) $(TIDY_HOST): tidy/%: | packages
	$(say) TIDY $*
	$(Q)clang-tidy --quiet $* -- $(TIDY_FLAGS) $(WARNINGS) -fno-caret-diagnostics

lint: $(TIDY_MIPS) $(TIDY_HOST)
	$(Q)clang-format --dry-run --Werror $(ALL_CODE)

# Only our own files go: O may be any folder.
clean:
	$(Q)rm -rf $(O)/loader.work $(addprefix $(O)/loader.,elf bin debug)
	$(Q)rmdir $(O) 2>/dev/null || true

ifneq ($(filter clean,$(MAKECMDGOALS)),)
.NOTPARALLEL:
endif
