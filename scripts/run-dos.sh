#!/usr/bin/env bash
# Sets up, builds and runs POINTSMV.COM, pointsmithv as a DOS program, in
# DOSBox (arguments go to the program, e.g. /M). The directory it is started
# from is DOS drive D: and the current one, so PTR_SHP.C is saved there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pointsmith_dos
conf=$(mktemp --suffix=.conf)
trap 'rm -f "$conf"' EXIT
cat > "$conf" <<EOF
[sdl]
autolock=false
[render]
scaler=normal2x forced
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$root/build/dos"
mount d "$PWD"
d:
c:\\POINTSMV.COM $*
exit
EOF
dosbox -conf "$conf" -exit
