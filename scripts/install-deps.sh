#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: packages
# already installed are skipped, and apt is not touched when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # interpreter and native Lua libraries
  liblua5.4-dev lua-cjson-dev lua-lpeg-dev
  # storage, compression, crypto
  libsqlite3-dev zlib1g-dev libssl-dev libzip-dev
  # networking
  libcurl4-openssl-dev libasio-dev libcpp-httplib-dev ca-certificates curl openssl
  # data formats
  nlohmann-json3-dev libprotobuf-dev protobuf-compiler libstb-dev
  # the UI's default font (DejaVu Sans, regular and bold) and its fallback for CJK text
  fonts-dejavu-core fonts-droid-fallback
  # Java host of the SDK bridge
  openjdk-17-jdk-headless
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # a second static content server for the launcher tests and the hot-update benchmark
  nginx-light
  # the in-game web view's browser engine, driven over the DevTools pipe
  chromium-headless-shell
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
