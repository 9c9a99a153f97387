// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

// Names of the host's services and events, of the plug-ins' own services and
// of the protocol service suffixes, as named constants so that a typo is a
// compile error rather than a silent "service not found".
#pragma once

namespace host::names {

// Database.
inline constexpr char kGetSetting[] = "DB/Contact/GetSetting";
inline constexpr char kFreeVariant[] = "DB/Contact/FreeVariant";
inline constexpr char kWriteSetting[] = "DB/Contact/WriteSetting";
inline constexpr char kDeleteSetting[] = "DB/Contact/DeleteSetting";
inline constexpr char kEnumSettings[] = "DB/Contact/EnumSettings";
inline constexpr char kFindFirstContact[] = "DB/Contact/FindFirst";
inline constexpr char kFindNextContact[] = "DB/Contact/FindNext";
inline constexpr char kAddContact[] = "DB/Contact/Add";
inline constexpr char kDeleteContact[] = "DB/Contact/Delete";
inline constexpr char kAddEvent[] = "DB/Event/Add";
inline constexpr char kTimestampToLocal[] = "DB/Time/TimestampToLocal";
inline constexpr char kGetProfilePath[] = "DB/GetProfilePath";

// Protocols and contacts.
inline constexpr char kGetContactBaseProto[] = "Proto/GetContactBaseProto";
inline constexpr char kAddToContact[] = "Proto/AddToContact";
inline constexpr char kEnumProtocols[] = "Proto/EnumProtocols";
inline constexpr char kGetContactInfo[] = "Miranda/Contact/GetContactInfo";
inline constexpr char kGetContactDisplayName[] = "CList/GetContactDisplayName";

// Language pack.
inline constexpr char kTranslateString[] = "LangPack/TranslateString";
inline constexpr char kTranslateDialog[] = "LangPack/TranslateDialog";

// Menus and the contact-list window.
inline constexpr char kAddMainMenuItem[] = "CList/AddMainMenuItem";
inline constexpr char kAddContactMenuItem[] = "CList/AddContactMenuItem";
inline constexpr char kGetContactListWindow[] = "CLUI/GetHwnd";

// Utilities: window lists, window positions, bitmaps.
inline constexpr char kAllocWindowList[] = "Utils/AllocWindowList";
inline constexpr char kAddToWindowList[] = "Utils/AddToWindowList";
inline constexpr char kRemoveFromWindowList[] = "Utils/RemoveFromWindowList";
inline constexpr char kFindWindowInList[] = "Utils/FindWindowInList";
inline constexpr char kSaveWindowPos[] = "Utils/SaveWindowPos";
inline constexpr char kRestoreWindowPos[] = "Utils/RestoreWindowPos";
inline constexpr char kLoadBitmap[] = "Utils/LoadBitmap";

// Sounds, icons, Base64, options.
inline constexpr char kAddSound[] = "Skin/Sounds/AddNew";
inline constexpr char kPlaySound[] = "Skin/Sounds/Play";
inline constexpr char kLoadProtoIcon[] = "Skin/Icons/LoadProto";
inline constexpr char kBase64Encode[] = "Netlib/Base64Encode";
inline constexpr char kAddOptionPage[] = "Opt/AddPage";

// Other plug-ins and host windows.
inline constexpr char kAddPopup[] = "PopUp/AddPopUpEx";
inline constexpr char kPopupGetContact[] = "PopUp/GetContact";
inline constexpr char kSendMessageCommand[] = "SRMsg/SendCommand";
inline constexpr char kShowUserDetails[] = "UserInfo/ShowDialog";
inline constexpr char kUninstallerRemoveDbModule[] = "PluginUninstaller/RemoveDbModule";
inline constexpr char kUninstallerRemoveSkinSound[] = "PluginUninstaller/RemoveSkinSound";

// The plug-ins' own services.
inline constexpr char kFacetroveContactMenuItem[] = "Facetrove/ContactMenuItem";
inline constexpr char kLedgerliftDoMenu[] = "Ledgerlift/DoMenu";
inline constexpr char kLedgerliftUpdateMenu[] = "Ledgerlift/UpdateMenu";

// Protocol services: the protocol name followed by one of these.
inline constexpr char kProtoGetCaps[] = "/GetCaps";
inline constexpr char kProtoGetStatus[] = "/GetStatus";
inline constexpr char kProtoGetAvatarInformation[] = "/GetAvatarInformation";
inline constexpr char kProtoGetInfo[] = "/GetInfo";
inline constexpr char kIcqCorpGetInfo[] = "ICQ Corp/GetInfo";

// Events.
inline constexpr char kEventOptionsInitialise[] = "Opt/Initialise";
inline constexpr char kEventProtoAck[] = "Proto/Ack";
inline constexpr char kEventContactDeleted[] = "DB/Contact/Deleted";
inline constexpr char kEventSettingChanged[] = "DB/Contact/SettingChanged";
inline constexpr char kEventModulesLoaded[] = "Miranda/System/ModulesLoaded";

}  // namespace host::names
