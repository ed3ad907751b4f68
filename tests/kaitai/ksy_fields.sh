#!/usr/bin/env bash
# Compiles a .ksy file to Python with the Kaitai Struct compiler 0.10 (from
# npm, run by node) and prints every `:field` of it for each frame of FRAMES
# (hex, one a line), as Debian's python3-kaitaistruct runtime reads them.
#   ksy_fields.sh KSY FRAMES WORK_DIR COMPILER_DIR
# The compiler is installed into COMPILER_DIR once (scripts/common.sh).
# Exit 77, saying why on standard error, where the compiler or the runtime
# cannot be had; 1 for any other failure, such as a description that does
# not compile.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"
ksy="$1" frames="$2" work="$3" compiler="$4"

python=""
for p in /usr/bin/python3 python3; do
  # The runtime of Debian's package, whatever python3 comes first on PATH.
  if command -v "$p" >/dev/null &&
     "$p" -c 'import kaitaistruct, sys; sys.exit(getattr(kaitaistruct, "API_VERSION", (0, 9)) < (0, 10))' 2>/dev/null; then
    python="$p"
    break
  fi
done
if [ -z "$python" ]; then
  echo "SKIP: no python3 with the Kaitai Struct 0.10 runtime (Debian's python3-kaitaistruct)" >&2
  exit 77
fi
if ! orlisk_kaitai_compiler "$compiler"; then
  echo "SKIP: the Kaitai Struct compiler could not be had from npm" >&2
  exit 77
fi

mkdir -p "$work/parser"
node "$here/compile_ksy.js" "$compiler/node_modules" python "$ksy" "$work/parser"
exec "$python" "$here/ksy_fields.py" "$work/parser" "$frames"
