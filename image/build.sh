#!/bin/sh
# Builds a boot image in OUTPUT, for the Makefile, which exports the settings and the tools.
# Nothing is kept from one image to the next, so none is ever stale, and OUTPUT gets no file
# until all three are whole.
#
# usage: image/build.sh OUTPUT
set -eu
[ "${V-}" != 1 ] || set -x

output=$1
for file in loader.debug loader.bin loader.elf; do
    if [ "$KERNEL$PAYLOAD" -ef "$output/$file" ]; then
        printf 'error: %s is the output %s, which the build replaces; move it or set another O\n' \
            "$KERNEL$PAYLOAD" "$output/$file" >&2
        exit 1
    fi
done

mkdir -p "$output"
stage=$(mktemp -d "$WORK/stage.XXXXXX") # if we are killed outright, `make clean` finds it there
trap 'rm -rf "$stage"' EXIT
trap 'exit 1' HUP INT QUIT PIPE TERM

"$IMAGE_TOOL" settings "$stage"
"$IMAGE_TOOL" payload "$stage"
image/link.sh "$stage"
summary=$("$IMAGE_TOOL" container "$stage")
trap '' HUP INT QUIT PIPE TERM # the three files change together; mv inherits this
mv -f "$stage/loader.debug" "$stage/loader.bin" "$stage/loader.elf" "$output"
printf '%s\n' "$output/$summary"
