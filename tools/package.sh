#!/usr/bin/env bash
# Builds the Debian packages of xmlmin with Debian's own tools, has lintian
# check them, and checks what a user gets: unpacked into a scratch root, they
# must give working consumers of both libraries (CMake and pkg-config), the C
# smoke program and a working profiles.
#
#     tools/package.sh [--if-available] OUTDIR
#
# OUTDIR receives the upstream source archive (xmlmin_VERSION.orig.tar.xz),
# the Debian source package (.dsc, .debian.tar.xz), the binary packages with
# their -dbgsym companions, the .buildinfo and .changes files, build.log and
# lintian.txt. The Debian tools write their results beside the directory they
# build in, so the build runs in a copy of the tree inside OUTDIR and the
# tree itself stays as it is. The Debian packages this needs are the
# `package` group of tools/install-deps.sh. With --if-available, missing ones
# end the script with status 77 (a skipped test) and the reason.
set -euo pipefail

usage() {
    echo "usage: $0 [--if-available] OUTDIR" >&2
    exit 2
}
optional=0
out=
for arg in "$@"; do
    case $arg in
        --if-available) optional=1 ;;
        -*) usage ;;
        *) [ -z "$out" ] || usage; out=$arg ;;
    esac
done
[ -n "$out" ] || usage

root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "package: $*" >&2
    exit 1
}
unavailable() {
    if [ $optional = 1 ]; then
        echo "package: skipped: $*"
        exit 77
    fi
    fail "$*"
}

command -v dpkg-query >/dev/null || unavailable "not a Debian system (no dpkg-query)"
read -ra needed <<<"$("$root/tools/install-deps.sh" --list package)"
missing=()
for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$p")
done
[ ${#missing[@]} = 0 ] ||
    unavailable "missing Debian packages: ${missing[*]} (tools/install-deps.sh package installs them)"

# The Debian version's upstream part is the project's version.
changelog=$root/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
project=$(sed -n 's/^project(xmlmin VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$upstream" = "$project" ] ||
    fail "debian/changelog is at $version, CMakeLists.txt at $project: add an entry for $project-1 to debian/changelog"

# debian/copyright carries the notice and the text of LICENSE.
holder=$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")
grep -qxF "Copyright: $holder" "$root/debian/copyright" ||
    fail "debian/copyright does not name the holder of LICENSE: $holder"
cmp -s <(sed -n '/^Permission/,$p' "$root/LICENSE") \
    <(awk '/^License: / { n++; next }
           n == 2 && !/^ / { exit }
           n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$root/debian/copyright") ||
    fail "the license text in debian/copyright differs from LICENSE"

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/xmlmin-$upstream
check=$out/check
rm -rf "$work" "$check"
rm -f "$out"/xmlmin_* "$out"/*.deb "$out/build.log" "$out/lintian.txt"
mkdir -p "$work"

# The tree as it stands: with git, what it tracks or would track (so build
# trees and other ignored files stay out); without, everything but build/.
if command -v git >/dev/null && git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$root" &&
        git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
            # A tracked file deleted from the tree is not part of it.
            if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
        done | tar --null -T - -cf -) | tar -C "$work" -xf -
else
    tar -C "$root" --exclude=./build --exclude-vcs -cf - . | tar -C "$work" -xf -
fi

# The upstream source archive is the tree without its Debian packaging, which
# the Debian source package adds on its own. Dates and owners are fixed, so
# the same tree gives the same archive.
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
    --exclude="xmlmin-$upstream/debian" \
    -C "$out" -cJf "$out/xmlmin_$upstream.orig.tar.xz" "xmlmin-$upstream"

echo "package: building xmlmin $version in $work"
(cd "$work" && dpkg-buildpackage -us -uc -j4) >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    fail "dpkg-buildpackage failed; the whole log is $out/build.log"
}

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes=$out/xmlmin_${version}_$arch.changes

# Errors and warnings fail; a warning that holds no fault here is overridden
# in debian/, with the reason beside it, and listed as O: below. The tags
# are read off the report, as lintian counts shown overrides as findings.
lintian --fail-on none --display-info --show-overrides "$changes" \
    >"$out/lintian.txt" 2>"$out/lintian.err" || {
    cat "$out/lintian.err" >&2
    fail "lintian could not check $changes"
}
# lintian says so when run as root, which is no finding about the packages.
grep -v 'running with root privileges' "$out/lintian.err" >>"$out/lintian.txt" || true
rm -f "$out/lintian.err"
sed 's/^/lintian: /' "$out/lintian.txt"
if grep -qE '^[EW]: ' "$out/lintian.txt"; then
    fail "lintian found errors or warnings (E:, W: above; $out/lintian.txt)"
fi

# The packages as a user gets them.
mkdir -p "$check/root"
for deb in "$out"/*.deb; do
    case $deb in *-dbgsym_*) continue ;; esac
    dpkg -x "$deb" "$check/root"
done
cmake -DMODE=installed -DSOURCE_DIR="$root" -DWORK="$check" \
    -DROOT="$check/root" -DPREFIX=/usr -DLIBDIR="lib/$multiarch" \
    -DGENERATOR="Unix Makefiles" -DC_COMPILER="${CC:-cc}" -DCXX_COMPILER="${CXX:-c++}" \
    -P "$root/tests/package/package_test.cmake"

rm -rf "$work"
echo "package: consumers of both libraries, c_smoke and profiles work from the unpacked packages"
(cd "$out" && ls -1 xmlmin_* ./*.deb | sed 's|^\./||; s/^/package: /')
