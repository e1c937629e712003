#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked, by purpose:
#   scripts/install-deps.sh              # the programs and the demo (always installed)
#   scripts/install-deps.sh test fuzz    # and what the tests and the fuzz targets need
#   scripts/install-deps.sh bench        # and the benchmarks' peer libraries and tools
# Idempotent: only packages that are missing are installed; nothing else is downloaded.
set -euo pipefail

# One group per purpose; a package that a new piece needs goes on a line of its group.
demo=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libcurl4-openssl-dev
  libcpp-httplib-dev
  libfmt-dev
  libyaml-cpp-dev
  prometheus-cpp-dev
  uuid-dev
  zlib1g-dev
  libsnappy-dev
  libzstd-dev
  liblz4-dev
  libc-ares-dev
)
test=(
  clang-format-19
  libgtest-dev
  libgmock-dev
  libprotobuf-dev
  protobuf-compiler
  gzip
  zstd
  lz4
  python3
)
bench=(
  libbenchmark-dev
  rapidjson-dev
  nlohmann-json3-dev
  libsimdjson-dev
  libboost1.81-dev
  libprotobuf-dev
  protobuf-compiler
  curl
  jq
  python3
  time
  bsdextrautils
)
fuzz=(
  clang
  libclang-rt-14-dev
)

packages=("${demo[@]}")
for group in "$@"; do
  case $group in
    demo) ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *)
      echo "install-deps.sh: unknown package group \"$group\" (groups: demo test bench fuzz)" >&2
      exit 2
      ;;
  esac
done

missing=()
declare -A seen=()
for p in "${packages[@]}"; do
  [ -z "${seen[$p]:-}" ] || continue
  seen[$p]=1
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends "${missing[@]}"; then
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
