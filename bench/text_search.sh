#!/usr/bin/env bash
# Fixed-string search over a tree of text files: lorvane-cli against ripgrep.
#
#   bash bench/text_search.sh [DIR] [SIZE_MB]
#
# Builds (once) DIR/utf8 with SIZE_MB (default 1024) of mixed Chinese/English UTF-8 text
# in 512 KB files, and DIR/gbk with the same text in GBK. A planted text sits in one
# file of 200. With a warm page cache it times:
#   rg -j1 -l -F TEXT DIR/utf8             (ripgrep, the reference)
#   lorvane-cli -t txt -e TEXT DIR/utf8
#   lorvane-cli -t txt -e TEXT DIR/gbk     (ripgrep cannot decode GBK)
# with hyperfine when it is installed, else with bash's time over 5 runs each.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-/tmp/lorvane-bench-text}"
size_mb="${2:-1024}"
cli="$root/build/bin/lorvane-cli"
needle="年度预算审批表"

[ -x "$cli" ] || { echo "build first: $cli is missing" >&2; exit 1; }
command -v rg >/dev/null || { echo "ripgrep (rg) is needed: apt-get install ripgrep" >&2; exit 1; }

if [ ! -f "$dir/.complete-$size_mb" ]; then
  rm -rf "$dir"
  mkdir -p "$dir/utf8" "$dir/gbk"
  python3 - "$dir" "$size_mb" "$needle" <<'PY'
import os, random, sys
root, size_mb, needle = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
han = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严"
words = ["report", "budget", "contract", "meeting", "annual", "summary", "the", "and", "for",
         "data", "file", "search", "text", "2024", "version", "draft", "final", "review"]
def line():
    parts = []
    for _ in range(rng.randint(6, 14)):
        if rng.random() < 0.55:
            parts.append("".join(rng.choice(han) for _ in range(rng.randint(2, 6))))
        else:
            parts.append(rng.choice(words))
    return " ".join(parts) + ("\r\n" if rng.random() < 0.3 else "\n")
chunks = []
total = 0
while total < 600 * 1024:
    l = line(); chunks.append(l); total += len(l.encode("utf-8"))
base = "".join(chunks)
files = size_mb * 2  # 512 KB each
for i in range(files):
    text = base
    # Rotate the text so that files differ, cut at a line start to stay valid.
    cut = base.index("\n", rng.randint(0, len(base) // 2)) + 1
    text = base[cut:] + base[:cut]
    body = text.encode("utf-8")[: 512 * 1024]
    body = body[: body.rfind(b"\n") + 1]
    s = body.decode("utf-8")
    if i % 200 == 100:
        pos = s.index("\n", len(s) // 2) + 1
        s = s[:pos] + "这一行有" + needle + "的内容\n" + s[pos:]
    sub = f"d{i // 100:03d}"
    for enc, folder in (("utf-8", "utf8"), ("gbk", "gbk")):
        os.makedirs(os.path.join(root, folder, sub), exist_ok=True)
        with open(os.path.join(root, folder, sub, f"f{i:05d}.txt"), "wb") as f:
            f.write(s.encode(enc))
PY
  touch "$dir/.complete-$size_mb"
fi

du -sh "$dir/utf8" "$dir/gbk"
# Warm the page cache and check that all three find the same number of files.
n_rg=$(rg -j1 -l -F "$needle" "$dir/utf8" | wc -l)
n_utf8=$("$cli" -t txt -e "$needle" "$dir/utf8" | wc -l)
n_gbk=$("$cli" -t txt -e "$needle" "$dir/gbk" | wc -l)
echo "files found: ripgrep $n_rg, lorvane utf8 $n_utf8, lorvane gbk $n_gbk"
[ "$n_rg" = "$n_utf8" ] && [ "$n_rg" = "$n_gbk" ] || { echo "result counts differ" >&2; exit 1; }

if command -v hyperfine >/dev/null; then
  hyperfine -w 1 -r 5 -N \
    -n ripgrep "rg -j1 -l -F $needle $dir/utf8" \
    -n lorvane-utf8 "$cli -t txt -e $needle $dir/utf8" \
    -n lorvane-gbk "$cli -t txt -e $needle $dir/gbk"
else
  for cmd in "rg -j1 -l -F $needle $dir/utf8" "$cli -t txt -e $needle $dir/utf8" \
             "$cli -t txt -e $needle $dir/gbk"; do
    echo "== $cmd"
    time (for _ in 1 2 3 4 5; do $cmd >/dev/null; done)
  done
fi
