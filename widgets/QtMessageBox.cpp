#include "widgets/QtMessageBox.h"

#include "platform/core/Display.h"
#include "platform/core/Ending.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace pw {

namespace {

QPointer<QWidget> &ownerSlot()
{
    static QPointer<QWidget> owner;
    return owner;
}

// Closes the box it watches when the program is asked to end and remembers that it
// did: the box then answers vbEnded, not a button.
class BoxEnding : public QObject {
    Q_OBJECT
public:
    explicit BoxEnding(QMessageBox &box) : QObject(&box), m_box(box) { }
    bool ended() const { return m_ended; }

public Q_SLOTS:
    void end()
    {
        m_ended = true;
        m_box.done(0);
    }

private:
    QMessageBox &m_box;
    bool m_ended = false;
};

// The owner of a new box: the dialog open over the program's window, else the owner set.
QWidget *currentOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    QWidget *owner = ownerSlot();
    if (owner)
        return owner;
    // A program that named none: its one visible top-level window.
    QWidget *only = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Desktop)
            continue;
        if (only)
            return nullptr;
        only = w;
    }
    return only;
}

} // namespace

void setBoxOwner(QWidget *owner)
{
    ownerSlot() = owner;
}

QWidget *boxOwner()
{
    return ownerSlot();
}

bool isHeadless()
{
    return !chooseDisplay().visible;
}

void installMessageBoxes()
{
    installMessageBoxes(chooseDisplay());
}

void installMessageBoxes(const DisplayChoice &display)
{
    if (!display.visible || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        setMessageBoxPresenter(std::make_unique<HeadlessMessageBoxPresenter>());
    else
        setMessageBoxPresenter(std::make_unique<QtMessageBoxPresenter>());
}

int QtMessageBoxPresenter::show(const QString &prompt, int style, const QString &title)
{
    // A program that is ending opens no new box: nobody would answer it.
    if (stopRequested())
        return HeadlessMessageBoxPresenter().show(prompt, style, title);
    QMessageBox box(currentOwner());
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
    // Asked to end (SIGTERM and its kin), the box closes and a question answers
    // vbEnded, which its caller takes as the answer that changes nothing; nobody is
    // held by a box nobody answers.
    // By name: the sender may come from another copy of this code (the box plugin).
    auto *ending = new BoxEnding(box);
    QObject::connect(
        m_endSignals ? m_endSignals : EndSignals::instance(), SIGNAL(endRequested(int)), ending, SLOT(end()));
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    if (ending->ended())
        return endedAnswer(style);
    for (const Button &b : buttons)
        if (b.button == clicked)
            return b.answer;
    return defaultAnswer(style);
}

} // namespace pw

#include "QtMessageBox.moc"
