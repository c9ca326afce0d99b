#!/usr/bin/env bash
# Clean-up benchmark: clear_local_deployments through launcher-bridge on 20 expired deployments
# of 2,000 files each, against `rm -rf` of the same trees one after the other. Runs alternate
# (launcher, then rm) on fresh copies of the trees; prints the medians and their ratio, and
# exits non-zero when the ratio misses its target (1.0).
# Settings: LAUNCHER_BRIDGE (default build/bin/launcher-bridge), BENCH_RUNS (default 5),
# BENCH_DIR (where the trees are made, default /tmp; /dev/shm measures without the disk).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bridge=${LAUNCHER_BRIDGE:-$root/build/bin/launcher-bridge}
runs=${BENCH_RUNS:-5}
deployments=20
[ -x "$bridge" ] || { echo "cleanup bench: $bridge not found (build it first)" >&2; exit 1; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/cleanup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
deployments_root="$work/data/ORNEVALDIS/deployments"

# One deployment as an installation leaves it: PACK with a few large binaries and many small
# files in nested folders, 2,000 files in all, and a LAUNCH date long past.
python3 - "$work/template" <<'PY'
import os, random, sys
top = sys.argv[1]
pack = os.path.join(top, "PACK")
os.makedirs(pack)
rng = random.Random(7)
def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    block = bytes(rng.getrandbits(8) for _ in range(4096)) + bytes(4096)  # half compressible
    with open(path, "wb") as f:
        for _ in range(size // len(block)):
            f.write(block)
        f.write(block[: size % len(block)])
files = 0
for i in range(4):
    write(os.path.join(pack, f"module{i}.exe"), 2 << 20); files += 1
for i in range(2):
    write(os.path.join(pack, f"runtime{i}.dll"), 4 << 20); files += 1
for i in range(20):
    write(os.path.join(pack, f"lib{i}.dll"), rng.randint(64, 256) << 10); files += 1
for i in range(4):
    write(os.path.join(pack, f"module{i}.exe.config"), 2048); files += 1
write(os.path.join(pack, "README"), 1024); files += 1
with open(os.path.join(top, "LAUNCH"), "w") as f:
    f.write("2000-01-01")
files += 1
n = 0
while files < 2000:
    write(os.path.join(pack, "resources", f"group{n % 10}", f"sub{(n // 10) % 8}",
                       f"item{n}.dat"), rng.randint(512, 8192))
    files += 1; n += 1
PY
echo "cleanup bench: $deployments deployments of $(find "$work/template" -type f | wc -l) files," \
     "$(du -sm "$work/template" | cut -f1) MiB each"

populate() {
  rm -rf "$work/data"
  mkdir -p "$deployments_root"
  for i in $(seq 1 $deployments); do cp -a "$work/template" "$deployments_root/D$i"; done
  sync
}

now() { echo "$EPOCHREALTIME"; }

launcher_times=()
rm_times=()
for run in $(seq 1 "$runs"); do
  populate
  start=$(now)
  echo '{"id":1,"cmd":"clear_local_deployments","args":{"deploymentsTtlInMinutes":1}}' |
    XDG_DATA_HOME="$work/data" "$bridge" >"$work/out.txt" 2>&1 || true
  end=$(now)
  grep -q '"id":1,"ok":true,"value":null' "$work/out.txt" ||
    { echo "cleanup bench: no answer from launcher-bridge" >&2; cat "$work/out.txt" >&2; exit 1; }
  left=$(find "$deployments_root" -mindepth 1 | wc -l)
  [ "$left" -eq 0 ] || { echo "cleanup bench: $left items left after the clean-up" >&2; exit 1; }
  launcher_times+=("$(python3 -c "print($end - $start)")")

  populate
  start=$(now)
  for i in $(seq 1 $deployments); do rm -rf "$deployments_root/D$i"; done
  end=$(now)
  rm_times+=("$(python3 -c "print($end - $start)")")
  echo "  run $run: launcher ${launcher_times[-1]} s, rm -rf ${rm_times[-1]} s"
done

python3 - "${launcher_times[*]}" "${rm_times[*]}" <<'PY'
import statistics, sys
launcher = statistics.median(map(float, sys.argv[1].split()))
rm = statistics.median(map(float, sys.argv[2].split()))
ratio = launcher / rm
print(f"cleanup: clear_local_deployments {launcher:.3f} s, rm -rf one after the other {rm:.3f} s, "
      f"ratio {ratio:.2f} (target <= 1.0)")
sys.exit(0 if ratio <= 1.0 else 1)
PY
