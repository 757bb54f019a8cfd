#include "ui/MainUnit.h"

#include "platform/Application.h"
#include "platform/MessageDialog.h"
#include "store/GameSpeed.h"
#include "store/GameTable.h"

#include <string>

TMainForm* MainForm = nullptr;

namespace {

constexpr int32_t DefaultSpeed = GameTable::DefaultSpeed;
const char* const UpdatedMessage = "Registry has been successfuly updated.";

const TFieldBinding Fields[] = {
    Field<&TMainForm::GroupBox1>("GroupBox1"), Field<&TMainForm::AOKRB>("AOKRB"),
    Field<&TMainForm::AOCRB>("AOCRB"),         Field<&TMainForm::TrackBar>("TrackBar"),
    Field<&TMainForm::Button1>("Button1"),     Field<&TMainForm::Button2>("Button2"),
    Field<&TMainForm::Button3>("Button3"),     Field<&TMainForm::ValueLabel>("ValueLabel"),
};

const THandlerBinding Handlers[] = {
    Handler<&TMainForm::Button3Click>("Button3Click"),
    Handler<&TMainForm::FormCreate>("FormCreate"),
    Handler<&TMainForm::Button1Click>("Button1Click"),
    Handler<&TMainForm::TrackBarChange>("TrackBarChange"),
    Handler<&TMainForm::AOKRBClick>("AOKRBClick"),
    Handler<&TMainForm::Button2Click>("Button2Click"),
};

} // namespace

const TFormClass TMainForm::Class = {"TMainForm", Fields, Handlers};

TMainForm::TMainForm() : TForm(Class) {}

int32_t TMainForm::ReadGameSpeed() {
    return ::ReadGameSpeed(SelectedGame);
}

bool TMainForm::WriteGameSpeed(int32_t value) {
    return ::WriteGameSpeed(SelectedGame, value);
}

// Shows the base game's stored speed; after a failed read the slider stays at the default.
void TMainForm::FormCreate(TObject*) {
    SetCaption(Application->Title);
    SelectedGame = 0;
    TrackBar->SetPosition(DefaultSpeed);
    TrackBar->SetPosition(ReadGameSpeed());
}

// Keeps the number beside the slider equal to its position.
void TMainForm::TrackBarChange(TObject*) {
    ValueLabel->SetCaption(std::to_string(TrackBar->Position()));
}

// Makes the chosen option's game the selected one and shows its stored speed.
void TMainForm::AOKRBClick(TObject* Sender) {
    if (Sender == AOKRB)
        SelectedGame = 0;
    else if (Sender == AOCRB)
        SelectedGame = 1;
    TrackBar->SetPosition(ReadGameSpeed());
}

// Default: stores the default speed and shows it.
void TMainForm::Button1Click(TObject*) {
    if (WriteGameSpeed(DefaultSpeed)) {
        TrackBar->SetPosition(DefaultSpeed);
        MessageDlg(UpdatedMessage, TMsgDlgType::mtInformation);
    }
}

// Change: stores the slider's position.
void TMainForm::Button2Click(TObject*) {
    if (WriteGameSpeed(TrackBar->Position()))
        MessageDlg(UpdatedMessage, TMsgDlgType::mtInformation);
}

// Exit.
void TMainForm::Button3Click(TObject*) {
    Close();
}
