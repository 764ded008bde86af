#include "browser/frmEditItem.h"

#include "browser/BrowserMessages.h"
#include "browser/frmMailBoxView.h"
#include "common/LocalBlackList.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modPOP3Header.h"
#include "common/modRegistryAccess.h"
#include "platform/files/FileLock.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/SafeRewrite.h"
#include "widgets/DialogFont.h"
#include "widgets/Twips.h"
#include "widgets/WholeText.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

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
        pw::MsgBox(QStringLiteral("The record was not written to the local 'black list'."),
            pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly, strTitle);
}

long frmEditItem::lCalculateSharedListRecords()
{
    const QString strFile = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile).toText();
    if (strFile.isEmpty() || !QFileInfo(strFile).isFile())
        return -1;
    try {
        return lCountRecords(pw::readSettled(strFile, pw::FileOwner::Anyone));
    } catch (const pw::RuntimeError &) {
        return -1;
    }
}

void frmEditItem::AddToSharedList()
{
    QString strFile;
    try {
        strFile = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile).toText();
    } catch (const pw::RuntimeError &) {
    }
    bool bAdded = false;
    if (!strFile.isEmpty() && QFileInfo(strFile).isFile()) {
        try {
            // Held without waiting: an editor that has the file gets no record slipped
            // in; the count and the append go through this one open file.
            pw::LockedFile file = pw::openForUpdate(strFile, 0);
            pw::recoverFromJournal(file);
            const QByteArray bytes = file.readAll();
            const long c = lCountRecords(bytes);
            if (c >= 0 && bMayAddTo(bytes)) {
                const modCheckBlackList::BlackListRecord record{strTakenEMail(), strTakenSubject()};
                if (c == 0) {
                    file.replaceContent(modCheckBlackList::strSharedListText(astrSharedBanner(), {record}));
                } else {
                    // A last line without its line end would merge with the record.
                    const bool bOpenLine = !bytes.endsWith('\r') && !bytes.endsWith('\n');
                    // Appended as a rewrite that keeps the former bytes: a crash leaves no
                    // half record, which would be a rule of its own.
                    file.replaceContent(bytes + (bOpenLine ? QByteArray("\r\n") : QByteArray())
                        + modCheckBlackList::strSharedRecordLines(c + 1, record));
                }
                file.close();
                bAdded = true;
            }
        } catch (const pw::RuntimeError &) {
            bAdded = false;
        }
    }
    if (bAdded)
        vBox(text(HV_SLRecordAdded), pw::vbInformation);
    else
        vBox(text(HV_LockedWarning), pw::vbCritical);
}

} // namespace boxglance
