/*
 * Shows a small fixed-size box that stays on top and animates a picture on a timer. The
 * constructor lays out the widgets, places the box and starts the timer, so the picture moves only
 * while an event loop handles timer events. Code that blocks the loop can call the tick or the
 * frame method itself.
 */
#include "browser/frmWaitingBox.h"

#include "browser/BrowserMessages.h"
#include "widgets/BusyFrames.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

using pw::px;
using pw::twipRect;

namespace boxglance {

using namespace BrowserMessages;

frmWaitingBox::frmWaitingBox(QWidget *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmWaitingBox"));
    // Showing the box must not take the keyboard focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    pw::useClassicDialogFont(this);
    setFixedSize(px(4236), px(684));

    frmFrame = new QFrame(this);
    frmFrame->setObjectName(QStringLiteral("frmFrame"));
    // The negative top pushes the frame's upper edge out of sight; its bottom, at 636 of 684
    // twips, stays inside the box.
    frmFrame->setGeometry(twipRect(48, -48, 4140, 684));
    frmFrame->setFrameShape(QFrame::Box);
    frmFrame->setFrameShadow(QFrame::Sunken);

    SleepIcon = pw::busyFrames(13);
    Image1 = new QLabel(frmFrame);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipRect(96, 288, 192, 192));

    lblWaitingMsg = new QLabel(frmFrame);
    lblWaitingMsg->setObjectName(QStringLiteral("lblWaitingMsg"));
    lblWaitingMsg->setGeometry(twipRect(480, 192, 3564, 444));
    lblWaitingMsg->setAlignment(Qt::AlignCenter);
    lblWaitingMsg->setText(
        text(frmWaitingBox_strLblWaitingMsg01) + QStringLiteral("\r\n") + text(frmWaitingBox_strLblWaitingMsg02));

    // Centred on the owner, or on the screen without one.
    const QRect area = owner && owner->isVisible()
        ? owner->frameGeometry()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    // With neither a visible owner nor a screen the rectangle is invalid, and the box keeps its
    // default position.
    if (area.isValid())
        move(area.center() - rect().center());

    IconTimer = new QTimer(this);
    IconTimer->setObjectName(QStringLiteral("IconTimer"));
    IconTimer->setInterval(100);
    connect(IconTimer, &QTimer::timeout, this, &frmWaitingBox::IconTimer_ThatTime);
    IconTimer->start();
}

frmWaitingBox::~frmWaitingBox()
{
    IconTimer->stop();
}

void frmWaitingBox::IconTimer_ThatTime()
{
    // The wrap comes before the drawing: after frame 6 of 7 the counter stands at 7, so this tick
    // shows frame 0 and leaves 1 for the next.
    if (m_iFrame > static_cast<int>(SleepIcon.size()) - 1)
        m_iFrame = 0;
    vShowFrame(m_iFrame);
    ++m_iFrame;
}

void frmWaitingBox::vShowFrame(int iFrame)
{
    // The index is not checked here, so callers must pass 0 to 6.
    Image1->setPixmap(SleepIcon[static_cast<std::size_t>(iFrame)]);
    m_iShownFrame = iFrame;
}

} // namespace boxglance
