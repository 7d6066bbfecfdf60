#!/bin/sh
# Starts a program of the i686 cross build: through the target's dynamic
# loader, which the host may lack, with the cross compiler's root as the last
# place to look for libraries, after any LD_LIBRARY_PATH of the caller's (the
# loader's --library-path would otherwise hide that).
#
#     i686-linux-gnu-run.sh [-E NAME=VALUE]... PROGRAM [ARGUMENT]...
#
# -E, as qemu-user takes it, sets a variable for the program alone: an
# LD_PRELOAD of a 32-bit library set for this script would be tried on the
# host's shell first.
while [ "${1-}" = -E ] && [ $# -ge 2 ]; do
    export "${2?}"
    shift 2
done
root=/usr/i686-linux-gnu
exec "$root/lib/ld-linux.so.2" --library-path "${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$root/lib" "$@"
