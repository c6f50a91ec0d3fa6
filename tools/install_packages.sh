#!/bin/sh
# Installs what the named groups of packages.txt list and this machine lacks.
set -eu

if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: assuming that what tools/packages.txt lists is installed." >&2
    exit 0
fi

missing=
for group in "$@"; do
    for package in $(sed -n "s/^$group  *//p" "$(dirname "$0")/packages.txt"); do
        dpkg-query --show --showformat='${db:Status-Status}\n' "$package" 2>/dev/null |
            grep -qx installed || missing="$missing $package"
    done
done
[ -n "$missing" ] || exit 0

install="apt-get install --yes --no-install-recommends$missing"
if [ "$(id -u)" = 0 ]; then
    as_root=
elif sudo --non-interactive true 2>/dev/null; then
    as_root=sudo
else
    echo "Packages are missing. Run: sudo sh -c 'apt-get update && $install'" >&2
    exit 1
fi

echo "Installing$missing"
# A source that has nothing to do with these packages may be out of reach.
$as_root apt-get update -qq || true
$as_root env DEBIAN_FRONTEND=noninteractive $install -qq -o DPkg::Lock::Timeout=120 >/dev/null
