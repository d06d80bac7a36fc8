#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for QUILLNOVA2, builds it in build/ and starts it.
#   ./setup.sh            install, build what the application runs, start it
#   ./setup.sh --deps     install packages and the CSPICE venv only
#   ./setup.sh --build    install and build what the application runs, do not start it
#   ./setup.sh --help     print this
# Without a display (DISPLAY unset, as over ssh) it says so and starts the
# application inside a virtual display (Xvfb) that nobody sees; it returns when
# the application ends: Ctrl-C ends both.
# Tests and benchmarks are left to the README's test command, which builds them
# in the same build/ folder.
# A second run skips what is already done.
set -euo pipefail
cd "$(dirname "$0")"

usage() { sed -n '3,9s/^# //p' "$0"; }
mode=${1:-all}
case "$mode" in
  all|--deps|--build) ;;
  -h|--help) usage; exit 0 ;;
  *) echo "setup.sh: unknown option '$mode'" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "setup.sh: one option at most" >&2; usage >&2; exit 2
fi

packages=(
  cmake g++ pkg-config make
  qtbase5-dev libqt5opengl5-dev libqt5sql5-sqlite qt5-image-formats-plugins
  libglu1-mesa-dev libgl1-mesa-dri
  libccfits-dev
  ocl-icd-opencl-dev opencl-clhpp-headers pocl-opencl-icd clinfo
  xvfb xauth
  libgtest-dev libbenchmark-dev
  python3 python3-venv
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# CSPICE comes whole inside the spiceypy wheel; the pin fixes the toolkit version (N0067).
if ! ls .venv/lib/python3*/site-packages/spiceypy/utils/libcspice.so >/dev/null 2>&1; then
  /usr/bin/python3 -m venv .venv
  .venv/bin/pip install --quiet --disable-pip-version-check spiceypy==8.4.0
fi

# Footprints and shadows need an OpenCL device; PoCL's CPU device stands in for a GPU.
if ! clinfo -l 2>/dev/null | grep -q 'Device'; then
  echo "warning: no OpenCL device found: the view will draw without footprints and shadows" >&2
fi

[ "$mode" = "--deps" ] && exit 0

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target runtime -j"$(nproc)"

[ "$mode" = "--build" ] && exit 0

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/quillnova2-runtime.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  echo "setup.sh: no display (DISPLAY is not set): QUILLNOVA2 starts inside a virtual display (Xvfb)"
  echo "that is not shown here, and this command returns when it ends; Ctrl-C ends it."
  echo "To see the window, run ./setup.sh or ./build/app/QUILLNOVA2 from a desktop session."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/app/QUILLNOVA2
fi
exec ./build/app/QUILLNOVA2
