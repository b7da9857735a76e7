#!/usr/bin/env bash
# Installs what Fluxwise needs to build and test (and, with --bench, what the
# benchmarks compare against). Installs only what is missing; idempotent.
set -euo pipefail

packages=(build-essential g++ make cmake pkg-config libgtest-dev libgmock-dev)
if [ "${1:-}" = "--bench" ]; then
  packages+=(lua5.4 tetgen libeigen3-dev bc)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang) # libFuzzer and the sanitizer runtimes come with it
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
