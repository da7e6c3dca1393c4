// The Options dialog: the serial parameters and the typing mode of WedgeSettings.
#include "dialogs/options.h"

#include "resources/resource.h"
#include "settings/settings.h"

namespace {

// Room for 31 characters and the terminator, as portName.
constexpr int kPortNameChars = 32;
// The longest summary is 124 characters.
constexpr int kSummaryChars = 128;

// Fills a list from an option table, each label at its own row's position, never sorted,
// so that a position in the list is a row of the table; then selects the row holding the
// field's value, or nothing when no row does.
template <class Option>
void FillList(HWND hDlg, int id, const Option* options, int count, DWORD current) {
    for (int i = 0; i < count; ++i) {
        SendDlgItemMessageW(hDlg, id, CB_INSERTSTRING, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(options[i].label));
        SendDlgItemMessageW(hDlg, id, CB_SETITEMDATA, static_cast<WPARAM>(i),
                            static_cast<LPARAM>(options[i].value));
    }
    for (int j = 0; j < count; ++j)
        if (options[j].value == current)
            SendDlgItemMessageW(hDlg, id, CB_SETCURSEL, static_cast<WPARAM>(j), 0);
}

// The item data of the list's selected row. False while the list has no selection (a field
// value that no row holds): the field then keeps its value instead of taking CB_ERR.
bool SelectedValue(HWND hDlg, int id, DWORD* value) {
    LRESULT sel = SendDlgItemMessageW(hDlg, id, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return false;
    LRESULT data = SendDlgItemMessageW(hDlg, id, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
    if (data == CB_ERR) return false;
    *value = static_cast<DWORD>(data);
    return true;
}

void TakeByte(HWND hDlg, int id, BYTE* field) {
    DWORD value;
    if (SelectedValue(hDlg, id, &value)) *field = static_cast<BYTE>(value & 0xFF);
}

void InitOptions(HWND hDlg) {
    SetDlgItemTextW(hDlg, IDC_PORTNAME, WedgeSettings.portName);

    // The baud list, and in the same pass box 1006's "5", which is never read back.
    for (int i = 0; i < kBaudRateOptionCount; ++i) {
        SendDlgItemMessageW(hDlg, IDC_BAUDRATE, CB_INSERTSTRING, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(BaudRateOptions[i].label));
        SendDlgItemMessageW(hDlg, IDC_BAUDRATE, CB_SETITEMDATA, static_cast<WPARAM>(i),
                            static_cast<LPARAM>(BaudRateOptions[i].value));
        WCHAR five[16];
        swprintf(five, 16, TEXT("%lu"), static_cast<DWORD>(5));
        SetDlgItemTextW(hDlg, IDC_DATABITS_HINT, five);
    }
    for (int j = 0; j < kBaudRateOptionCount; ++j)
        if (BaudRateOptions[j].value == WedgeSettings.baudRate)
            SendDlgItemMessageW(hDlg, IDC_BAUDRATE, CB_SETCURSEL, static_cast<WPARAM>(j), 0);

    FillList(hDlg, IDC_DATABITS, DataBitsOptions, kDataBitsOptionCount, WedgeSettings.dataBits);
    FillList(hDlg, IDC_STOPBITS, StopBitsOptions, kStopBitsOptionCount, WedgeSettings.stopBits);
    FillList(hDlg, IDC_PARITY, ParityOptions, kParityOptionCount, WedgeSettings.parity);
    FillList(hDlg, IDC_HANDSHAKE, HandshakeOptions, kHandshakeOptionCount,
             WedgeSettings.handshake);

    SendDlgItemMessageW(hDlg, IDC_SENDCHARBYCHAR, BM_SETCHECK,
                        WedgeSettings.sendCharByChar ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ConfirmOptions(HWND hDlg) {
    WCHAR name[kPortNameChars];
    UINT length = GetDlgItemTextW(hDlg, IDC_PORTNAME, name, kPortNameChars);
    if (length > 0) {
        wcsncpy(WedgeSettings.portName, name, kPortNameChars - 1);
        WedgeSettings.portName[kPortNameChars - 1] = 0;
    }

    WCHAR summary[kSummaryChars];
    swprintf(summary, kSummaryChars,
             TEXT("You selected: Port='%s', Baud=%lu, Databits=%lu, Stopbits=%lu, Parity=%lu, "
                  "Handshake=%lu"),
             WedgeSettings.portName, static_cast<DWORD>(WedgeSettings.baudRate),
             static_cast<DWORD>(WedgeSettings.dataBits), static_cast<DWORD>(WedgeSettings.stopBits),
             static_cast<DWORD>(WedgeSettings.parity), static_cast<DWORD>(WedgeSettings.handshake));
    MessageBoxW(hDlg, summary, TEXT("Information"), MB_OK);
    EndDialog(hDlg, 0);
}

}  // namespace

bool IsLandscape() {
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    return width > height;
}

INT_PTR CALLBACK OptionsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (uMsg) {
    case WM_INITDIALOG:
        InitOptions(hDlg);
        return TRUE;  // the focus goes to the first tab stop, OK

    case WM_COMMAND:
        // Every notification of a control triggers its action, whatever its code.
        switch (LOWORD(wParam)) {
        case IDC_BAUDRATE: {
            DWORD value;
            if (SelectedValue(hDlg, IDC_BAUDRATE, &value)) WedgeSettings.baudRate = value;
            return TRUE;
        }
        case IDC_DATABITS:
            TakeByte(hDlg, IDC_DATABITS, &WedgeSettings.dataBits);
            return TRUE;
        case IDC_PARITY:
            TakeByte(hDlg, IDC_PARITY, &WedgeSettings.parity);
            return TRUE;
        case IDC_STOPBITS:
            TakeByte(hDlg, IDC_STOPBITS, &WedgeSettings.stopBits);
            return TRUE;
        case IDC_HANDSHAKE:
            TakeByte(hDlg, IDC_HANDSHAKE, &WedgeSettings.handshake);
            return TRUE;
        case IDC_SENDCHARBYCHAR:
            WedgeSettings.sendCharByChar =
                SendDlgItemMessageW(hDlg, IDC_SENDCHARBYCHAR, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1
                                                                                              : 0;
            return TRUE;
        case IDOK:
            ConfirmOptions(hDlg);
            return TRUE;
        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        default:
            return FALSE;  // 1006, 1007 and anything else
        }

    default:
        return FALSE;
    }
}
