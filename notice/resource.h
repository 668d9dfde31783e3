#pragma once
// Resource and control ids of the notice viewer.

#define IDR_PROGRAM_ICON 133  // the program file's icon
#define IDR_MAINFRAME 134     // the dialog's icon
#define IDD_PKNOTICE_DIALOG 102
#define IDC_STATIC_PICTURE 1001
#define IDC_CHECK_NOSHOW 1004
