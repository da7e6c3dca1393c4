// Resource ids of the program: strings, menu commands, dialogs and their controls, icons,
// bitmaps and the accelerator table. Read by the resource compiler and by the C++ code.
#pragma once

// ---- strings ----
#define IDS_APP_TITLE 1       // "Quillon": window title
#define IDS_HINT 2            // the hint painted in the main window
#define IDS_CLASS_NAME 3      // "QUILLON": main window class

// ---- menu and its commands ----
#define IDR_MENU 102
#define IDM_EXIT 40002
#define IDM_ABOUT 40003
#define IDM_OPTIONS 40004
#define IDM_HIDE 40005

// ---- accelerators ----
#define IDR_ACCELERATORS 3

// ---- dialogs ----
#define IDD_ABOUTBOX 103
#define IDD_OPTIONS_UPRIGHT 106
#define IDD_OPTIONS_WIDE 113

// Controls of the Options dialogs (IDOK 1 and IDCANCEL 2 are its buttons).
#define IDC_BAUDRATE 1001
#define IDC_DATABITS 1002
#define IDC_PARITY 1003
#define IDC_STOPBITS 1004
#define IDC_HANDSHAKE 1005
#define IDC_DATABITS_HINT 1006
#define IDC_PORTNAME 1007
#define IDC_SENDCHARBYCHAR 1008
#define IDC_LABEL_BAUDRATE 10001
#define IDC_LABEL_DATABITS 10002
#define IDC_LABEL_PARITY 10003
#define IDC_LABEL_STOPBITS 10004
#define IDC_LABEL_HANDSHAKE 10005
#define IDC_LABEL_PORTNAME 10006
#define IDC_STATIC (-1)

// ---- icons and bitmaps ----
#define IDI_QUILLON 101
#define IDI_PORTOPEN 104
#define IDI_PORTCLOSED 105
#define IDI_SUSPENDED 107
#define IDB_BACKGROUND 108
