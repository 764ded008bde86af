#include "widgets/QtMessageBox.h"

#include "platform/Display.h"
#include "platform/Ending.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace pw {

bool isHeadless()
{
    return !chooseDisplay().visible;
}

void installMessageBoxes()
{
    if (isHeadless() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        setMessageBoxPresenter(std::make_unique<HeadlessMessageBoxPresenter>());
    else
        setMessageBoxPresenter(std::make_unique<QtMessageBoxPresenter>());
}

int QtMessageBoxPresenter::show(const QString &prompt, int style, const QString &title)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (style & 0x70) {
    case vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    struct Button {
        QMessageBox::StandardButton button;
        int answer;
    };
    static const std::vector<std::vector<Button>> layouts = {
        {{QMessageBox::Ok, vbOK}},
        {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}},
        {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}},
        {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}},
        {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}},
        {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}},
    };
    const auto &buttons = layouts[static_cast<size_t>(qBound(0, style & 7, 5))];
    for (const Button &b : buttons)
        box.addButton(b.button);
    const size_t defaultIndex = static_cast<size_t>((style & 0x300) >> 8);
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);
    // System-modal: application-modal and above every other window.
    box.setWindowModality(Qt::ApplicationModal);
    if (style & vbSystemModal)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Asked to end (SIGTERM and its kin), the box closes as its close box would, so a
    // program without windows is not held by a box nobody answers.
    // By name: the sender may come from another copy of this code (the box plugin).
    QObject::connect(
        m_endSignals ? m_endSignals : EndSignals::instance(), SIGNAL(endRequested(int)), &box, SLOT(reject()));
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Button &b : buttons)
        if (b.button == clicked)
            return b.answer;
    return defaultAnswer(style);
}

} // namespace pw
