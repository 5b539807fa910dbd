#!/usr/bin/env bash
# Makes the pictures of the page in docs/ with headless Chromium: runs the built ostrel on
# the sample data and on the shared data sets, then photographs each part of each page.
#
#   tools/page-screenshots.sh [BUILD_DIR [SHARED_DIR [OUT_DIR]]]
#
# Defaults: build/release, ../shared, docs. Needs chromium (tools/install-deps.sh installs
# it). A part is photographed by loading the page in a frame of a small page of our own,
# which scrolls the frame to the part's heading once the page's script has drawn it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
shared=${2:-../shared}
out=${3:-docs}
ostrel="$(realpath -m "$build/ostrel")"
browser=${OSTREL_BROWSER:-$(command -v chromium || command -v chromium-browser || true)}
if [ ! -x "$ostrel" ]; then
  echo "no ostrel at $ostrel: build it first (cmake --build --preset release)" >&2
  exit 1
fi
if [ -z "$browser" ]; then
  echo "chromium is missing: run tools/install-deps.sh" >&2
  exit 1
fi
data="$(realpath -m "$shared/data")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The frame page, at frame.html#PAGE:SELECTOR: scrolls PAGE to the first element SELECTOR
# finds, its top just below the contents bar.
cat > "$work/frame.html" << 'EOF'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body{margin:0}iframe{border:0;width:100vw;height:100vh}</style></head>
<body><iframe id="f"></iframe><script>
const hash = decodeURIComponent(location.hash.slice(1));
const page = hash.slice(0, hash.indexOf(':')), part = hash.slice(hash.indexOf(':') + 1);
const f = document.getElementById('f');
const scroll = () => {
  const w = f.contentWindow, d = f.contentDocument;
  const e = d.querySelector(part), bar = d.getElementById('contents');
  if (!e) return;
  const barHeight = bar ? bar.getBoundingClientRect().height : 0;
  w.scrollTo(0, e.getBoundingClientRect().top + w.scrollY - barHeight - 8);
};
// Again after the page's script has drawn the pictures above the part.
f.onload = () => { if (part) [0, 1000, 4000].forEach(t => setTimeout(scroll, t)); };
f.src = page;
</script></body></html>
EOF

browserArgs=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --disable-extensions --hide-scrollbars
  --allow-file-access-from-files "--user-data-dir=$work/profile")
if [ "$(id -u)" -eq 0 ]; then browserArgs+=(--no-sandbox); fi

# shot PAGE PART HEIGHT PICTURE: PART is a CSS selector of the part, or empty for the top.
shot() {
  "$browser" "${browserArgs[@]}" --window-size="1400,$3" --virtual-time-budget=10000 \
    --screenshot="$out/$4" "file://$work/frame.html#$1:$2" > /dev/null 2>&1
  echo "$out/$4"
}

# page NAME FOLDER ARGUMENTS...: a page of ostrel's run in FOLDER with ARGUMENTS, as
# $work/NAME.html; run where the data are, the page names them as a user would.
page() {
  local name=$1 folder=$2
  shift 2
  (cd "$folder" && "$ostrel" -q "$@" --html "$work/$name.html")
}

page sample examples -g 2 -r 1000 sample.txt
shot sample.html "" 1500 sample_page.png

page microbov "$data" --method analytic -g 1 --tables "$work/microbov" microbov.txt
shot microbov.html "" 1000 page_microbov_header.png
shot microbov.html "#power" 1100 page_microbov_power.png
shot microbov.html "#flagged" 900 page_microbov_list.png
shot microbov.html "#lowest-p" 1100 page_microbov_plot.png
shot microbov.html "#populations" 1300 page_microbov_populations.png
shot microbov.html "#calibration" 1300 page_microbov_calibration.png
shot microbov.html ".qq-plots" 1100 page_microbov_qq.png

kg="$data/vcf/kg1000-p3-chr1-2504"
page kg1000 "$kg" --method analytic -g 1 --popmap popmap.txt --tables "$work/kg1000" kg1000_p3_chr1_11.7Mb.vcf.gz \
  2> "$work/kg1000.log"
shot kg1000.html "" 1000 page_kg1000_header.png
shot kg1000.html "#power" 1300 page_kg1000_power.png
shot kg1000.html "#flagged" 1100 page_kg1000_list.png
shot kg1000.html "#atypical" 1100 page_kg1000_atypical.png
shot kg1000.html "#lowest-p" 1300 page_kg1000_plot.png
shot kg1000.html "#populations" 1500 page_kg1000_populations.png
shot kg1000.html "#calibration" 1000 page_kg1000_calibration.png
shot kg1000.html ".qq-plots" 1300 page_kg1000_qq.png

page ehgdp "$data" --method analytic --tables "$work/ehgdp" eHGDP.txt 2> "$work/ehgdp.log"
shot ehgdp.html "#power" 1400 page_ehgdp_power.png
shot ehgdp.html "#flagged" 1100 page_ehgdp_list.png
shot ehgdp.html "#lowest-p" 1100 page_ehgdp_plot.png
shot ehgdp.html "" 1000 page_ehgdp_header.png
