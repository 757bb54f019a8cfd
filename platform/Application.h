#pragma once
// The application object: title, forms, the message loop and the error box.

#include "platform/Form.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

class TApplication {
public:
    std::string Title;

    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    // Creates a form of class T from its layout and stores it in ref; then runs its OnCreate
    // under the error box's guard. The first form created is the main form, still hidden.
    template <class T> void CreateForm(T*& ref) {
        auto form = std::make_unique<T>();
        ref = form.get();
        form->Load();
        AddForm(std::move(form)).DoCreate();
    }

    TForm* MainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }

    // Shows the main form and runs the message loop until Terminate's request arrives.
    void Run();
    // Asks the message loop to end.
    void Terminate();

    // Shows an error that escaped a handler, then lets the program carry on.
    void HandleException(std::exception_ptr error) noexcept;

    HICON Icon() const { return m_icon.get(); }
    HICON SmallIcon() const { return m_smallIcon.get(); }

private:
    TForm& AddForm(std::unique_ptr<TForm> form);
    void ProcessMessage(MSG& msg);

    UniqueHandle<HICON, &::DestroyIcon> m_icon;
    UniqueHandle<HICON, &::DestroyIcon> m_smallIcon;
    std::vector<std::unique_ptr<TForm>> m_forms; // declared last: the forms go first
    bool m_terminated = false;
};

// The one application object, while RunApplication runs (or a test has made one).
extern TApplication* Application;

// The error box's text for an error message: a full stop is added when the last character's code
// is above that of '.'.
std::string ErrorBoxText(const std::string& message);

// Runs the program's entry sequence with a fresh application object and returns the exit code:
// 0 after an orderly end, 1 after an error that nothing caught, which the fallback box reports.
int RunApplication(void (*entrySequence)());
