// Moving the records between the two list views and their stores, and the shared
// file's edit lock.
#include "BlackListView.h"
#include "common/LocalBlackList.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "frmBlackList.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeError.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>

using namespace BlackListMessages;
using namespace modRegistryAccess;

namespace {

RegValue blackListValue(const QString &strName)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, strName);
}

long lRecordsCount()
{
    // A count changed by hand into something else counts as no record; a count beyond
    // what the lists provide for is cut there, so a typo cannot keep the editor busy.
    const long n = blackListValue(QString::fromLatin1(Settings::RecordsCount)).toLongOr(0);
    return std::clamp<long>(n, 0, modCheckBlackList::kMaxEntries);
}

} // namespace

void frmBlackList::LoadLocalList()
{
    const long n = lRecordsCount();
    lvLocalList->vUnsort();
    for (long i = 1; i <= n; ++i)
        lvLocalList->addRecord(blackListValue(Settings::numbered(Settings::EMail, i)).toText(),
            blackListValue(Settings::numbered(Settings::Subject, i)).toText());
    m_lLoadedLocalCount = n;
    vSortLists();
    if (lvLocalList->count() > 0 && !lvLocalList->currentItem())
        lvLocalList->setCurrentItem(lvLocalList->topLevelItem(0));
}

void frmBlackList::SaveLocalList()
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    // One transaction: the old count is read and the list replaced whole, or it stays
    // as it was. Records another program (the browser's add) put behind the ones read
    // at load are kept, in the list's order.
    const long status = LocalBlackList::lReplaceRecords(m_lLoadedLocalCount, [this](const auto &appended) {
        for (const auto &r : appended)
            lvLocalList->addRecord(r.strEMail, r.strSubject);
        m_lLoadedLocalCount += static_cast<long>(appended.size());
        LocalBlackList::RecordList records;
        records.reserve(static_cast<std::size_t>(lvLocalList->count()));
        for (int i = 0; i < lvLocalList->count(); ++i)
            records.push_back({lvLocalList->address(i), lvLocalList->keywords(i)});
        return records;
    });
    if (status == pw::reg::ERROR_SUCCESS)
        m_lLoadedLocalCount = lvLocalList->count();
}

void frmBlackList::vOpenSharedFile(const QString &strFile, int iMode)
{
    m_sharedFile.close();
    bReadOnly = false;
    // Without the lock another editor may change the file from now on.
    m_bShownUnderLock = false;
    if (!cbUseSharedList->isChecked())
        return;
    if (!strFile.isEmpty()) {
        bool bLocked = false;
        if (iMode == 1 || iMode == 3)
            bLocked = bTakeLockAndReload(strFile);
        if (iMode == 2 || ((iMode == 1 || iMode == 3) && !bLocked)) {
            if (m_sharedFile.bOpenReadOnly(strFile)) {
                bReadOnly = true;
                // Read-only, the list is never written: it shows what the file holds now.
                const auto bytes = SharedListFile::readAll(strFile);
                vShowSharedRecords(strFile, bytes.value_or(QByteArray()), false);
            }
        }
    }
    vEnableLists(cbUseBlackList->isChecked());
}

bool frmBlackList::bTakeLockAndReload(const QString &strFile)
{
    // A file that exists but cannot be read is never locked, so never rewritten.
    if (SharedListFile::bExistsUnreadable(strFile))
        return false;
    if (!m_sharedFile.bTakeEditLock(strFile))
        return false;
    if (m_strShownFile != strFile || !m_bShownUnderLock || m_strShownFile.isEmpty()) {
        // The list does not show what the file holds now: read it under the lock.
        const auto bytes = SharedListFile::readAll(strFile);
        if (!bytes) {
            m_sharedFile.close();
            return false;
        }
        vShowSharedRecords(strFile, *bytes, true);
    }
    m_bShownUnderLock = true;
    return true;
}

