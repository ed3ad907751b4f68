# Shared by run.sh and test.sh: install what is missing, configure, build.
# shellcheck shell=bash

ORLISK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORLISK_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-svg-dev qt6-serialport-dev libqcustomplot-dev libgtest-dev libbenchmark-dev libsqlite3-dev nlohmann-json3-dev
                 fonts-dejavu-core locales clang-format git dpkg-dev lintian ca-certificates
                 direwolf iproute2 util-linux ccache desktop-file-utils appstream dbus python3-kaitaistruct poppler-utils
                 influxdb mosquitto libmosquitto-dev)

orlisk_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet; apt-get's
# lists are fetched only when a package is missing and cannot be found.
orlisk_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  if ! orlisk_as_root apt-get install -y -q "${missing[@]}"; then
    orlisk_as_root apt-get update -q
    orlisk_as_root apt-get install -y -q "${missing[@]}"
  fi
}

# The Kaitai Struct compiler that the SatNOGS decoder description is tested
# with: version 0.10, matching Debian's python3-kaitaistruct runtime, from npm
# (it is a library run by node, with js-yaml to read .ksy files).
ORLISK_KAITAI_NPM=(kaitai-struct-compiler@0.10.0 js-yaml@4.1.0)

# orlisk_kaitai_compiler DIR: installs those packages into DIR/node_modules
# with npm unless they are there. Fails, saying why on standard error, where
# node or npm is missing or the registry cannot be reached.
orlisk_kaitai_compiler() {
  local dir="$1"
  local marker="$dir/node_modules/.orlisk-${ORLISK_KAITAI_NPM[*]// /-}"
  [ -e "$marker" ] && return 0
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "node and npm are needed to install ${ORLISK_KAITAI_NPM[*]}" >&2
    return 1
  fi
  mkdir -p "$dir" || return 1
  # One install at a time into one folder; the marker says it finished.
  (
    flock 9
    [ -e "$marker" ] && exit 0
    timeout 300 npm install --prefix "$dir" --no-save --no-package-lock --no-audit --no-fund \
      --loglevel=error --fetch-retries=1 "${ORLISK_KAITAI_NPM[@]}" >&2 || {
      echo "npm could not install ${ORLISK_KAITAI_NPM[*]} into $dir" >&2
      exit 1
    }
    touch "$marker"
  ) 9>"$dir/.lock"
}

# orlisk_build DIR [cmake options...]
orlisk_build() {
  local dir="$1"; shift
  # A compiler cache makes a second build of the same sources (a fresh clone,
  # the other build type's shared files) cost the link steps only.
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The window's files and tests use precompiled headers, which ccache caches
  # only when told that their definitions and time macros may be trusted.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
  # Paths below the clone are hashed as relative ones, so that a clone in
  # another folder finds what an earlier clone compiled.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ORLISK_ROOT}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  # A miss costs the compile alone: the compiler's own list of what it read
  # (-MD, which CMake passes) is hashed instead of a second, preprocessing
  # run of every file (9 s of the 2-minute release build from an empty cache).
  export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
  cmake -S "$ORLISK_ROOT" -B "$ORLISK_ROOT/$dir" "${launcher[@]}" "$@" >/dev/null
  # ORLISK_TARGETS names the only targets a script needs; all when unset.
  cmake --build "$ORLISK_ROOT/$dir" -j"$(nproc)" ${ORLISK_TARGETS:+--target $ORLISK_TARGETS}
}

# Fails when a tracked C++ file is not formatted as .clang-format says.
orlisk_check_format() {
  local files
  mapfile -t files < <(git -C "$ORLISK_ROOT" ls-files '*.cpp' '*.h')
  [ ${#files[@]} -eq 0 ] && return 0
  (cd "$ORLISK_ROOT" && clang-format --dry-run -Werror "${files[@]}") || {
    echo "Formatting differs from .clang-format: run 'clang-format -i' on the files above." >&2
    return 1
  }
}
