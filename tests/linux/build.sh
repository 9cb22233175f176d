#!/bin/sh
# Builds one test kernel, as FOLDER/BOARD.bin, from the source tree FOLDER/source and the
# program FOLDER/init.
#
# usage: tests/linux/build.sh ath79|malta FOLDER
set -eu
[ "${V-}" != 1 ] || set -x

board=$1
folder=$(realpath "$2")
objects=$folder/$board

# Linux's build has no use for our settings. The fixed stamps keep the kernel, and with it the
# benchmark's figures, the same from build to build; only its build IDs vary with the folder.
kbuild() {
    env -i PATH="$PATH" make -s -j"$(nproc)" -C "$folder/source" O="$objects" \
        ARCH=mips CROSS_COMPILE="$CROSS_COMPILE" KBUILD_BUILD_USER=tarnvik \
        KBUILD_BUILD_HOST=tarnvik KBUILD_BUILD_VERSION=1 \
        KBUILD_BUILD_TIMESTAMP=1970-01-01T00:00Z "$@" >&2
}

mkdir -p "$objects"
cp "$folder/init" "$objects/init.elf"
touch -d @0 "$objects/init.elf" # its date goes into the kernel
cat >"$objects/initramfs.list" <<EOF
dir /dev 755 0 0
nod /dev/console 600 0 0 c 5 1
file /init init.elf 755 0 0
EOF
cat tests/linux/common.config "tests/linux/$board.config" >"$objects/wanted.config"
kbuild KCONFIG_ALLCONFIG="$objects/wanted.config" allnoconfig

case $board in
ath79)
    kbuild vmlinux.bin dtbs
    cat "$objects/arch/mips/boot/vmlinux.bin" "$objects"/arch/mips/boot/dts/qca/ar9132_*.dtb
    ;;
malta)
    kbuild load-y=0xffffffff80060000 vmlinux.bin
    cat "$objects/arch/mips/boot/vmlinux.bin"
    ;;
esac >"$objects/flat.bin"
mv "$objects/flat.bin" "$folder/$board.bin"
