// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Resource numbers of the avatar plug-in: its dialog templates and their
// controls. Included by the resource scripts as well as by C++, so plain
// macros only. Names avoid winuser.h's IDC_* cursor identifiers.
#ifndef FACETROVE_RESOURCE_H
#define FACETROVE_RESOURCE_H

// Dialog templates and the icon.
#define IDD_FT_POPUP_OPTIONS 101
#define IDD_FT_HISTORY_VIEWER 105
#define IDD_FT_GENERAL_OPTIONS 110
#define IDI_FT_AVATAR 107

// General options page (110).
#define IDC_FT_POPUP_ENABLE 1000
#define IDC_FT_GENERAL_GROUP 1008
#define IDC_FT_VISIBLES_ONLY 1013
#define IDC_FT_AUTOLOAD 1015
#define IDC_FT_AVATARS_HISTORY 1016
#define IDC_FT_FOLDER 1040
#define IDC_FT_BROWSE 1041
#define IDC_FT_FOLDER_LABEL 1042
#define IDC_FT_FORMAT_BMP 1043
#define IDC_FT_FORMAT_PNG 1044
#define IDC_FT_FORMAT_GIF 1045
#define IDC_FT_FORMAT_JPEG 1046
#define IDC_FT_QUALITY 1047
#define IDC_FT_FORMAT_GROUP 1051
#define IDC_FT_QUALITY_LABEL 1052
#define IDC_FT_REMOVE 1053
#define IDC_FT_DUPLICATED 1054

// Popup options page (101).
#define IDC_FT_BACKGROUND_COLOUR 1001
#define IDC_FT_TEXT_COLOUR 1002
#define IDC_FT_DEFAULT_COLOURS 1003
#define IDC_FT_DELAY 1004
#define IDC_FT_TIMEOUT_POPUP 1005
#define IDC_FT_TIMEOUT_CUSTOM 1006
#define IDC_FT_TIMEOUT_PERMANENT 1007
#define IDC_FT_COLOURS_GROUP 1009
#define IDC_FT_TIMEOUT_GROUP 1010
#define IDC_FT_BACKGROUND_LABEL 1011
#define IDC_FT_TEXT_LABEL 1012
#define IDC_FT_WINDOWS_COLOURS 1014
#define IDC_FT_NOTIFY_GROUP 1023
#define IDC_FT_NOTIFY_EARLY 1024
#define IDC_FT_NOTIFY_LOADED 1025
#define IDC_FT_LEFT_CLICK 1035
#define IDC_FT_RIGHT_CLICK 1036
#define IDC_FT_CLICK_GROUP 1037
#define IDC_FT_LEFT_LABEL 1038
#define IDC_FT_RIGHT_LABEL 1039

// History viewer (105).
#define IDC_FT_VIEWER_OK 1018
#define IDC_FT_VIEWER_LIST 1019
#define IDC_FT_VIEWER_PREVIEW 1020
#define IDC_FT_VIEWER_DELETE 1022

#endif
