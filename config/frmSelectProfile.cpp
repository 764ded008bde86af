/*
 * Lets the user pick a mail profile or account from a modal list and puts the choice into the
 * fields of the window that asked. The caller builds the dialog, runs Form_Load and then exec.
 * Form_Load settles m_iListMode, which decides both what is listed and what keySelect_Click
 * writes: modes 0 to 2 hand over a profile name, mode 3 looks up the user name and server of an
 * account. Cancelling writes nothing.
 */
#include "config/frmSelectProfile.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/ConfigMessages.h"
#include "config/MailSystem.h"
#include "config/PickerTarget.h"
#include "config/frmConfigWin.h"
#include "config/frmMain.h"
#include "platform/boxes/MessageBox.h"
#include "platform/sound/Sound.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

using pw::twipRect;
using namespace modRegistryAccess;

namespace setupdesk {

using ConfigMessages::msg;

// Builds the controls only; captions and rows wait for Form_Load because they depend on the list
// mode.
frmSelectProfile::frmSelectProfile(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSelectProfile"));
    setModal(true);
    pw::useClassicDialogFont(this);
    setFixedSize(pw::px(4548), pw::px(3216));

    m_frmProfiles = new QGroupBox(this);
    m_frmProfiles->setObjectName(QStringLiteral("frmProfiles"));
    m_frmProfiles->setGeometry(twipRect(48, -48, 4455, 2796));
    m_lstProfiles = new QListWidget(m_frmProfiles);
    m_lstProfiles->setObjectName(QStringLiteral("lstProfiles"));
    m_lstProfiles->setGeometry(twipRect(120, 240, 4215, 1968));
    m_lblStdProftext = new QLabel(m_frmProfiles);
    m_lblStdProftext->setObjectName(QStringLiteral("lblStdProftext"));
    m_lblStdProftext->setGeometry(twipRect(96, 2304, 4212, 252));
    m_lblStdProf = new QLabel(m_frmProfiles);
    m_lblStdProf->setObjectName(QStringLiteral("lblStdProf"));
    m_lblStdProf->setGeometry(twipRect(96, 2496, 4212, 252));
    QFont bold = pw::classicDialogFont();
    bold.setBold(true);
    m_lblStdProf->setFont(bold);
    m_lblStdProf->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    m_keySelect = new QPushButton(this);
    m_keySelect->setObjectName(QStringLiteral("keySelect"));
    m_keySelect->setGeometry(twipRect(48, 2832, 2196, 324));
    // Without this, Enter in the dialog could press the button, as QDialog makes its push buttons
    // auto-default.
    m_keySelect->setAutoDefault(false);
    m_keyCancel = new QPushButton(this);
    m_keyCancel->setObjectName(QStringLiteral("keyCancel"));
    m_keyCancel->setGeometry(twipRect(2304, 2832, 2196, 324));
    m_keyCancel->setAutoDefault(false);

    connect(m_keySelect, &QPushButton::clicked, this, &frmSelectProfile::keySelect_Click);
    connect(m_keyCancel, &QPushButton::clicked, this, &frmSelectProfile::keyCancel_Click);
    connect(m_lstProfiles, &QListWidget::itemDoubleClicked, this, &frmSelectProfile::keySelect_Click);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Run once on a fresh dialog, since rows are added without clearing the list. The wizard gets mode
// 0; otherwise the mode is the configuration window's server type. With no such window it is -1:
// nothing is listed and Select does nothing.
void frmSelectProfile::Form_Load()
{
    if (frmMain::iCalledFromWizard == 1)
        m_iListMode = 0;
    else if (auto *config = dynamic_cast<frmConfigWin *>(PickerTargets::configTarget()))
        m_iListMode = config->cbEServType()->currentIndex();
    else
        m_iListMode = -1;
    if (m_iListMode >= 0 && m_iListMode <= 2)
        vListMapiProfiles();
    else if (m_iListMode == 3)
        vListAccounts();
}

void frmSelectProfile::vListMapiProfiles()
{
    // Changing a window flag hides a visible widget in Qt, so this belongs before exec.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(msg(ConfigMessages::SelectProfile_WinCaption));
    m_lblStdProftext->setText(msg(ConfigMessages::SelectProfile_StdProftext));
    m_keySelect->setText(msg(ConfigMessages::SelectProfile_Select));
    m_keyCancel->setText(msg(ConfigMessages::SelectProfile_Cancel));

    pw::reg::Key key;
    const QString path = MailSystem::strProfilesKey();
    const long opened = pw::reg::Key::open(HKEY_CURRENT_USER, path, pw::reg::KEY_READ, key);
    // A failed open is reported but does not end the method; the invalid handle status below then
    // brings up a second box.
    if (opened != pw::reg::ERROR_SUCCESS)
        pw::MsgBox(Misc::strRegErrorText(opened), pw::vbOKOnly);
    m_lblStdProf->setText(vntRegQueryValue(HKEY_CURRENT_USER, path, Settings::DefaultProfile).toText());

    QStringList names;
    // Reading from a key that did not open fails on the first read.
    const long status = key.isOpen() ? key.subKeyNames(names) : pw::reg::ERROR_INVALID_HANDLE;
    for (const QString &name : names) {
        const QString decoded = MailSystem::strProfileName(name);
        m_lstProfiles->addItem(decoded);
        // With no default profile stored, the first one listed is shown as the standard profile.
        if (m_lblStdProf->text().isEmpty())
            m_lblStdProf->setText(decoded);
    }
    // The two excepted codes count as a normal end of the listing. On any other error the names
    // read so far stay in the list.
    if (status != pw::reg::ERROR_SUCCESS && status != pw::reg::ERROR_MORE_DATA
        && status != pw::reg::ERROR_NO_MORE_ITEMS)
        pw::MsgBox(Misc::strRegErrorText(status), pw::vbOKOnly);
}

void frmSelectProfile::vListAccounts()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(msg(ConfigMessages::ConfigWin_SelectOEProfile));
    m_lblStdProftext->setText(msg(ConfigMessages::ConfigWin_StdOEProfText));
    m_keySelect->setText(msg(ConfigMessages::SelectProfile_Select));
    m_keyCancel->setText(msg(ConfigMessages::SelectProfile_Cancel));

    m_astrAccountIds.clear();
    m_lblStdProf->setText(MailSystem::strGetDefOEAccount());
    pw::reg::Key key;
    // Unlike the profile list, a key that does not open ends the method without a message and
    // leaves the list empty.
    if (pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strAccountsKey, pw::reg::KEY_READ, key)
        != pw::reg::ERROR_SUCCESS)
        return;
    QStringList ids;
    const long status = key.subKeyNames(ids);
    for (const QString &id : ids) {
        // Only mail accounts have a connection type.
        if (MailSystem::strAccountValue(id, Settings::ConnectionType).isEmpty())
            continue;
        // Ids and rows must grow together, because keySelect_Click finds the account by row
        // number. If the second of three ids is skipped above, row 1 is the third id.
        m_astrAccountIds << id;
        m_lstProfiles->addItem(MailSystem::strAccountValue(id, Settings::AccountName));
    }
    if (status != pw::reg::ERROR_SUCCESS && status != pw::reg::ERROR_MORE_DATA
        && status != pw::reg::ERROR_NO_MORE_ITEMS)
        pw::MsgBox(Misc::strRegErrorText(status), pw::vbOKOnly);
}

