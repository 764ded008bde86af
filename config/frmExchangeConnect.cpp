/*
 * Shows a small frameless window with a message and a running icon over its owner. The constructor
 * only builds the controls and fetches the pictures; Form_Load centres the window and starts the
 * timer, and the caller has to show it. Each tick puts the picture at m_iFrame into m_Image1 and
 * steps the counter. Form_Unload undoes Form_Load and may run twice, as the destructor calls it
 * too.
 */
#include "config/frmExchangeConnect.h"

#include "widgets/BusyFrames.h"
#include "widgets/DialogFont.h"
#include "widgets/Topmost.h"
#include "widgets/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>

using pw::twipRect;

namespace setupdesk {

frmExchangeConnect::frmExchangeConnect(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    setObjectName(QStringLiteral("frmExchangeConnect"));
    pw::useClassicDialogFont(this);
    setFixedSize(pw::px(4044), pw::px(732));
    m_Frame1 = new QGroupBox(this);
    m_Frame1->setObjectName(QStringLiteral("Frame1"));
    m_Frame1->setGeometry(twipRect(48, -48, 3948, 732));
    m_lblMessageA = new QLabel(m_Frame1);
    m_lblMessageA->setObjectName(QStringLiteral("lblMessageA"));
    m_lblMessageA->setGeometry(twipRect(480, 192, 3324, 492));
    m_lblMessageA->setWordWrap(true);
    m_Image1 = new QLabel(m_Frame1);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setGeometry(twipRect(120, 252, 240, 240));
    m_SleepIcon = pw::busyFrames(16);
}

frmExchangeConnect::~frmExchangeConnect()
{
    Form_Unload();
}

void frmExchangeConnect::Form_Load()
{
    if (m_owner) {
        const QRect o = m_owner->frameGeometry();
        // An owner 600 wide at left 100 and a window 200 wide give 100 + 300 - 100 = 300.
        move(o.left() + o.width() / 2 - width() / 2, o.top() + o.height() / 2 - height() / 2);
    }
    m_iFrame = 0;
    m_IconTimer = new QTimer(this);
    m_IconTimer->setInterval(100);
    connect(m_IconTimer, &QTimer::timeout, this, &frmExchangeConnect::IconTimer_ThatTime);
    m_IconTimer->start();
    pw::setTopmost(*this, true);
}

void frmExchangeConnect::Form_Unload()
{
    if (m_IconTimer) {
        m_IconTimer->stop();
        delete m_IconTimer;
        m_IconTimer = nullptr;
    }
    pw::setTopmost(*this, false);
}

bool frmExchangeConnect::isAnimating() const
{
    return m_IconTimer && m_IconTimer->isActive();
}

void frmExchangeConnect::IconTimer_ThatTime()
{
    // With seven pictures the counter reaches 7 after the last one and wraps on the next tick, so
    // frameCounter() can return 7.
    if (m_iFrame > static_cast<int>(m_SleepIcon.size()) - 1)
        m_iFrame = 0;
    m_Image1->setPixmap(m_SleepIcon[static_cast<std::size_t>(m_iFrame)]);
    ++m_iFrame;
}

} // namespace setupdesk
