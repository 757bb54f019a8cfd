// Quorvel: shows and changes the game speed that Age of Empires II and its expansion keep in the
// registry.

#include "platform/Application.h"
#include "ui/MainUnit.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The command line is ignored.
    return RunApplication([] {
        Application->Initialize();
        Application->Title = "Quorvel";
        Application->CreateForm(MainForm);
        Application->Run();
    });
}
