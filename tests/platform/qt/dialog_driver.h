// Dialog tests: driving a modal dialog as a user does while its loop runs.
#pragma once

#include <QString>
#include <Qt>
#include <functional>
#include <string>
#include <vector>

#include "platform/wince.h"

class QWidget;

namespace qtest {

// One step of what a user does; false: not possible yet (a window has not come up), try
// again shortly.
using DialogStep = std::function<bool()>;

// Runs its steps one after another from inside the modal loops that run meanwhile (a
// dialog's, a message box's). A step runs only once everything the previous one posted
// (the controls' notifications) has been dispatched. Steps that cannot go on within 20 s
// count as failed and end every dialog and loop (the quit message, code 99), so the test
// does not hang.
class DialogDriver {
public:
    explicit DialogDriver(std::vector<DialogStep> steps);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    void Start();
    bool Finished() const { return next_ >= steps_.size(); }
    bool TimedOut() const { return timedOut_; }
    size_t StepsDone() const { return next_; }

private:
    friend struct DriverAccess;
    void RunStep();
    void AfterPosted();
    std::vector<DialogStep> steps_;
    size_t next_ = 0;
    bool timedOut_ = false;
    long long deadline_ = 0;
    HWND marker_ = nullptr;
};

// A dialog window ("#32770") of this title that is on screen, or null.
HWND FindShownDialog(LPCWSTR title);
// The widget of a dialog's control.
QWidget* ControlWidget(HWND hDlg, int id);
// Whether the dialog's window is the active one, so that keys and focus behave.
bool DialogActive(HWND hDlg);
// The widget that has the keyboard focus now.
QWidget* FocusedWidget();
// A control's text, through WM_GETTEXT.
std::u16string TextOf(HWND hwnd);

// What a user does to a control: a left click in its middle, keys into it.
void ClickControl(HWND hDlg, int id);
void KeyInto(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeInto(QWidget* w, const QString& text);

// A dialog template that the test builds in memory: DLGTEMPLATE form, DS_SETFONT.
class TemplateBuilder {
public:
    TemplateBuilder(DWORD style, short cx, short cy, const std::u16string& title, WORD pointSize = 8,
                    DWORD exStyle = 0);
    // cls: 0x80 Button, 0x81 Edit, 0x82 Static, 0x85 ComboBox.
    TemplateBuilder& Add(WORD cls, WORD id, DWORD style, short x, short y, short cx, short cy,
                         const std::u16string& text = u"");
    LPCDLGTEMPLATEW Get();

private:
    void Word(WORD w);
    void Dword(DWORD d);
    void Text(const std::u16string& s);
    void Align();
    std::vector<WORD> words_;
    size_t countAt_ = 0;
};

// Template `id` of the program's resources.
LPCDLGTEMPLATEW ProgramTemplate(WORD id);

}  // namespace qtest
