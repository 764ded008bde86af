#include "browser/frmEditItem.h"

#include "browser/BrowserMessages.h"
#include "browser/frmMailBoxView.h"
#include "common/LocalBlackList.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modPOP3Header.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/FileError.h"
#include "platform/files/FileLock.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>

using namespace modRegistryAccess;
using pw::px;
using pw::twipRect;

namespace boxglance {

using namespace BrowserMessages;

namespace {

// The number of records after the banner; -1 when a record lacks its second line.
long lCountRecords(const QByteArray &bytes)
{
    // Lines as the readers split them.
    const auto lines = static_cast<long>(modCheckBlackList::lstSharedLines(bytes).size());
    const long after = std::max<long>(0, lines - 8);
    return after % 2 == 0 ? after / 2 : -1;
}

// A file the black-list editor would not rewrite (values it cannot write back, a half
// record) gets no record either, nor one that already holds as many rules as the
// lists take: the record would never be used.
bool bMayAddTo(const QByteArray &bytes)
{
    const auto reading = modCheckBlackList::readSharedList(bytes);
    return reading.bRewritable() && reading.lRules < modCheckBlackList::kMaxEntries;
}

} // namespace

frmEditItem::frmEditItem(frmMailBoxView &owner)
    : QDialog(&owner,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_bAddToLL(owner.bAddToLL)
{
    setObjectName(QStringLiteral("frmEditItem"));
    setModal(false);
    pw::useClassicDialogFont(this);
    setFixedSize(px(4332), px(1260));
    setWindowTitle(text(m_bAddToLL ? HV_AddItem2LL : HV_AddItem2SL));

    // Created in tab order.
    txtEMail = new QLineEdit(this);
    txtEMail->setObjectName(QStringLiteral("txtEMail"));
    txtEMail->setGeometry(twipRect(1392, 96, 2868, 300));
    txtSubject = new QLineEdit(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtSubject->setGeometry(twipRect(1392, 504, 2868, 300));
    keyAdd = new QPushButton(text(HV_KeyEnter), this);
    keyAdd->setObjectName(QStringLiteral("keyAdd"));
    keyAdd->setGeometry(twipRect(1872, 888, 1215, 300));
    keyAdd->setDefault(true);
    lblEMail = new QLabel(text(HV_EMail), this);
    lblEMail->setObjectName(QStringLiteral("lblEMail"));
    lblEMail->setGeometry(twipRect(72, 144, 1380, 276));
    keyCancel = new QPushButton(text(HV_KeyCancel), this);
    keyCancel->setObjectName(QStringLiteral("keyCancel"));
    keyCancel->setGeometry(twipRect(3144, 888, 1116, 300));
    lblSubject = new QLabel(text(HV_MailSubject), this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    lblSubject->setGeometry(twipRect(72, 528, 1308, 252));
    pw::holdWholeTexts(*this);
    setTabOrder(txtEMail, txtSubject);
    setTabOrder(txtSubject, keyAdd);
    setTabOrder(keyAdd, keyCancel);
    connect(keyAdd, &QPushButton::clicked, this, &frmEditItem::keyAdd_Click);
    connect(keyCancel, &QPushButton::clicked, this, &frmEditItem::keyCancel_Click);
    connect(txtEMail, &QLineEdit::textChanged, this, &frmEditItem::vEnableEnter);
    connect(txtSubject, &QLineEdit::textChanged, this, &frmEditItem::vEnableEnter);

    // The fields from the current row, fixed now: a later change of the selection or of
    // the target does not reach this dialog.
    if (owner.lvwDB->topLevelItemCount() > 0) {
        const QTreeWidgetItem *row = owner.lvwDB->currentItem();
        if (!row && !owner.lvwDB->selectedItems().isEmpty())
            row = owner.lvwDB->selectedItems().constFirst();
        if (row) {
            txtEMail->setText(strSenderAddress(*row));
            txtSubject->setText(strSubjectToPattern(row->text(frmMailBoxView::colSubject)));
        }
    }
    vEnableEnter();
    txtSubject->setFocus(Qt::OtherFocusReason);
    move(owner.frameGeometry().center() - rect().center());
}

bool frmEditItem::bHoldsRule() const
{
    return modCheckBlackList::bIsRule({txtEMail->text(), txtSubject->text()});
}

void frmEditItem::vEnableEnter()
{
    // A record with both fields empty would be no rule.
    keyAdd->setEnabled(bHoldsRule());
}

QString frmEditItem::strSenderAddress(const QTreeWidgetItem &row)
{
    // A POP3 row keeps its raw header: the From text there, before decoding, is what the
    // checker takes the address from.
    const QVariant key = row.data(frmMailBoxView::colKey, Qt::DisplayRole);
    if (key.typeId() == QMetaType::QByteArray)
        return modPOP3Header::strBlackListAddress(modPOP3Header::strHeaderFrom(key.toByteArray()));
    return modCheckBlackList::strExtractAddress(row.text(frmMailBoxView::colFrom));
}

QString frmEditItem::strSubjectToPattern(const QString &strSubject)
{
    QString pattern = strSubject;
    return pattern.replace(QLatin1Char(' '), QStringLiteral(" & "));
}

QString frmEditItem::strTakenEMail() const
{
    return modCheckBlackList::strOneLine(txtEMail->text()).toLower();
}

QString frmEditItem::strTakenSubject() const
{
    return modCheckBlackList::strOneLine(txtSubject->text()).toLower();
}

void frmEditItem::vBox(const QString &strText, int iIcon)
{
    pw::MsgBox(strText, pw::vbSystemModal | iIcon | pw::vbOKOnly, windowTitle());
}

void frmEditItem::keyAdd_Click()
{
    if (!bHoldsRule())
        return;
    if (m_bAddToLL) {
        vAddToLocalList();
        return;
    }
    hide();
    AddToSharedList();
    close();
}

void frmEditItem::keyCancel_Click()
{
    close();
}

void frmEditItem::vAddToLocalList()
{
    const LocalBlackList::BlackListRecord record{strTakenEMail(), strTakenSubject()};
    const QString strTitle = windowTitle();
    close();
    // The keys first, so the values have somewhere to go.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    // The count read and the record and count written in one transaction: an editor's
    // save of the whole list lands before or after it, never in between.
    const LocalBlackList::AppendResult result = LocalBlackList::appendRecord(record);
    if (result.outcome == LocalBlackList::Outcome::Added)
        pw::MsgBox(text(HV_LLRecordAdded), pw::vbSystemModal | pw::vbInformation | pw::vbOKOnly, strTitle);
    else
        // The registry's own reason, when it gave one, on a line of its own.
        pw::MsgBox(text(HV_LLRecordNotAdded)
                + (result.lStatus != 0 ? QStringLiteral("\r\n") + Misc::strRegErrorText(result.lStatus) : QString()),
            pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly, strTitle);
}

long frmEditItem::lCalculateSharedListRecords()
{
    const QString strFile = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile).toText();
    if (strFile.isEmpty() || !QFileInfo(strFile).isFile())
        return -1;
    try {
        // The readers' bound: a larger file is refused as one that cannot be read.
        return lCountRecords(pw::readSettled(strFile, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes));
    } catch (const pw::RuntimeError &) {
        return -1;
    }
}

namespace {

// What a journal found beside the shared file and not used means, for the outcome box.

// A write that failed for want of room (a full disk, a file-size limit) or of the device:
// not what the warning about rights and other editors speaks of.
bool bIsWriteFailure(const pw::RuntimeError &e)
{
    return e.number() == pw::fileError(ENOSPC, true, {}).number()
        || e.number() == pw::fileError(EIO, true, {}).number();
}

} // namespace

void frmEditItem::AddToSharedList()
{
    QString strFile;
    try {
        strFile = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile).toText();
    } catch (const pw::RuntimeError &) {
    }
    bool bAdded = false;
    bool bCrashSafe = true;
    // What was found beside the file and not used, said with the outcome.
    QStringList astrNotices;
    // Set when the file was held and readable but the write itself failed (a full disk,
    // a file-size limit): said as that, not as a missing right or another editor.
    QString strWriteFailed;
    if (!strFile.isEmpty() && QFileInfo(strFile).isFile()) {
        try {
            // Held without waiting: an editor that has the file gets no record slipped
            // in; the count and the append go through this one open file.
            pw::LockedFile file = pw::openForUpdate(strFile, 0);
            const pw::JournalReport journal = pw::recoverFromJournal(file);
            if (journal.finding != pw::JournalReport::Finding::None)
                astrNotices << modCheckBlackList::strJournalNotice(strFile, journal,
                    {text(HV_JournalForeign), text(HV_JournalTooLarge), text(HV_JournalSetAside),
                        text(HV_JournalDamaged)});
            // Beside a damaged journal the file may be torn: nothing is added to it.
            if (journal.finding == pw::JournalReport::Finding::Damaged) {
                file.close();
                vBox(astrNotices.join(QStringLiteral("\r\n\r\n")), pw::vbCritical);
                return;
            }
            const QByteArray bytes = file.readAll();
            const long c = lCountRecords(bytes);
            if (c >= 0 && bMayAddTo(bytes)) {
                const modCheckBlackList::BlackListRecord record{strTakenEMail(), strTakenSubject()};
                if (c == 0) {
                    bCrashSafe
                        = file.replaceContent(modCheckBlackList::strSharedListText(astrSharedBanner(), {record}));
                } else {
                    // A last line without its line end would merge with the record.
                    const bool bOpenLine = !bytes.endsWith('\r') && !bytes.endsWith('\n');
                    // Appended as a rewrite that keeps the former bytes: a crash leaves no
                    // half record, which would be a rule of its own.
                    bCrashSafe = file.replaceContent(bytes + (bOpenLine ? QByteArray("\r\n") : QByteArray())
                        + modCheckBlackList::strSharedRecordLines(c + 1, record));
                }
                file.close();
                bAdded = true;
            }
        } catch (const pw::RuntimeError &e) {
            bAdded = false;
            if (bIsWriteFailure(e))
                strWriteFailed = e.description();
        }
    }
    if (bAdded && !bCrashSafe)
        astrNotices << text(HV_NotCrashSafe).arg(strFile);
    const QString strMore
        = astrNotices.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + astrNotices.join(QStringLiteral("\r\n\r\n"));
    if (bAdded)
        vBox(text(HV_SLRecordAdded) + strMore, pw::vbInformation);
    else if (!strWriteFailed.isEmpty())
        vBox(text(HV_SLRecordNotAdded).arg(strWriteFailed) + strMore, pw::vbCritical);
    else
        vBox(text(HV_LockedWarning) + strMore, pw::vbCritical);
}

} // namespace boxglance
