// Resource and control identifiers of the two dialogs, shared by the resource script and the
// dialog procedures (plain defines, so that the resource compiler reads them too).
#ifndef ORVCAP_DIALOG_IDS_H
#define ORVCAP_DIALOG_IDS_H

#define IDD_VIDEO_SOURCE 101
#define IDD_VIDEO_FORMAT 103

// Commands shared by both dialogs besides the platform's IDOK (1) and IDCANCEL (2).
#define IDC_DEFAULT 3

// Video Source Settings.
#define IDC_PAL 1000
#define IDC_NTSC 1001
#define IDC_COMPOSITE 1004
#define IDC_SVIDEO 1005
#define IDC_CONTRAST 1006
#define IDC_BRIGHTNESS 1007
#define IDC_COLOR 1008
#define IDC_AUTODETECT 1010

// Video Format Settings.
#define IDC_CAPTURE_SIZE 1011
#define IDC_FILTER_VIDEO 1012
#define IDC_BOB_VIDEO 1013

// A control that the dialog procedure never addresses.
#define IDC_UNUSED (-1)

#endif
