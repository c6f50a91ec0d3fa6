#!/bin/sh
# build.sh target|host [TARGET...]: brings a build tree up to date, quietly unless that fails.
set -eu
cd "$(dirname "$0")/.."
tree=build/$1
toolchain=
[ "$1" = host ] || toolchain=--toolchain=$PWD/cmake/arm-none-eabi.cmake
shift

mkdir -p "$tree"
exec 9>"$tree.lock"
flock 9

quietly() {
    "$@" >"$tree.log" 2>&1 || { cat "$tree.log" >&2; exit 1; }
}

if [ ! -f "$tree/build.ninja" ]; then
    echo "Compiling in $tree"
    quietly cmake -G Ninja -S . -B "$tree" ${toolchain:+"$toolchain"}
fi
quietly ninja --quiet -C "$tree" "$@"
