#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# screenshots.sh [BUILD_DIR]
# Pictures of the plug-ins' windows for the user guide: both options pages
# inside the sandbox's options dialog and a history viewer showing a
# contact's pictures with a preview, and the shell's own progress dialog
# during a long ICQCorp import, saved as docs/images/*.png.
#
# The sandbox plays a scenario under Xvfb in a Wine prefix of its own
# (BUILD_DIR/shotprefix): the test prefix uses the null graphics driver,
# which draws nothing to capture. The scenario's "screenshot" step copies a
# window from the screen; ImageMagick turns the BMP files into PNG. The
# history pictures come from ImageMagick's built-in sample images. The import
# runs on the real clock with Wine's own progress dialog, which the sandbox
# captures from inside the import and then cancels with its Cancel button.
# Needs: a win64 build (default build/win64), wine64, xvfb, imagemagick,
# fonts-wine (installed here when missing and run as root).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:-$root/build/win64}" && pwd)
images=$root/docs/images
convert=/usr/bin/convert

for need in /usr/lib/wine/wine64 /usr/bin/xvfb-run "$convert" "$build/bin/sandbox.exe" "$build/bin/facetrove.dll" \
    "$build/bin/ledgerlift.dll"; do
    [ -e "$need" ] || { echo "screenshots: $need is missing (scripts/bootstrap.sh, then a win64 build)" >&2; exit 1; }
done

# Wine's own fonts: "MS Sans Serif" of the dialogs, Marlett of the caption buttons.
if [ ! -f /usr/share/wine/fonts/marlett.ttf ]; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y fonts-wine >/dev/null
    else
        echo "screenshots: Wine's fonts are missing (apt-get install fonts-wine); the pictures will use others" >&2
    fi
fi

export WINEPREFIX=$build/shotprefix
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d"
unset DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "screenshots: creating the Wine prefix $WINEPREFIX" >&2
    "$WINELOADER" wineboot -i </dev/null >/dev/null 2>&1
    "$WINESERVER" -w
fi
# This Wine finds its own fonts only in the prefix's Fonts folder.
[ -d /usr/share/wine/fonts ] && cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# A virtual desktop: Wine then draws the windows' frames and captions itself
# (Xvfb has no window manager to do it).
"$WINELOADER" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shot /f >/dev/null 2>&1
"$WINELOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shot /d 1024x768 /f >/dev/null 2>&1

work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$WINEPREFIX/dosdevices/d:"' EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# A contact's history as the store names its files, under a drive D: of the
# prefix so that the folder field shows a plausible path.
rm -f "$WINEPREFIX/dosdevices/d:"
ln -s "$work" "$WINEPREFIX/dosdevices/d:"
folder="$work/Chat/Avatars History/ICQ/321"
mkdir -p "$folder"
"$convert" rose: -resize 90x64 "BMP3:$folder/2004-10-21 09h05m14s.bmp"
"$convert" wizard: -resize 80x88 "$folder/2004-11-02 18h00m00s.png"
"$convert" logo: -trim -resize 92x88 "$folder/2004-12-24 20h15m42s.png"
"$convert" granite: -resize 80x80 "BMP3:$folder/2005-01-03 07h30m05s.bmp"
# The same name the viewer would show for an older picture.
"$convert" rose: -flop -resize 90x64 "BMP3:$folder/2004-10-21 09h05m15s.bmp"

historyFolder='D:\\Chat\\Avatars History\\'  # quoted for the scenario: \\ is one backslash
cat >"$work/shots.txt" <<SCENARIO
setting 0 Facetrove History_Folder text "$historyFolder"
setting 0 Facetrove Compression byte 1
setting 0 Facetrove Quality byte 85
setting 0 Facetrove Duplicated byte 1
setting 0 Facetrove Timeout byte 1
setting 0 Facetrove Delay dword 8
setting 0 Facetrove Popup_Notify byte 1
load facetrove.dll
protocol ICQ
contact bob proto=ICQ
identifier bob ICQ dword 321
display-name bob Bob
modules-loaded
options-open
options-page Plugins/Facetrove
screenshot general.bmp "Miranda IM Options"
options-page PopUps/Facetrove
screenshot popup.bmp "Miranda IM Options"
options-close
menu "View Avatars History" bob
viewer-select bob 1
screenshot viewer.bmp "Avatars History: Bob"
viewer-close bob
unload
SCENARIO

# 30,000 messages to 500 numbers: the dialog comes up after a second, is
# captured a few thousand records later, and its Cancel button ends the import.
cat >"$work/import.txt" <<SCENARIO
load ledgerlift.dll
icq-history history 30000 500
answer open-file history.dat
progress-dialog real
progress-clock real
progress-screenshot progress.bmp 3000
progress-cancel 3001
menu "Import ICQ Corp..."
unload
SCENARIO

xvfb-run -a -s "-screen 0 1024x768x24" \
    "$WINELOADER" "$build/bin/sandbox.exe" --plugins "$(winpath "$build/bin")" \
    --scenario "$(winpath "$work/shots.txt")" --out "$(winpath "$work")"
xvfb-run -a -s "-screen 0 1024x768x24" \
    "$WINELOADER" "$build/bin/sandbox.exe" --plugins "$(winpath "$build/bin")" \
    --scenario "$(winpath "$work/import.txt")" --out "$(winpath "$work")"
"$WINESERVER" -k 2>/dev/null || true

mkdir -p "$images"
for shot in general popup viewer; do
    "$convert" "$work/$shot.bmp" "$images/facetrove-$shot.png"
    echo "$images/facetrove-$shot.png"
done
"$convert" "$work/progress.bmp" "$images/ledgerlift-progress.png"
echo "$images/ledgerlift-progress.png"
