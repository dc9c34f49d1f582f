#!/usr/bin/env bash
# Benchmarks the installation under Wine against a plain copy of the same
# files, and the wizard's start-up, side by side in one run.
#   bash scripts/bench-install.sh               # 3 rounds, builds what it needs
#   bash scripts/bench-install.sh --rounds 5    # best of 5
#   bash scripts/bench-install.sh --no-build    # use the builds as they are
#   bash scripts/bench-install.sh --baseline OLD.exe
#                                               # also an earlier build of the
#                                               # installer, in the same rounds
#   bash scripts/bench-install.sh --no-sync     # runs back to back, each on
#                                               # the disk its predecessor left
#
# Products (generated at run time in a temporary folder, removed at the end):
#   random  160 MB of random bytes (4 files), which does not compress
#   text    40 MB of this machine's text files (4 files)
#   all     both of them: the 200 MB product
#   small   5000 files of 1 to 16 KiB in 50 folders, half text, half random
#   tiny    one file of 4 KiB: the fixed cost of an installation, and the
#           small setup file of the start-up
# Each is built with the native `wrenpack build` on the x86_64 installer
# (build/win64/setup/wrenlow.exe: the build the tests run; the i686 release
# build cannot run on this kernel). In a fresh Wine prefix, every round runs,
# for each product, the silent installation (`setup.exe /S /D=C:\...`) and a
# plain copy of the product's folder (bench/windows/winbench.cpp: CopyFileW
# file by file, each file made new), alternating which goes first. Both are child processes that
# winbench starts and waits for, read the product from the same Linux folder
# (drive Z:) and write into the prefix's drive C:, so both pay one Wine
# process start and the same file systems. Figures are the best of the
# rounds, in MB (10^6 bytes of product files) per second of wall time.
# Beside the whole runs, the files alone: the installer's step "extracting
# the files", from the log it writes (/LOG), against the copy's own loop as
# winbench times it; neither counts a process start. With --baseline, the
# same archives behind an earlier build of the installer are measured in the
# same rounds, taking turns with the others.
# Before every run the script waits (sync, untimed) until what the runs
# before it wrote has reached the disk. Otherwise a run could pay for its
# predecessor's writes: the installer flushes its rollback journal once
# before the first file, and on ext4 that flush waits for every file's data
# still on its way to the disk (the previous run's 160 MB), which a copy,
# flushing nothing, never waits for. --no-sync leaves the wait out.
set -Eeuo pipefail
# Whatever stops the script says where and why: a command that fails without
# a message of its own (under set -e) would otherwise end it silently.
trap 'status=$?; echo "bench-install: stopped at line $LINENO by a failed command (exit code $status): $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rounds=3
build=1
baseline=""
settle=1
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --no-sync) settle=0; shift ;;
    *) echo "usage: bash scripts/bench-install.sh [--rounds N] [--no-build] [--no-sync] [--baseline INSTALLER.exe]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  if [ -f build/native/CMakeCache.txt ] && [ -f build/win64/CMakeCache.txt ]; then
    cmake --build build/native --target wrenpack
    cmake --build build/win64 --target wrenlow winbench
  else
    bash scripts/build.sh
  fi
fi
wrenpack=$root/build/native/wrenpack/wrenpack
stub=$root/build/win64/setup/wrenlow.exe
winbench=$root/build/win64/bench/windows/winbench.exe
for file in "$wrenpack" "$stub" "$winbench" ${baseline:+"$baseline"}; do
  [ -f "$file" ] || { echo "bench-install: $file is missing (run without --no-build)" >&2; exit 1; }
