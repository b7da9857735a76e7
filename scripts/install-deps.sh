#!/usr/bin/env bash
# Installs what Fluxwise needs to build and test (and, with --bench, what the
# benchmarks compare against). Installs only what is missing; idempotent.
set -euo pipefail

# python3-meshio reads the exported meshes back in the tests (an independent reader); jq reads the
# run records and GNU parallel runs the sweep of docs/sweeps.md in its test. CGAL (header-only here) gives
# the mesh grading its AABB tree.
packages=(build-essential g++ make cmake pkg-config libgtest-dev libgmock-dev libcgal-dev python3-meshio jq parallel)
# The desktop shell: Qt 6 Widgets with its OpenGL widget, legacy GL and GLU through Mesa, and a
# virtual X server with Mesa's software rasteriser for the GUI tests; the Liberation faces stand in for
# Arial and Courier with the same metrics.
packages+=(qt6-base-dev libqt6opengl6-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth fonts-dejavu-core fonts-liberation2 libegl-dev)
if [ "${1:-}" = "--bench" ]; then
  # time: /usr/bin/time's peak memory for the GetDP side by side (bench/getdp_peer); the serial OpenBLAS
  # gives GetDP's direct solver (MUMPS) an optimised BLAS, about ten times Debian's reference BLAS.
  packages+=(lua5.4 tetgen libeigen3-dev bc gmsh getdp time libopenblas0-serial)
fi
if [ "${1:-}" = "--docs" ]; then
  packages+=(python3-matplotlib) # the plot of docs/sweeps.md (examples/sweep/plot.py)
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
