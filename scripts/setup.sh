#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
          libpng-dev zlib1g-dev)
packages+=(libical-dev)
packages+=(liblua5.1-0-dev)  # the Lua engine component
packages+=(libzip-dev libssl-dev libsqlite3-dev) # the Java application manager: JARs, signatures, install store
packages+=(libsqlite3-dev gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user)
# The HTML report is checked in a real browser, driven through its WebDriver.
packages+=(chromium chromium-driver python3-selenium)
# mossim serve: the device in a web browser (HTTP server library and what its header includes).
packages+=(libcpp-httplib-dev libbrotli-dev)
packages+=(clang-format python3) # scripts/format.sh and its include check (scripts/check-includes.py)
packages+=(clang libclang-rt-14-dev) # scripts/fuzz.sh: the parsers' fuzz targets under libFuzzer
# JUnit reports are written and read with libxml2 and checked against their schema with xmllint and
# by a third-party reader.
packages+=(libxml2-dev libxml2-utils python3-junitparser)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