done

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
work=$(mktemp -d /tmp/wrenlow-bench.XXXXXX)
cleanup() {
  wren_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

echo "== generating the products in $work"
python3 - "$work/data" <<'EOF'
import os, random, sys
data = sys.argv[1]
rng = random.Random(15)
MB = 1000 * 1000

def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(content)

# Text: this machine's text files in sorted path order, as the codec
# benchmark takes them, repeated if there are too few.
def textcorpus(size):
    parts, total = [], 0
    suffixes = (".txt", ".xml", ".html", ".py", ".pm", ".js", ".css", ".h", ".md", ".json")
    for folder, dirs, files in os.walk("/usr/share"):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith(suffixes) or os.path.islink(path):
                continue
            try:
                with open(path, "rb") as f:
                    content = f.read(1 << 20)
            except OSError:
                continue
            parts.append(content)
            total += len(content)
            if total >= size:
                return b"".join(parts)[:size]
    if not parts:
        sys.exit("bench-install: no text files found under /usr/share")
    whole = b"".join(parts)
    return (whole * (size // len(whole) + 1))[:size]

text = textcorpus(40 * MB)
for product in ("random", "text", "small", "tiny"):
    write(f"{data}/{product}/benchapp.exe", rng.randbytes(4096))
for i in range(4):
    write(f"{data}/random/random-{i + 1}.bin", os.urandom(40 * MB))
    write(f"{data}/text/text-{i + 1}.txt", text[i * 10 * MB:(i + 1) * 10 * MB])
for i in range(5000):
    size = rng.randint(1024, 16384)
    if i % 2:
        start = rng.randrange(len(text) - size)
        content = text[start:start + size]
    else:
        content = rng.randbytes(size)
    write(f"{data}/small/d{i // 100:02d}/f{i:04d}{'.txt' if i % 2 else '.bin'}", content)
EOF
# The 200 MB product is both folders side by side.
mkdir -p "$work/data/all"
mv "$work/data/random" "$work/data/text" "$work/data/all/"

# describe NAME EXENAME SOURCE[:FOLDER]...: a product description whose
# sources are folders below data/, each installed into the install folder
# itself or into its sub-folder FOLDER.
describe() {
  local name=$1 exename=$2; shift 2
  {
    echo "title = \"Bench $name\""
    echo "[product]"
    echo "exename = \"$exename\""
    echo "productname = \"Wrenlow Bench $name\""
    printf 'startmenufolder = "\\\\Wrenlow Bench %s"\n' "$name"
    printf 'defaultfolder = "\\\\Wrenlow Bench %s"\n' "$name"
    local source
    for source in "$@"; do
      echo "[[product.files]]"
      echo "source = \"data/${source%%:*}\""
      case $source in *:*) printf 'folder = "\\\\%s"\n' "${source#*:}" ;; esac
    done
  } > "$work/$name.toml"
}
describe random benchapp.exe all/random
describe text benchapp.exe all/text
describe all random/benchapp.exe all/random:random all/text:text
describe small benchapp.exe small
describe tiny benchapp.exe tiny
# The folder each product's plain copy copies (the files the setup holds).
declare -A folder=([random]=all/random [text]=all/text [all]=all [small]=small [tiny]=tiny)

# Setup files with per-file checksums switched off as well, once the tool
# has the option: the installation with and without its checking.
# tiny: what every installation costs whatever its size (process, registry
# values, shortcuts, the uninstaller's copy), measured the same way.
products=(tiny random text all small)
checkflag=--no-checksums
if "$wrenpack" build --help 2>&1 | grep -q -- "$checkflag"; then
  for name in tiny random text all small; do
    cp "$work/$name.toml" "$work/$name-nocheck.toml"
    folder[$name-nocheck]=${folder[$name]}
    products+=("$name-nocheck")
  done
else
  echo "(wrenpack build has no $checkflag: the installation is measured as built by default only)"
fi

echo "== building the setup files"
for name in "${products[@]}"; do
  flags=()
  case $name in *-nocheck) flags=("$checkflag") ;; esac
  start=$(date +%s.%N)
  "$wrenpack" build "$work/$name.toml" --stub "$stub" -o "$work/setup-$name.exe" "${flags[@]}" >/dev/null
  # The same archive behind the earlier installer.
  if [ -n "$baseline" ]; then
    "$wrenpack" build "$work/$name.toml" --stub "$baseline" -o "$work/setup-$name-base.exe" "${flags[@]}" >/dev/null
  fi
  printf '%-14s %11d bytes  built in %.1f s\n' "$name" "$(stat -c %s "$work/setup-$name.exe")" \
    "$(echo "$(date +%s.%N) - $start" | bc)"
done

loadbefore=$(cut -d' ' -f1-3 /proc/loadavg)
wren_wine_start >/dev/null
wine() { "$WREN_WINE" "$@"; }
winwork=$(wren_windowspath "$work")
winbenchwin=$(wren_windowspath "$winbench")
destroot="$WINEPREFIX/drive_c/bench"
mkdir -p "$destroot"
bytes() { du -sb --apparent-size "$work/data/${folder[$1]}" | cut -f1; }

# seconds between the log lines of the step "extracting the files" (the
# installer's log gives milliseconds of the local time).
extractionseconds() {
  awk '/Step started: extracting the files/ {split($2, t, ":"); a = t[1] * 3600 + t[2] * 60 + t[3]}
       /Step ended: extracting the files/ {split($2, t, ":"); b = t[1] * 3600 + t[2] * 60 + t[3]}
       END {if (a == "" || b == "") exit 1; d = b - a; if (d < 0) d += 86400; printf "%.3f\n", d}' "$1"
}

# fail WHAT [LOG]: ends the script saying what failed, with what the
# programs wrote to stderr and the end of the installer's log, if any.
fail() {
  echo "bench-install: $1" >&2
  if [ -s "$work/stderr" ]; then
    echo "  stderr (last lines):" >&2
    tail -n 20 "$work/stderr" | tr -d '\r' | sed 's/^/    /' >&2
  fi
  if [ -n "${2:-}" ] && [ -f "$2" ]; then
    echo "  $2 (last lines):" >&2
    tail -n 20 "$2" | tr -d '\r' | sed 's/^/    /' >&2
  fi
  exit 1
}

# measure KIND NAME: one run; sets `seconds` (the whole run) and `inner`
# (the installer's extraction step, from its log, or the copy's own loop),
# after checking the exit code and, the first time, that the files arrived
# whole.
declare -A checked=() best=()
seconds=""
inner=""
measure() {
  local kind=$1 name=$2 dest out setup status=0 result
  setup=setup-$name.exe
  dest="$destroot/$kind-$name"
  rm -rf "$dest" "$dest.log"
  [ "$kind" != baseline ] || setup=setup-$name-base.exe
  # Every run starts with the disk settled: none of the run before it still
  # on its way there (see the header).
  [ "$settle" = 0 ] || sync
  # winbench exits with 1 when what it ran failed: that is reported below,
  # with the child's exit code, not left to set -e.
  if [ "$kind" = copy ]; then
    out=$(wine "$winbench" run "$winbenchwin" copy "$winwork\\data\\${folder[$name]//\//\\}" \
      "C:\\bench\\$kind-$name" 2>"$work/stderr") || status=$?
  else
    out=$(wine "$winbench" run "$winwork\\$setup" /S "/LOG=C:\\bench\\$kind-$name.log" \
      "/D=C:\\bench\\$kind-$name" 2>"$work/stderr") || status=$?
  fi
  # The Wine console ends lines with CR LF; the copy prints lines of its own.
  out=$(tr -d '\r' <<<"$out")
  result=$(grep '^seconds ' <<<"$out" || true)
  case $result in
    *" exit 0") ;;
    "") fail "the $kind of $name ended without a time (winbench exit code $status): ${out:-no output}" "$dest.log" ;;
    *) fail "the $kind of $name failed (winbench exit code $status): $result" "$dest.log" ;;
  esac
  if [ "$kind" = copy ]; then
    inner=$(awk '/^copied in / {print $3}' <<<"$out")
  else
    inner=$(extractionseconds "$dest.log" || true)
  fi
  [ -n "$inner" ] || fail "the $kind of $name gave no time of its own" "$dest.log"
  if [ -z "${checked[$kind-$name]:-}" ]; then
    diff -r "$work/data/${folder[$name]}" "$dest" >"$work/diff" 2>&1 ||
      { head -n 20 "$work/diff" >&2; fail "the $kind of $name did not give the product's files"; }
    checked[$kind-$name]=1
  fi
  rm -rf "$dest" "$dest.log"
  read -r _ seconds _ <<<"$result"
}

