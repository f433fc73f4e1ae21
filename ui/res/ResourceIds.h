#pragma once

// Command, resource and control numbers of the desktop program. The numbers are the program's
// own and stay fixed: command ids travel with QAction::data(), control ids name the widgets of
// each dialog, so a test or an accessibility tool can find a control by its number.
namespace res {

// Resources.
inline constexpr int IDR_MAINFRAME = 128;  // menu, toolbar, accelerators, icon, document string
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_PORT_DIALOG = 131;
inline constexpr int IDD_PROGRESS_DIALOG = 133;
inline constexpr int IDD_PASSWORD_DIALOG = 134;
// Not in the original resources: the received bytes.
inline constexpr int IDD_RECEIVED_DIALOG = 136;

// Commands.
inline constexpr int ID_PROGRAM_FLASH = 32772;
inline constexpr int ID_PORT_SETTINGS = 32775;
inline constexpr int ID_SET_HOME_DIRECTORY = 32792;
inline constexpr int ID_VIEW_RECEIVED_CHARACTERS = 32793;
// Not in the original menu: several boards at once, below Program Flash.
inline constexpr int ID_PROGRAM_SEVERAL_PORTS = 32794;
// Not in the original menu either: a production station's job, and the way back.
inline constexpr int ID_OPEN_JOB = 32795;
inline constexpr int ID_LEAVE_STATION_MODE = 32796;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

// Status bar panes.
inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;

// Dialog results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Strings.
inline constexpr int IDS_DOCUMENT = 128;
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;

// Port dialog (131).
inline constexpr int IDC_COM1 = 1000;
inline constexpr int IDC_COM2 = 1001;
inline constexpr int IDC_COM3 = 1002;
inline constexpr int IDC_COM4 = 1003;
// Not in the original template: the device each port stands for, COM1 to COM4.
inline constexpr int IDC_COM1_DEVICE = 1010;

// Progress dialog (133).
inline constexpr int IDC_PROGRESS_BAR = 1002;
inline constexpr int IDC_PERCENT = 1004;
inline constexpr int IDC_CANCEL_CLOSE = 1005;
inline constexpr int IDC_STATUS = 1006;

// Sector and password dialog (134).
inline constexpr int IDC_SECTOR0 = 1007;
inline constexpr int IDC_SECTOR1 = 1008;
inline constexpr int IDC_SECTOR2 = 1009;
inline constexpr int IDC_SECTOR3 = 1010;
inline constexpr int IDC_UNLOCK_PASS40 = 1011;
inline constexpr int IDC_UNLOCK_PASS41 = 1012;
inline constexpr int IDC_UNLOCK_PASS42 = 1013;
inline constexpr int IDC_UNLOCK_PASS43 = 1014;
inline constexpr int IDC_SAME_PASSWORD = 1015;
inline constexpr int IDC_LOCK_PASS40 = 1019;
inline constexpr int IDC_LOCK_PASS41 = 1020;
inline constexpr int IDC_LOCK_PASS42 = 1021;
inline constexpr int IDC_LOCK_PASS43 = 1022;
inline constexpr int IDC_SKIP_PASSWORD = 1023;
inline constexpr int IDC_LOCK_GROUP = 1024;
inline constexpr int IDC_WARNING = 1025;
// Not in the original template: the switch that shows the typed passwords.
inline constexpr int IDC_SHOW_PASSWORDS = 1026;
// Not in the original template: "(COFF file controls password)", which belongs to 1023.
inline constexpr int IDC_COFF_NOTE = 1027;
// Not in the original template: the rule for an empty field, and what OK will lock with.
inline constexpr int IDC_EMPTY_NOTE = 1028;
inline constexpr int IDC_LOCK_NOTE = 1029;

// Lock password confirmation.
inline constexpr int IDC_CONFIRM_PASS40 = 1030;
inline constexpr int IDC_CONFIRM_PASS41 = 1031;
inline constexpr int IDC_CONFIRM_PASS42 = 1032;
inline constexpr int IDC_CONFIRM_PASS43 = 1033;
inline constexpr int IDC_CONFIRM_SHOW = 1034;

// Received characters.
inline constexpr int IDC_RECEIVED_TEXT = 1040;

// Program several ports: one row per port, COM1 to COM4, each control's id plus the row.
inline constexpr int IDC_SEVERAL_CHECK1 = 1050;
inline constexpr int IDC_SEVERAL_DEVICE1 = 1054;
inline constexpr int IDC_SEVERAL_PROGRESS1 = 1058;
inline constexpr int IDC_SEVERAL_RESULT1 = 1062;
inline constexpr int IDC_SEVERAL_TABLE = 1066;
inline constexpr int IDC_SEVERAL_PROGRAM = 1067;
inline constexpr int IDC_SEVERAL_SAVE_RECORD = 1068;

}  // namespace res
