#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the checks use,
# when any is missing and this runs as root with apt-get; otherwise it names
# the missing packages and leaves it to the caller.
#
#     tools/install-deps.sh [extra packages...]
set -euo pipefail

packages=(cmake g++ make libgtest-dev pkg-config binutils
          clang libclang-rt-14-dev clang-format clang-tidy cppcheck valgrind
          libxml2-dev shared-mime-info iso-codes util-linux "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$p")
done
[ ${#missing[@]} = 0 ] && exit 0

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "missing Debian packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 1
fi
