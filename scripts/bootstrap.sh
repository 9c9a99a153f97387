#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Installs what the build and the tests need on a fresh Debian 12 machine (root).
# Idempotent: packages already present are not fetched again.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
log() { echo "[bootstrap] $*"; }
if [ "$(id -u)" != 0 ]; then
    echo "bootstrap: must run as root to install packages (apt-get)" >&2
    exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture (for 32-bit Wine)"
    dpkg --add-architecture i386
    need_update=1
fi
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libssl-dev
      g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
      wine wine64 wine32:i386 fonts-wine qemu-user-static gcc-multilib xvfb imagemagick python3 zip file"
missing=""
for p in $pkgs; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    log "installing:$missing"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
    log "packages already installed"
fi
