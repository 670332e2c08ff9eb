#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsndfile1-dev libsoxr-dev libpng-dev nlohmann-json3-dev libcpp-httplib-dev
  sox libsox-fmt-all xvfb xdotool x11-utils x11-xkb-utils imagemagick espeak-ng python3 python3-pil
  python3-numpy python3-matplotlib
  console-setup-linux
  libclang-rt-14-dev libfuzzer-14-dev
  parallel util-linux openssh-server slurm-wlm munge systemd
  pulseaudio pulseaudio-utils
  valgrind strace
  man-db dpkg-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  chromium
  sound-theme-freedesktop oxygen-sounds yaru-theme-sound asterisk-core-sounds-en-wav
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
