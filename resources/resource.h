// Identifiers of the console's resources and controls.
#pragma once

// Dialog, string and icon identifiers; the layouts, the string table and the icon resource are
// keyed by these numbers.
#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_TALVERIN_CERTPARSING_DIALOG 102
#define IDR_MAINFRAME                   128
#define IDM_ABOUTBOX                    0x0010

// Each IDC_ value names one control of the main dialog layout and must stay distinct from the
// others there; the gaps in the numbering are simply unused values.
#define IDC_BTN_CHOOSE_CERT             1000
#define IDC_EDIT_CERT_PATH              1001
#define IDC_EDIT_CERT_RESULT            1002
#define IDC_BTN_CERT_PARSING            1003
#define IDC_BTN_CHOOSE_CRL              1004
#define IDC_BTN_CHOOSE_CRL_CA           1005
#define IDC_BTN_CHOOSE_COMPLETE_CRL     1006
#define IDC_BTN_CHOOSE_DELTA_CRL        1007
#define IDC_BTN_CHOOSE_CERT_CA          1010
#define IDC_EDIT_CERT_CA_PATH           1011
#define IDC_BTN_CLEAR_CERT_RESULT       1012
#define IDC_EDIT_CRL_PATH               1013
#define IDC_EDIT_CRL_CA_PATH            1014
#define IDC_EDIT_CRL_RESULT             1015
#define IDC_BTN_VERIFY_CRL_SIGNATURE    1016
#define IDC_BTN_REVOCATION_QUERY        1017
#define IDC_BTN_CLEAR_CRL_RESULT        1019
#define IDC_BTN_CRL_LISTING             1020
#define IDC_EDIT_COMPLETE_CRL_PATH      1021
#define IDC_EDIT_DELTA_CRL_PATH         1022
#define IDC_EDIT_SERIAL_NUMBER          1025
