#!/usr/bin/env bash
# Clean-up benchmark: clear_local_deployments through launcher-bridge on 20 expired deployments
# of 2,000 files each, against the same call on an empty deployments root. Reports the medians of
# the time from the call to its answer (what the page waits for before it shows the list), in
# both cases, and of the time from the call until the 20 deployments' files are gone from the
# disk; `rm -rf` of the same trees one after the other is shown for reference. Runs alternate on
# fresh copies of the trees. Exits non-zero when the answer with 20 deployments comes more than
# 0.2 s after the answer with none.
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

# One bridge per call, kept open until the deployments root is empty (or a minute has passed), so
# that the close does not stop the removal behind the answer. Prints the seconds from the call to
# its answer and from the call until the root is empty.
timed_call() {
  XDG_DATA_HOME="$work/data" python3 - "$bridge" "$deployments_root" "$work/out.txt" <<'PY'
import os, subprocess, sys, time
bridge, root, log = sys.argv[1:]
with open(log, "w") as out:
    process = subprocess.Popen([bridge], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=out, text=True)
    # The bridge is up once it has answered a first call.
    process.stdin.write('{"id":0,"cmd":"dir_exists","args":{"path":"/"}}\n')
    process.stdin.flush()
    for line in process.stdout:
        if line.startswith('{"id":0'):
            break
    start = time.monotonic()
    process.stdin.write('{"id":1,"cmd":"clear_local_deployments",'
                        '"args":{"deploymentsTtlInMinutes":1}}\n')
    process.stdin.flush()
    answered = None
    for line in process.stdout:
        out.write(line)
        if line.startswith('{"id":1,"ok":true,"value":null'):
            answered = time.monotonic() - start
            break
    deadline = time.monotonic() + 60
    while os.listdir(root) and time.monotonic() < deadline:
        time.sleep(0.005)
    gone = time.monotonic() - start
    process.stdin.close()
    out.write(process.stdout.read())
    process.wait()
if answered is None:
    sys.exit("no answer from launcher-bridge")
print(f"{answered} {gone}")
PY
}

empty_times=()
answer_times=()
gone_times=()
rm_times=()
for run in $(seq 1 "$runs"); do
  rm -rf "$work/data"
  mkdir -p "$deployments_root"
  read -r empty_answer _ < <(timed_call) ||
    { echo "cleanup bench: the call on an empty root failed" >&2; cat "$work/out.txt" >&2; exit 1; }
  empty_times+=("$empty_answer")

  populate
  read -r answer gone < <(timed_call) ||
    { echo "cleanup bench: the call failed" >&2; cat "$work/out.txt" >&2; exit 1; }
  left=$(find "$deployments_root" -mindepth 1 | wc -l)
  [ "$left" -eq 0 ] || { echo "cleanup bench: $left items left after the clean-up" >&2; exit 1; }
  answer_times+=("$answer")
  gone_times+=("$gone")

  populate
  start=$(now)
  for i in $(seq 1 $deployments); do rm -rf "$deployments_root/D$i"; done
  end=$(now)
  rm_times+=("$(python3 -c "print($end - $start)")")
  printf '  run %s: answer %.3f s (empty root %.3f s), files gone after %.3f s, rm -rf %.3f s\n' \
    "$run" "$answer" "$empty_answer" "$gone" "${rm_times[-1]}"
done

python3 - "${empty_times[*]}" "${answer_times[*]}" "${gone_times[*]}" "${rm_times[*]}" <<'PY'
import statistics, sys
empty, answer, gone, rm = (statistics.median(map(float, a.split())) for a in sys.argv[1:])
print(f"cleanup: answer {answer:.3f} s with 20 expired deployments, {empty:.3f} s with none "
      f"(+{answer - empty:.3f} s, target <= 0.200); files gone after {gone:.3f} s "
      f"(rm -rf one after the other {rm:.3f} s)")
sys.exit(0 if answer - empty <= 0.2 else 1)
PY
