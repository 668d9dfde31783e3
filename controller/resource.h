#pragma once
// Resource and command ids of the controller.

#define IDS_APP_TITLE 103
#define IDS_WINDOW_CLASS 109
#define IDC_PKCONTROLLER 109  // menu and accelerator table
#define IDI_PKCONTROLLER 107
#define IDI_SMALL 108
#define IDR_FAVICON 139

#define CMD_ABOUT 104
#define CMD_EXIT 105
#define CMD_SENDLOG 32772
