#!/usr/bin/env bash
# Times the whole process of writing one Earth image, at 1920x1080 and
# 3840x2160: build/vandri -dump next to xplanet rendering the same day and
# night maps (Debian's xplanet-images), and prints how many times faster
# vandri is (ratio of the medians). Needs hyperfine and xplanet, which it
# installs when they are missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
for tool in hyperfine xplanet; do
    command -v "$tool" > /dev/null || as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$tool"
done
build_release > /dev/null

images=/usr/share/xplanet/images
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/xplanet.conf" <<CONF
[earth]
map=$images/earth.jpg
night_map=$images/night.jpg
CONF

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for size in 1920x1080 3840x2160; do
    w=${size%x*}
    h=${size#*x}
    hyperfine --style basic --warmup 2 --runs 10 --export-json "$work/$size.json" \
        -n "vandri $size" \
        "cd '$VANDRI_ROOT' && QT_QPA_PLATFORM=offscreen '$VANDRI_BUILD/vandri' -dump -nightmap -size $w,$h -outfile '$work/vandri.bmp'" \
        -n "xplanet $size" \
        "xplanet -config '$work/xplanet.conf' -num_times 1 -body earth -latitude 20 -longitude 20 -starfreq 0 -geometry ${w}x${h} -output '$work/xplanet.bmp'"
    python3 - "$work/$size.json" <<'PY'
import json, sys
results = {r["command"].split()[0]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("%s: vandri %.0f ms, xplanet %.0f ms median, vandri %.1fx faster"
      % (sys.argv[1].rsplit("/", 1)[1][:-5], results["vandri"] * 1000, results["xplanet"] * 1000,
         results["xplanet"] / results["vandri"]))
PY
done
