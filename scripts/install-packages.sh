#!/bin/sh
# Installs the missing packages of the given groups of packages.txt. With none missing it says
# nothing and does not call apt.
#
# usage: scripts/install-packages.sh GROUP...
set -eu

wanted=" $* "
missing=
while read -r group package sign; do
    case $wanted in
    *" $group "*) ;;
    *) continue ;;
    esac
    case $sign in
    /*) [ -e "$sign" ] ;;
    *) command -v "$sign" >/dev/null ;;
    esac || missing="$missing $package"
done <packages.txt
[ -n "$missing" ] || exit 0

give_up() {
    echo "error: these Debian packages are missing:$missing; $1" >&2
    exit 1
}

command -v apt-get >/dev/null || give_up "there is no apt here, so install their equivalents"
as_root=
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || give_up "there is no sudo here, so install them as root"
    as_root=sudo
fi

echo "Installing missing packages${as_root:+ through sudo}:$missing"
# One unreachable source need not stop us: the install says if it lacks something.
$as_root apt-get -qq update || true
$as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -qq -o DPkg::Lock::Timeout=300 install --no-install-recommends $missing