keepbest() {  # key [VALUE]: keeps the lowest value (`seconds` by default) seen
  local value=${2:-$seconds}
  if [ -z "${best[$1]:-}" ] || [ "$(echo "$value < ${best[$1]}" | bc)" = 1 ]; then best[$1]=$value; fi
}

echo "== installation and plain copy, $rounds rounds (load average before: $loadbefore)"
# One run of each first, untimed: Wine's first start of a program and the
# page cache would otherwise count in the first round only.
kinds=(install copy)
[ -z "$baseline" ] || kinds=(install baseline copy)
for name in "${products[@]}"; do
  for kind in "${kinds[@]}"; do measure "$kind" "$name"; done
done
for round in $(seq "$rounds"); do
  for name in "${products[@]}"; do
    # Each kind takes its turn at going first.
    shift=$((round % ${#kinds[@]}))
    order=("${kinds[@]:$shift}" "${kinds[@]:0:$shift}")
    for kind in "${order[@]}"; do
      measure "$kind" "$name"
      keepbest "$kind-$name"
      keepbest "inner-$kind-$name" "$inner"
    done
  done
  echo "round $round done (load average $(cut -d' ' -f1 /proc/loadavg))"
done

startrounds=$((rounds * 2))
echo "== start-up: from CreateProcess to the painted welcome page, $startrounds rounds"
startup() {  # setup name: prints "window painted"
  local out
  out=$(wine "$winbench" startup "$winwork\\setup-$1.exe" 2>"$work/stderr") ||
    fail "the start-up of setup-$1.exe was not measured: ${out:-no output}"
  out=${out//$'\r'/}
  echo "$out" | awk '{print $4, $2}'
}
declare -A startbest=() windowbest=()
startup tiny >/dev/null
for round in $(seq "$startrounds"); do
  for name in tiny all small; do
    # An assignment, so that a start-up that failed (and said so) ends the script.
    times=$(startup "$name")
    read -r painted window <<<"$times"
    if [ -z "${startbest[$name]:-}" ] || [ "$(echo "$painted < ${startbest[$name]}" | bc)" = 1 ]; then
      startbest[$name]=$painted
      windowbest[$name]=$window
    fi
  done
  out=$(wine "$winbench" run "$winbenchwin" noop 2>"$work/stderr" | tr -d '\r') ||
    fail "the empty Wine process failed: ${out:-no output}"
  read -r _ seconds _ <<<"$out"
  keepbest noop
done
loadafter=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
  "$(df -T "$work" | awk 'NR == 2 {print $2}') file system, $("$WREN_WINE" --version)"
echo "Load average (1, 5, 15 min): before $loadbefore, after $loadafter"
echo "Installer: build/win64/setup/wrenlow.exe ($(stat -c %s "$stub") bytes), best of $rounds rounds"
if [ "$settle" = 1 ]; then
  echo "Every run started on a settled disk (sync before it, untimed)"
else
  echo "Runs back to back (--no-sync): each on the disk its predecessor left"
fi
echo
echo "Whole runs (process start to exit), and the same less the tiny product's"
echo "run (what the product's size adds):"
echo "| product | MB | installation s | MB/s | plain copy s | MB/s | installation / copy | less tiny: installation s | copy s | installation / copy |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for name in "${products[@]}"; do
  mb=$(echo "scale=1; $(bytes "$name") / 1000000" | bc)
  i=${best[install-$name]} c=${best[copy-$name]}
  di=$(echo "$i - ${best[install-tiny]}" | bc -l) dc=$(echo "$c - ${best[copy-tiny]}" | bc -l)
  ratio="-"
  if [ "$(echo "$di > 0 && $dc > 0" | bc)" = 1 ]; then ratio=$(printf '%.2f' "$(echo "$dc / $di" | bc -l)"); fi
  printf '| %s | %s | %.3f | %.0f | %.3f | %.0f | %.2f | %.3f | %.3f | %s |\n' "$name" "$mb" \
    "$i" "$(echo "$mb / $i" | bc -l)" "$c" "$(echo "$mb / $c" | bc -l)" "$(echo "$c / $i" | bc -l)" \
    "$di" "$dc" "$ratio"
done
echo
echo "The files alone, without the processes around them: the installer's step"
echo "\"extracting the files\" (from its /LOG, in milliseconds) against the copy's own"
echo "loop (winbench copy), best of $rounds:"
if [ -n "$baseline" ]; then
  echo "| product | MB | extraction s | MB/s | earlier installer s | MB/s | copy s | MB/s | extraction / copy | earlier / copy |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
else
  echo "| product | MB | extraction s | MB/s | copy s | MB/s | extraction / copy |"
  echo "|---|---|---|---|---|---|---|"
fi
rate() { if [ "$(echo "$2 > 0" | bc)" = 1 ]; then printf '%.0f' "$(echo "$1 / $2" | bc -l)"; else echo "-"; fi; }
ratio() { if [ "$(echo "$2 > 0" | bc)" = 1 ]; then printf '%.2f' "$(echo "$1 / $2" | bc -l)"; else echo "-"; fi; }
for name in "${products[@]}"; do
  case $name in tiny*) continue ;; esac
  mb=$(echo "scale=1; $(bytes "$name") / 1000000" | bc)
  i=${best[inner-install-$name]} c=${best[inner-copy-$name]}
  if [ -n "$baseline" ]; then
    b=${best[inner-baseline-$name]}
    printf '| %s | %s | %.3f | %s | %.3f | %s | %.3f | %s | %s | %s |\n' "$name" "$mb" "$i" "$(rate "$mb" "$i")" \
      "$b" "$(rate "$mb" "$b")" "$c" "$(rate "$mb" "$c")" "$(ratio "$c" "$i")" "$(ratio "$c" "$b")"
  else
    printf '| %s | %s | %.3f | %s | %.3f | %s | %s |\n' "$name" "$mb" "$i" "$(rate "$mb" "$i")" \
      "$c" "$(rate "$mb" "$c")" "$(ratio "$c" "$i")"
  fi
done
echo
echo "Start-up, best of $startrounds rounds:"
echo "| setup file | bytes | first window s | painted page s |"
echo "|---|---|---|---|"
for name in tiny all small; do
  printf '| %s | %d | %.3f | %.3f |\n' "$name" "$(stat -c %s "$work/setup-$name.exe")" \
    "${windowbest[$name]}" "${startbest[$name]}"
done
printf 'A Wine process that does nothing (start to exit): %.3f s\n' "${best[noop]}"
if [ -n "$baseline" ]; then
  echo
  echo "The earlier installer ($baseline, $(stat -c %s "$baseline") bytes) on the same archives, in the same"
  echo "rounds; \"less tiny\" as above, each installer less its own tiny run:"
  echo "| product | earlier s | this s | earlier / this | less tiny: earlier s | this s | copy s | earlier / copy | this / copy |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for name in "${products[@]}"; do
    b=${best[baseline-$name]} i=${best[install-$name]} c=${best[copy-$name]}
    db=$(echo "$b - ${best[baseline-tiny]}" | bc -l) di=$(echo "$i - ${best[install-tiny]}" | bc -l)
    dc=$(echo "$c - ${best[copy-tiny]}" | bc -l)
    rb="-" ri="-"
    if [ "$(echo "$db > 0 && $dc > 0" | bc)" = 1 ]; then rb=$(printf '%.2f' "$(echo "$dc / $db" | bc -l)"); fi
    if [ "$(echo "$di > 0 && $dc > 0" | bc)" = 1 ]; then ri=$(printf '%.2f' "$(echo "$dc / $di" | bc -l)"); fi
    printf '| %s | %.3f | %.3f | %.2f | %.3f | %.3f | %.3f | %s | %s |\n' "$name" "$b" "$i" "$(echo "$b / $i" | bc -l)" \
      "$db" "$di" "$dc" "$rb" "$ri"
  done
fi
