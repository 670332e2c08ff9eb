#!/usr/bin/env bash
# Installs what the 64-bit ARM cross build and its tests need, only when missing: Debian's
# cross compiler, qemu-user, and the arm64 libraries of a multiarch system.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
packages=(g++-aarch64-linux-gnu qemu-user
  libsdl2-dev:arm64 libsndfile1-dev:arm64 libsoxr-dev:arm64 libpng-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 nlohmann-json3-dev
  libmosquitto-dev:arm64 libcpp-httplib-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup_arm64: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  $sudo apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${missing[@]}"
fi
