// Message boxes. The system code asks for a box with a prompt, a style (buttons, icon,
// default button, modality, as the classic constants combine them) and a title; each
// program binds a presenter: Qt message boxes with a display, standard error without.
#pragma once

#include <QString>
#include <memory>

namespace pw {

enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbApplicationModal = 0,
    vbSystemModal = 4096,
};

enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
    // Not a button: the program was asked to end while the question was open (or
    // nobody can answer it). Each caller treats it as the answer that changes nothing.
    vbEnded = 8,
};

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // Shows the box and returns the answer (an MsgBoxResult).
    virtual int show(const QString &prompt, int style, const QString &title) = 0;
};

// Shows a box through the program's presenter. An empty title is the program's
// default title (the application name).
int MsgBox(const QString &prompt, int style = vbOKOnly, const QString &title = {});

// The program-wide presenter; the headless one until a program binds another.
// Returns the presenter that was bound before.
std::unique_ptr<MessageBoxPresenter> setMessageBoxPresenter(std::unique_ptr<MessageBoxPresenter> presenter);

// The box's default button.
int defaultAnswer(int style);

// The answer a box gives when nobody can click or the program is ending: OK for a box
// with only that button, vbEnded for a question.
int endedAnswer(int style);

// Writes the title and the prompt to standard error and takes the ended answer.
class HeadlessMessageBoxPresenter : public MessageBoxPresenter {
public:
    int show(const QString &prompt, int style, const QString &title) override;
};

} // namespace pw
