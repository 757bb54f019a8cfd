#pragma once
// The main window built from the real layout resource in this process, with a fresh application
// object, a clean games' registry and a watcher that records and closes every box.

#include "platform/Application.h"
#include "tests/fixtures/Boxes.h"
#include "tests/fixtures/RegistryState.h"
#include "ui/MainUnit.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::string TextOf(HWND hwnd) {
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

inline HICON ErrorIcon() {
    return LoadIconA(nullptr, MAKEINTRESOURCEA(32513) /* IDI_HAND */);
}

// Control and window places, relative to the parent's client area.
inline RECT PlaceOf(HWND hwnd) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

class MainFormTest : public fixtures::GameRegistryTest {
protected:
    void SetUp() override {
        GameRegistryTest::SetUp();
        m_app = std::make_unique<TApplication>();
        Application->Title = "Quorvel";
    }
    void TearDown() override {
        m_app.reset();
        MainForm = nullptr;
        GameRegistryTest::TearDown();
    }

    // The shell's form creation: layout, then FormCreate under the error box's guard.
    TMainForm& Create() {
        Application->CreateForm(MainForm);
        return *MainForm;
    }

    static int SliderOnScreen(const TMainForm& form) {
        return static_cast<int>(SendMessageA(form.TrackBar->Handle(), TBM_GETPOS, 0, 0));
    }

    std::unique_ptr<TApplication> m_app;
    fixtures::BoxWatcher m_boxes;
};
