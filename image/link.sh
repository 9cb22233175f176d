#!/bin/sh
# Links FOLDER/loader.debug around FOLDER/payload.lzma, with FOLDER/settings.ld and settings.h.
# The Makefile exports the commands and the objects that are the same in every image.
#
# usage: image/link.sh FOLDER
set -eu
[ "${V-}" != 1 ] || set -x

folder=$1
$MIPS_CXX -ffile-prefix-map="$PWD"=. -include "$folder/settings.h" -c loader/boot.cpp -o "$folder/boot.o"
$MIPS_AS -g0 -DPAYLOAD_FILE="\"$folder/payload.lzma\"" -c startup/payload.S -o "$folder/payload.o"
$MIPS_LD --orphan-handling=error -T "$folder/settings.ld" -T startup/layout.ld \
    "$folder/boot.o" $LOADER_OBJECTS "$folder/payload.o" -o "$folder/loader.debug"
