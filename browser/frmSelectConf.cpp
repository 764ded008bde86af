/*
 * Asks which of several stored profiles to use and leaves the answer in m_ConfNum: a zero-based
 * profile number, or -1 for none. Form_Load reads the profile count from the registry and returns
 * true only when there is a choice to make; on false the answer is already set. After true, the OK
 * or Cancel handler sets it and ends the dialog.
 */
#include "browser/frmSelectConf.h"

#include "browser/BrowserMessages.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

using namespace modRegistryAccess;
using pw::px;
using pw::twipRect;

namespace boxglance {

using namespace BrowserMessages;

frmSelectConf::frmSelectConf(std::int16_t &ConfNum, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_ConfNum(ConfNum)
{
    setObjectName(QStringLiteral("frmSelectConf"));
    pw::useClassicDialogFont(this);
    setFixedSize(px(2748), px(1320));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipRect(48, -48, 2652, 1308));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    // A child of Frame1, so its left edge lies at 48 + 96 = 144 twips in the dialog, level with
    // the combo box, which is the dialog's own child.
    lblSelectConf = new QLabel(Frame1);
    lblSelectConf->setObjectName(QStringLiteral("lblSelectConf"));
    lblSelectConf->setGeometry(twipRect(96, 192, 2412, 204));

    cbSelectConf = new QComboBox(this);
    cbSelectConf->setObjectName(QStringLiteral("cbSelectConf"));
    cbSelectConf->setGeometry(twipRect(144, 432, 2460, 288));
    keyCancel = new QPushButton(this);
    keyCancel->setObjectName(QStringLiteral("keyCancel"));
    keyCancel->setGeometry(twipRect(144, 816, 1788, 324));
    keyOK = new QPushButton(this);
    keyOK->setObjectName(QStringLiteral("keyOK"));
    keyOK->setGeometry(twipRect(1968, 816, 636, 324));
    keyOK->setDefault(true);
    connect(keyOK, &QPushButton::clicked, this, &frmSelectConf::keyOK_Click);
    connect(keyCancel, &QPushButton::clicked, this, &frmSelectConf::keyCancel_Click);

    // On its owner; before the browser's window is shown, on the screen.
    if (owner && owner->isVisible())
        move(owner->frameGeometry().center() - rect().center());
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool frmSelectConf::Form_Load()
{
    long count = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toLongOr(0);
    // Profile numbers are 16-bit: a count changed by hand beyond them lists what can be chosen.
    count = std::min<long>(count, 32767);
    if (count > 1) {
        cbSelectConf->clear();
        for (long k = 0; k < count; ++k) {
            QString name;
            try {
                name = vntProfileValue(Settings::ConfName, k).toText();
            } catch (...) {
                // An unreadable name is shown empty.
            }
            // Added even when the name could not be read, so that a row's position stays equal to
            // k. For k = 0 the text starts with "01: ".
            cbSelectConf->addItem(
                QString::number(k + 1).rightJustified(2, QLatin1Char('0')) + QStringLiteral(": ") + name,
                QVariant::fromValue(k));
        }
        cbSelectConf->setCurrentIndex(0);
        lblSelectConf->setText(text(frmSelectConf_strLabSelectConf));
        keyCancel->setText(text(frmSelectConf_strKeyCancel));
        keyOK->setText(text(frmSelectConf_strKeyOk));
        return true;
    }
    // A single profile needs no question and is taken as number 0; a count of 0 or less gives -1,
    // as Cancel does.
    m_ConfNum = count == 1 ? 0 : -1;
    return false;
}

void frmSelectConf::keyOK_Click()
{
    // The row position is the profile number. It fits 16 bits, since Form_Load lists at most 32767
    // rows, the last at 32766.
    m_ConfNum = static_cast<std::int16_t>(cbSelectConf->currentIndex());
    accept();
}

void frmSelectConf::keyCancel_Click()
{
    m_ConfNum = -1;
    // The base class's version: this class's own reject() calls this handler, so an unqualified
    // call would recurse without end.
    QDialog::reject();
}

void frmSelectConf::reject()
{
    // Esc, or the window closed from outside: as Cancel.
    keyCancel_Click();
}

} // namespace boxglance
