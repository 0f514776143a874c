#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this project's build and tests
# need that the machine lacks.  Does nothing when everything is there.
set -euo pipefail
need=()
for pkg in g++ cmake make libgtest-dev googletest libpng-dev clang-14 libclang-rt-14-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
