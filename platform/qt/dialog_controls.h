// Quillon Qt backend: the control widgets of dialogs and the window procedure that serves
// their messages (WM_SETTEXT, CB_*, BM_*, EM_*, STM_*).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "platform/qt/window_table.h"

namespace qp {

// Window procedure of every control class.
LRESULT CALLBACK ControlWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Makes the widget of a control window; the style and id of `w` are set.
QWidget* MakeControlWidget(Window& w, QWidget* parent);

// A drop-down list. Changes made through messages notify nothing, as on Windows; the
// user's changes of selection post CBN_SELCHANGE, opening and closing the list
// CBN_DROPDOWN and CBN_CLOSEUP.
class DialogComboBox : public QComboBox {
public:
    DialogComboBox(HWND hwnd, QWidget* parent);
    void showPopup() override;
    void hidePopup() override;
    // Changes the selection without a notification.
    void SetSelectionQuietly(int index);
    // The template's height, which includes the open list: as many rows show as fit below
    // the control.
    void SetListHeight(int pixels);
    int quiet = 0;  // > 0 while a message changes the list

private:
    HWND hwnd_;
};

// A check box or three-state box; without BS_AUTO* a click notifies and leaves the state
// to the program, as on Windows.
class DialogCheckBox : public QCheckBox {
public:
    DialogCheckBox(bool automatic, QWidget* parent) : QCheckBox(parent), automatic_(automatic) {}

protected:
    void nextCheckState() override {
        if (automatic_) QCheckBox::nextCheckState();
    }
    // A click anywhere on the control counts, as on Windows (Qt: the box and text only).
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool automatic_;
};

// A radio button; BS_AUTORADIOBUTTON clears the other automatic ones of its group (the
// controls from a WS_GROUP one up to the next), as on Windows.
class DialogRadioButton : public QRadioButton {
public:
    DialogRadioButton(bool automatic, QWidget* parent);

protected:
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool automatic_;
};

}  // namespace qp
