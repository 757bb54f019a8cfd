/*
 * The layout loader fills the control pointers and connects the handlers by name through the
 * static Class table. SelectedGame, 0 or 1, picks which game the private read and write helpers
 * pass to the store.
 */
#pragma once
// The main window: which game, which speed, and the Default, Change and Exit commands.

#include "platform/Form.h"

#include <cstdint>

class TMainForm : public TForm {
public:
    TGroupBox* GroupBox1 = nullptr;
    TRadioButton* AOKRB = nullptr;
    TRadioButton* AOCRB = nullptr;
    TTrackBar* TrackBar = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TLabel* ValueLabel = nullptr;

    TMainForm();

    void Button3Click(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void TrackBarChange(TObject* Sender);
    void AOKRBClick(TObject* Sender);
    void Button2Click(TObject* Sender);

private:
    uint8_t SelectedGame = 0;

    int32_t ReadGameSpeed();
    bool WriteGameSpeed(int32_t value);

    static const TFormClass Class;
};

extern TMainForm* MainForm;
