#!/usr/bin/env bash
# Times the whole command (preprocess, parse, build the records, emit, write)
# on generated classes of growing size: the times should grow linearly.
# Usage: bench/command_bench.sh [path/to/vekc]
set -euo pipefail
vekc="${1:-build/bin/vekc}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for methods in 1000 4000 16000; do
  python3 - "$methods" "$work/big$methods.idl" <<'PY'
import sys
count, path = int(sys.argv[1]), sys.argv[2]
lines = ["interface Big : VEKObject {"]
for i in range(count):
    lines.append(f"  long m{i}(in long a, in double b, out string c);")
    lines.append(f"  attribute long at{i};")
lines.append("  implementation {")
lines.append("    releaseorder: " + ", ".join(f"m{i}" for i in range(count)) + ";")
lines.extend(f"    m{i}: namelookup;" for i in range(0, count, 2))
lines.append("  };")
lines.append("};")
open(path, "w").write("\n".join(lines) + "\n")
PY
  start=$(date +%s.%N)
  "$vekc" -o "$work" "$work/big$methods.idl"
  end=$(date +%s.%N)
  python3 -c "print('%6d methods, %6d attributes: %.3f s' % ($methods, $methods, $end - $start))"
done
