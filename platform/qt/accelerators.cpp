// Quillon Qt backend: accelerator tables and TranslateAcceleratorW.
#include <vector>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/resources/gdi_objects.h"
#include "platform/qt/key_input.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_table.h"
#include "platform/wince/backends.h"
#include "platform/wince/resource.h"
#include "platform/wince/test_reach.h"

namespace qp {
namespace {

class AcceleratorTable : public GuiObject {
public:
    explicit AcceleratorTable(std::vector<ACCEL> entries)
        : GuiObject(GuiObjectKind::User), entries_(std::move(entries)) {}
    const std::vector<ACCEL>& Entries() const { return entries_; }

private:
    const std::vector<ACCEL> entries_;
};

HACCEL NewTable(std::vector<ACCEL> entries) {
    return reinterpret_cast<HACCEL>(InsertHandle(std::make_shared<AcceleratorTable>(std::move(entries))));
}

bool Matches(const ACCEL& a, const MSG& msg) {
    KeyModifiers mods = ModifiersOf(msg);
    bool wantAlt = (a.fVirt & FALT) != 0;
    if (a.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        return msg.wParam == a.key && wantAlt == mods.alt && ((a.fVirt & FSHIFT) != 0) == mods.shift &&
               ((a.fVirt & FCONTROL) != 0) == mods.control;
    }
    // A character: the keyboard layout has made Shift and Ctrl part of it; Alt is not.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
    return msg.wParam == a.key && wantAlt == mods.alt;
}

}  // namespace
}  // namespace qp

// Differs from Windows: each call makes a table of its own (Windows shares one per
// resource); it lives until DestroyAcceleratorTable or the end of the process.
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) {
    HRSRC res = FindResourceW(hInstance, lpTableName, RT_ACCELERATOR);
    if (res == nullptr) return nullptr;
    HGLOBAL data = LoadResource(hInstance, res);
    if (data == nullptr) return nullptr;
    auto* bytes = static_cast<const BYTE*>(LockResource(data));
    DWORD size = SizeofResource(hInstance, res);
    // ACCELTABLEENTRY: WORD fFlags, wAnsi, wId, padding; 0x80 in fFlags ends the table.
    std::vector<ACCEL> entries;
    for (DWORD pos = 0; pos + 8 <= size; pos += 8) {
        WORD flags = static_cast<WORD>(bytes[pos] | (bytes[pos + 1] << 8));
        ACCEL a;
        a.fVirt = static_cast<BYTE>(flags & 0x7F);
        a.key = static_cast<WORD>(bytes[pos + 2] | (bytes[pos + 3] << 8));
        a.cmd = static_cast<WORD>(bytes[pos + 4] | (bytes[pos + 5] << 8));
        entries.push_back(a);
        if (flags & 0x80) return qp::NewTable(std::move(entries));
    }
    SetLastError(ERROR_INVALID_DATA);  // no entry ends the table
    return nullptr;
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
    if (!qp::LookupHandle<qp::AcceleratorTable>(reinterpret_cast<HANDLE>(hAccel))) return qp::FailWith(ERROR_INVALID_HANDLE);
    qp::RemoveHandle(reinterpret_cast<HANDLE>(hAccel));
    return TRUE;
}

// Differs from Windows: only a message of hWnd itself or of a window beneath it is
// translated (Windows looks at the message alone), so a key meant for another window, a
// dialog's for instance, never becomes one of hWnd's commands.
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    if (lpMsg == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    auto table = qp::LookupHandle<qp::AcceleratorTable>(reinterpret_cast<HANDLE>(hAccTable));
    if (!table) return qp::FailWith(ERROR_INVALID_HANDLE);
    if (!qp::GetLocalWindow(hWnd)) return 0;
    if (lpMsg->hwnd == nullptr || !qp::IsSelfOrChild(lpMsg->hwnd, hWnd)) return 0;
    for (const ACCEL& a : table->Entries())
        if (qp::Matches(a, *lpMsg)) {
            SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    return 0;
}