void frmBlackList::vShowSharedRecords(const QString &strFile, const QByteArray &bytes, bool bUnderLock)
{
    // Records typed while no file was named stay, after the file's own, until they can
    // be written: a read-only file keeps them aside for the next file locked.
    if (m_strShownFile.isEmpty()) {
        m_typedRecords.clear();
        for (int i = 0; i < lvSharedList->count(); ++i)
            m_typedRecords.push_back({lvSharedList->address(i), lvSharedList->keywords(i)});
    }
    const bool bSorted = lvSharedList->isSortingEnabled();
    lvSharedList->vUnsort();
    lvSharedList->clear();
    for (const auto &r : modCheckBlackList::lstParseSharedList(bytes))
        lvSharedList->addRecord(r.strEMail, r.strSubject);
    for (const auto &r : m_typedRecords)
        lvSharedList->addRecord(r.strEMail, r.strSubject);
    if (bSorted)
        lvSharedList->vSort();
    if (lvSharedList->count() > 0)
        lvSharedList->setCurrentItem(lvSharedList->topLevelItem(0));
    m_strShownFile = strFile;
    m_bSharedChanged = !m_typedRecords.empty();
    if (bUnderLock)
        m_typedRecords.clear();
}

void frmBlackList::vUseSharedFile(const QString &strFile)
{
    // Leaving the name box with the name whose lock is held changes nothing.
    if (m_sharedFile.holdsLockOn(strFile))
        return;
    // Changes to the list of the file held go to that file before another is taken.
    if (m_sharedFile.state() == SharedListFile::State::EditLock && m_bSharedChanged && m_bShownUnderLock
        && m_strShownFile == m_sharedFile.name())
        bWriteSharedFile();
    vOpenSharedFile(strFile, 3);
}

bool frmBlackList::bWriteSharedFile()
{
    if (m_sharedFile.state() != SharedListFile::State::EditLock)
        return false;
    std::vector<modCheckBlackList::BlackListRecord> records;
    records.reserve(static_cast<std::size_t>(lvSharedList->count()));
    for (int i = 0; i < lvSharedList->count(); ++i)
        records.push_back({lvSharedList->address(i), lvSharedList->keywords(i)});
    const QByteArray text = modCheckBlackList::strSharedListText(m_messages.astrSharedNotes(), records);
    const QString strFile = m_sharedFile.name();
    const auto former = SharedListFile::readAll(strFile);
    try {
        m_sharedFile.replaceContent(text);
    } catch (const pw::RuntimeError &) {
        // The file keeps its former content where it can still be written back.
        if (former) {
            try {
                m_sharedFile.replaceContent(*former);
            } catch (const pw::RuntimeError &) {
            }
        }
        vShowLockedWarning();
        return false;
    }
    m_bSharedChanged = false;
    return true;
}

void frmBlackList::LoadSharedList()
{
    if (!cbUseSharedList->isChecked())
        return;
    vUnsortLists();
    vUseSharedFile(txtSharedFile->text());
    vSortLists();
}

void frmBlackList::SaveSharedList()
{
    while (cbUseSharedList->isChecked()) {
        if (txtSharedFile->text().isEmpty()) {
            // Nobody could pick a file: the question is answered No.
            if (!m_picker->canShow()
                || pw::MsgBox(m_messages.text(BlackListMessages::SaveSharedList), pw::vbYesNo | pw::vbExclamation,
                       m_messages.text(WarningCaption))
                    != pw::vbYes) {
                m_sharedFile.close();
                break;
            }
            const QString strRemembered = txtSharedFile->text();
            const QString strChosen = strPickFile();
            txtSharedFile->setText(strChosen.isEmpty() ? strRemembered : strChosen);
            continue;
        }
        const QString strFile = txtSharedFile->text();
        if (bReadOnly && m_sharedFile.name() == strFile) {
            // Records typed before a name was given cannot go into a read-only file.
            if (m_bSharedChanged)
                vShowLockedWarning();
            m_sharedFile.close();
            break;
        }
        vUnsortLists();
        vUseSharedFile(strFile);
        vSortLists();
        if (m_sharedFile.holdsLockOn(strFile))
            bWriteSharedFile();
        else if (!bReadOnly)
            vShowLockedWarning();
        m_sharedFile.close();
        break;
    }
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseBlackList,
        cbUseBlackList->isChecked() ? "1" : "0", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseSharedList,
        cbUseSharedList->isChecked() ? "1" : "0", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::SharedFile, txtSharedFile->text(), REG_SZ);
}
