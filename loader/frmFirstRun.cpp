/*
 * Asks at first launch whether to run the configuration program, and leaves the answer in
 * modLoader::bCheckAgain. The constructor builds the window from the loader's text table and the
 * stored settings. Yes hides the window, runs the program and accepts only if a profile exists
 * afterwards; No rejects. Both end in done(), whose finished signal stops the event loop in
 * modLoader::Main. vEnd takes the No path from outside and also stops a wait in progress.
 */
#include "loader/frmFirstRun.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "loader/modShell.h"
#include "platform/core/RuntimeError.h"
#include "widgets/DialogFont.h"
#include "widgets/HelpOpener.h"
#include "widgets/Twips.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace modRegistryAccess;
using pw::px;
using pw::twipRect;

namespace startgate {

namespace {

// The serif hint guides the choice of a substitute where Times New Roman is not installed.
QFont timesFont(int pointSize)
{
    QFont font(QStringLiteral("Times New Roman"), pointSize, QFont::Bold, true);
    font.setStyleHint(QFont::Serif);
    return font;
}

} // namespace

frmFirstRun::frmFirstRun(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    // A fixed frame without control box, topmost from the start; a tool window, so not
    // in the task bar.
    setFixedSize(px(6408), px(3048));
    pw::useClassicDialogFont(this);
    setModal(true);

    // The help file is a machine-wide setting; an empty text falls back to the fixed name, so F1
    // has a name to open.
    m_helpFile = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HelpFile).toText();
    if (m_helpFile.isEmpty())
        m_helpFile = QStringLiteral("Postwarden.chm");

    const modLoader::Messages texts = modLoader::vLoadDefaultMessages();
    // A window that ends without Yes must leave this false, or Main would go round its loop again.
    modLoader::bCheckAgain = false;

    // Index 0 is the grey shadow, index 1 lies over it.
    shadowedLabel(QStringLiteral("Postwarden"), QColor(0, 0, 255), 24, twipRect(168, 72, 6084, 624),
        twipRect(192, 96, 6060, 624));
    shadowedLabel(QStringLiteral("Amber Tide!"), QColor(255, 0, 0), 12, twipRect(2520, 648, 3276, 300),
        twipRect(2544, 672, 3276, 300));

    m_lblAttention = new QLabel(texts.strAttention, this);
    m_lblAttention->setGeometry(twipRect(192, 1392, 6036, 624));
    m_lblAttention->setWordWrap(true);
    m_lblAttention->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_lblMessage = new QLabel(texts.strMessage, this);
    m_lblMessage->setGeometry(twipRect(192, 2112, 4428, 252));

    m_keyCancel = new QPushButton(texts.strNo, this);
    m_keyCancel->setGeometry(twipRect(4704, 2112, 756, 300));
    m_keyCancel->setToolTip(texts.strNoTip);

    m_keyYes = new QPushButton(texts.strYes, this);
    m_keyYes->setGeometry(twipRect(5520, 2112, 708, 300));
    m_keyYes->setToolTip(texts.strYesTip);

    m_cbStopNotify = new QCheckBox(texts.strStopNotify, this);
    m_cbStopNotify->setGeometry(twipRect(192, 2592, 3660, 252));
    QPalette red = m_cbStopNotify->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_cbStopNotify->setPalette(red);
    // setChecked() emits no clicked signal, so showing the stored value does not write it back.
    m_cbStopNotify->setChecked(
        vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::Disable).toFlagOr(false));

    setWindowTitle(texts.strCaption);

    connect(m_cbStopNotify, &QCheckBox::clicked, this, &frmFirstRun::cbStopNotify_Click);
    connect(m_keyCancel, &QPushButton::clicked, this, &frmFirstRun::keyCancel_Click);
    connect(m_keyYes, &QPushButton::clicked, this, &frmFirstRun::keyYes_Click);

    // rect() starts at 0,0, so its centre is half the window's size; subtracting it puts the
    // middle of the window on the middle of the free screen area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A later sibling lies on top, so the shadow has to be created before the coloured label. For the
// title, back starts at 192,96 and front at 168,72: the shadow shows 24 twips to the right and
// below. The dialog owns both labels.
QLabel *frmFirstRun::shadowedLabel(const QString &text, const QColor &colour, int pointSize, QRect front, QRect back)
{
    auto *shadow = new QLabel(text, this);
    shadow->setGeometry(back);
    shadow->setFont(timesFont(pointSize));
    shadow->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    shadow->setStyleSheet(QStringLiteral("color: rgb(128,128,128); background: transparent;"));
    auto *label = new QLabel(text, this);
    label->setGeometry(front);
    label->setFont(timesFont(pointSize));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // name() gives the #rrggbb form that style sheets accept: QColor(0, 0, 255) becomes #0000ff.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

void frmFirstRun::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Two lines, grey over white, make an etched rule.
    QPainter painter(this);
    painter.setPen(QColor(128, 128, 128));
    // The rule runs in the gap between the buttons, which end at 2112 + 300 = 2412 twips, and the
    // check box, which starts at 2592.
    painter.drawLine(px(144), px(2496), px(6240), px(2496));
    painter.setPen(Qt::white);
    painter.drawLine(px(144), px(2508), px(6240), px(2508));
}

void frmFirstRun::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        pw::openHelp(m_helpFile, 0); // the page itself
        return;
    }
    // QDialog itself would turn Escape into reject(), going past keyCancel_Click.
    if (event->key() == Qt::Key_Escape)
        return; // no close box: only the buttons end the window
    QDialog::keyPressEvent(event);
}

// Stored at each click, whichever button ends the window later. Main reads the value before it
// offers the window again, and ignores it for a manual start.
void frmFirstRun::cbStopNotify_Click()
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProductKey, Settings::Disable, m_cbStopNotify->isChecked() ? "1" : "0", REG_SZ);
}

void frmFirstRun::keyCancel_Click()
{
    modLoader::bCheckAgain = false;
    done(QDialog::Rejected);
}

void frmFirstRun::vEnd()
{
    // May run while keyYes_Click is still waiting in lShellAndWait. The flag, set first, ends that
    // wait and keeps keyYes_Click from showing the window again; keyCancel_Click then takes back
    // the bCheckAgain that Yes had set.
    m_bEnded = true;
    keyCancel_Click();
}

void frmFirstRun::keyYes_Click()
{
    modLoader::bCheckAgain = true;
    hide();
    const QString program = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::ConfigPrg).toText();
    if (modLoader::bIsProgramFile(program))
        modShell::lShellAndWait(program, [this] { return m_bEnded; });
    if (m_bEnded)
        return;
    // The profile count decides, not the program's exit code. Accepting with bCheckAgain still
    // true sends Main round again, now to the notifier; with no profile the question comes back.
    if (modLoader::bProfilesExist()) {
        done(QDialog::Accepted);
        return;
    }
    show();
}

} // namespace startgate
