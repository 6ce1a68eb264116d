#pragma once
// Numbers of the program's resources: dialog templates, controls, strings and the icon.

namespace res {

// Dialog templates.
inline constexpr int IDD_WIZARD = 102;
inline constexpr int IDD_PACKAGE_INFO = 104;
inline constexpr int IDD_LICENSE = 105;
inline constexpr int IDD_PORT_SELECT = 106;
inline constexpr int IDD_NOTICE = 107;
inline constexpr int IDD_TRANSFER = 108;
inline constexpr int IDD_RESULT = 109;

inline constexpr int IDR_MAINFRAME = 128;  // the program icon

// Frame buttons (template 102).
inline constexpr int IDCANCEL = 2;  // "終了"
inline constexpr int IDC_NEXT = 1001;
inline constexpr int IDC_EXECUTE = 1002;
inline constexpr int IDC_REUPDATE = 1003;
inline constexpr int IDC_OK = 1014;

// Package information page (104).
inline constexpr int IDC_INFO_HEADLINE = 1004;
inline constexpr int IDC_PRINTER_NAME = 1012;
inline constexpr int IDC_FIRMWARE_VERSION = 1013;

// Licence page (105).
inline constexpr int IDC_LICENCE_TEXT = 1003;
inline constexpr int IDC_DISAGREE = 1004;
inline constexpr int IDC_AGREE = 1005;

// Port selection page (106).
inline constexpr int IDC_LOCAL_PORT = 1000;
inline constexpr int IDC_NETWORK_PORT = 1001;
inline constexpr int IDC_IP_ADDRESS_MODE = 1002;
inline constexpr int IDC_PRINTER_LIST = 1006;
inline constexpr int IDC_IP_ADDRESS = 1007;

// Transfer page (108).
inline constexpr int IDC_PERCENT = 1008;
inline constexpr int IDC_PROGRESS = 1009;
inline constexpr int IDC_STATUS = 1010;

// Result page (109).
inline constexpr int IDC_RESULT_TEXT = 1005;
inline constexpr int IDC_RESULT_ADVICE = 1008;

inline constexpr int IDC_STATIC = -1;  // a control nobody addresses

// String table.
inline constexpr int IDS_APP_NAME = 102;          // "コルバネ", every caption
inline constexpr int IDS_SPOOLED = 202;           // "スプール完了"
inline constexpr int IDS_SPOOL_FAILED_MSG = 212;  // spooler path failed (message box)
inline constexpr int IDS_SPOOL_FAILED = 213;
inline constexpr int IDS_NO_DATA = 214;  // "データが見つかりません。"
inline constexpr int IDS_SPOOL_OK = 215;
inline constexpr int IDS_TRANSFERRED = 216;     // "　　転送完了"
inline constexpr int IDS_FTP_FAILED_MSG = 217;  // FTP path failed (message box)
inline constexpr int IDS_TRANSFER_FAILED = 218;
inline constexpr int IDS_TRANSFER_OK = 219;
inline constexpr int IDS_RESTART_NOTICE = 220;
inline constexpr int IDS_CHECK_PRINTER = 221;
inline constexpr int IDS_DATA_DAMAGED = 222;  // the image does not match its integrity record

}  // namespace res
