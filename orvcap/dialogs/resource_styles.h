// Window, control and version-resource numbers that the resource script needs, as the 16-bit
// platform defines them. Read by the resource compiler only.
#ifndef ORVCAP_RESOURCE_STYLES_H
#define ORVCAP_RESOURCE_STYLES_H

#define IDOK 1
#define IDCANCEL 2

// The predefined control classes, by their atoms.
#define BUTTON_CLASS 0x80
#define STATIC_CLASS 0x82
#define LISTBOX_CLASS 0x83
#define SCROLLBAR_CLASS 0x84

#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define BS_PUSHBUTTON 0x0L
#define BS_DEFPUSHBUTTON 0x1L
#define BS_AUTOCHECKBOX 0x3L
#define BS_GROUPBOX 0x7L
#define BS_AUTORADIOBUTTON 0x9L
#define SBS_HORZ 0x0L
#define SS_LEFT 0x0L
#define LBS_NOTIFY 0x1L
#define LBS_NOINTEGRALHEIGHT 0x100L

// Version resource: a 16-bit Windows installable driver.
#define VS_FF_NONE 0x0L
#define VOS_DOS_WINDOWS16 0x00010001L
#define VFT_DRV 0x3L
#define VFT2_DRV_INSTALLABLE 0x8L

#endif