void frmSelectProfile::keySelect_Click()
{
    if (m_iListMode < 0 || m_iListMode > 3)
        return;
    const int row = m_lstProfiles->currentRow();
    // The row test comes first, as currentItem is null when no row is current. A row with an empty
    // name is refused as well.
    if (row < 0 || m_lstProfiles->currentItem()->text().isEmpty()) {
        pw::sound::beep();
        return;
    }
    if (m_iListMode <= 2) {
        if (PickerTarget *target = PickerTargets::caller())
            target->txtUserName()->setText(m_lstProfiles->currentItem()->text());
        accept();
        return;
    }
    // Mode 3 arises only from the configuration window's server type, so the result goes there and
    // not to the wizard. If that window is gone, the dialog just closes.
    auto *config = dynamic_cast<frmConfigWin *>(PickerTargets::configTarget());
    if (config && row < m_astrAccountIds.size()) {
        const QString &id = m_astrAccountIds.at(row);
        config->txtUserName()->setText(MailSystem::strAccountValue(id, Settings::POP3UserName));
        config->txtINetServer()->setText(MailSystem::strAccountValue(id, Settings::POP3Server));
        // The old password belonged to the previous account, so the user has to type the new one.
        config->txtUserPassword()->clear();
    }
    accept();
    // Set after accept, because the modal dialog keeps the input to itself while it is open.
    if (config)
        config->txtUserPassword()->setFocus();
}

void frmSelectProfile::keyCancel_Click()
{
    reject();
}

} // namespace setupdesk
