#!/bin/sh
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# full_disk_mount.sh mount|umount FOLDER
# A small tmpfs for the full-disk test of the history store (Wine sees it as
# Z:FOLDER). Mounting needs root; where it is not possible the folder stays
# absent and the test skips itself.
set -u
folder=$2
case $1 in
mount)
    mkdir -p "$folder" || exit 0
    if ! mount -t tmpfs -o size=256k tmpfs "$folder" 2>/dev/null; then
        rmdir "$folder" 2>/dev/null
        echo "full_disk_mount: cannot mount a tmpfs at $folder; the full-disk test will skip"
    fi
    exit 0 ;;
umount)
    umount "$folder" 2>/dev/null
    rmdir "$folder" 2>/dev/null
    exit 0 ;;
esac
exit 2
