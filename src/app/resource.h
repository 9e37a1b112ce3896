// Resource identifiers of the wizard's pictures and icon.
#pragma once
#define IDI_APP 1
#define IDP_BG_MAIN 101
#define IDP_BG_DIALOG 102
#define IDP_LOGO 103
#define IDP_BTN_N 104
#define IDP_BTN_O 105
#define IDP_BTN_X 106
