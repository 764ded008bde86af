// Moving the records between the two list views and their stores, and the shared
// file's edit lock.
#include "blacklist/BlackListView.h"
#include "blacklist/SharedListMerge.h"
#include "blacklist/SharedListNotices.h"
#include "blacklist/frmBlackList.h"
#include "common/LocalBlackList.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <optional>
#include <utility>

using namespace modRegistryAccess;

namespace shunbook {

using namespace BlackListMessages;

namespace {

RegValue blackListValue(const QString &strName)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, strName);
}

long lRecordsCount()
{
    // A count changed by hand into something else counts as no record; a count beyond
    // what the lists provide for is cut there, so a typo cannot keep the editor busy.
    try {
        return modCheckBlackList::lRecordsToRead(blackListValue(QString::fromLatin1(Settings::RecordsCount)));
    } catch (const pw::RuntimeError &) {
        return 0;
    }
}

// Record i of the registry list; a missing value reads as "".
modCheckBlackList::BlackListRecord localRecord(long i)
{
    return {blackListValue(Settings::numbered(Settings::EMail, i)).toText(),
        blackListValue(Settings::numbered(Settings::Subject, i)).toText()};
}

// The file at the name, read; nothing when it cannot be read. A file beyond the
// readers' bound is not read at all.
std::optional<modCheckBlackList::SharedListReading> readSharedFile(
    const QString &strFile, pw::JournalReport *journal = nullptr)
{
    if (SharedListFile::bTooLarge(strFile)) {
        modCheckBlackList::SharedListReading reading;
        reading.fault = modCheckBlackList::SharedListFault::TooLarge;
        return reading;
    }
    const auto bytes = SharedListFile::readAll(strFile, journal);
    if (!bytes)
        return std::nullopt;
    return modCheckBlackList::readSharedList(*bytes);
}

} // namespace

void frmBlackList::LoadLocalList()
{
    long n = lRecordsCount();
    // A count changed by hand that stops short of the records stored (or is no number)
    // would hide them, and the close would then drop them: every stored record is
    // shown, and the user is told.
    const long lLast = std::min<long>(LocalBlackList::lLastStoredRecord(), modCheckBlackList::kMaxEntries);
    if (lLast > n) {
        const RegValue stored = blackListValue(QString::fromLatin1(Settings::RecordsCount));
        const QString strStored
            = stored.isEmpty() ? QStringLiteral("missing") : QLatin1Char('"') + stored.toText() + QLatin1Char('"');
        vShowWarning(m_messages.text(LocalCountWrong).arg(strStored).arg(lLast));
        n = lLast;
    }
    lvLocalList->vUnsort();
    // Gaps (both values empty or missing) are no rules: they are left out, and the
    // close writes the count of the records shown.
    for (long i = 1; i <= n; ++i)
        if (const auto r = localRecord(i); modCheckBlackList::bIsRule(r))
            lvLocalList->addRecord(r.strEMail, r.strSubject);
    m_lLoadedLocalCount = n;
    vSortLists();
    if (lvLocalList->count() > 0 && !lvLocalList->currentItem())
        lvLocalList->setCurrentItem(lvLocalList->topLevelItem(0));
}

long frmBlackList::SaveLocalList()
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    // Another editor changes the list: what this one shows may be out of date.
    if (bLocalReadOnly())
        return pw::reg::ERROR_SUCCESS;
    // One transaction: the old count is read and the list replaced whole, or it stays
    // as it was. Records another program (the browser's add) put behind the ones read
    // at load are kept, in the list's order.
    const long status = LocalBlackList::lReplaceRecords(m_lLoadedLocalCount, [this](const auto &appended) {
        for (const auto &r : appended)
            if (modCheckBlackList::bIsRule(r))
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
    return status;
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
            // A damaged journal the lock found keeps the list read-only: said once.
            const pw::JournalReport found = m_sharedFile.journalReport();
            if (m_sharedFile.bOpenReadOnly(strFile)) {
                bReadOnly = true;
                // Read-only, the list is never written: it shows what the file holds now.
                pw::JournalReport journal;
                const auto reading = readSharedFile(strFile, &journal);
                vShowSharedRecords(
                    strFile, reading ? reading->records : std::vector<modCheckBlackList::BlackListRecord>(), false);
                vTellJournal(strFile, found);
                vTellJournal(strFile, journal);
                if (reading && !reading->bRewritable())
                    vTellWhyReadOnly(strFile, *reading);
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
    vTellJournal(strFile, m_sharedFile.journalReport());
    if (m_strShownFile != strFile || !m_bShownUnderLock || m_strShownFile.isEmpty()) {
        // The list does not show what the file holds now: read it under the lock. Only
        // a file that a rewrite from the records read gives back whole stays locked.
        const auto reading = readSharedFile(strFile);
        if (!reading || !reading->bRewritable()) {
            m_sharedFile.close();
            return false;
        }
        vShowSharedRecords(strFile, reading->records, true);
    }
    m_bShownUnderLock = true;
    return true;
}

void frmBlackList::vShowSharedRecords(
    const QString &strFile, const std::vector<modCheckBlackList::BlackListRecord> &records, bool bUnderLock)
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
    for (const auto &r : records)
        lvSharedList->addRecord(r.strEMail, r.strSubject);
    for (const auto &r : m_typedRecords)
        lvSharedList->addRecord(r.strEMail, r.strSubject);
    if (bSorted)
        lvSharedList->vSort();
    if (lvSharedList->count() > 0)
        lvSharedList->setCurrentItem(lvSharedList->topLevelItem(0));
    m_strShownFile = strFile;
    m_bSharedChanged = !m_typedRecords.empty();
    if (bUnderLock) {
        m_typedRecords.clear();
        m_loadedShared = records;
    }
}

void frmBlackList::vTellWhyReadOnly(const QString &strFile, const modCheckBlackList::SharedListReading &reading)
{
    // Once per file: leaving the name box opens it again.
    if (m_strToldReadOnly == strFile)
        return;
    m_strToldReadOnly = strFile;
    vShowWarning(strReadOnlyReason(strFile, reading));
}

QString frmBlackList::strReadOnlyReason(
    const QString &strFile, const modCheckBlackList::SharedListReading &reading) const
{
    if (reading.fault == modCheckBlackList::SharedListFault::Utf16)
        return m_messages.text(ReadOnlyUtf16).arg(strFile);
    return SharedListNotices::strReadOnlyReason(strFile, reading.fault, reading.lRules);
}

void frmBlackList::vTellJournal(const QString &strFile, const pw::JournalReport &report)
{
    const QString strText = modCheckBlackList::strJournalNotice(strFile, report,
        {m_messages.text(JournalForeign), m_messages.text(JournalTooLarge), m_messages.text(JournalSetAside),
            m_messages.text(JournalDamaged)});
    if (strText.isEmpty())
        return;
    // Once per run for each journal and what was found: every open of the file looks again.
    const QString strKept = report.aside.isEmpty() ? report.journal : report.aside;
    const QString strToldKey = QString::number(static_cast<int>(report.finding)) + QLatin1Char(' ') + strKept;
    if (m_astrToldJournals.contains(strToldKey))
        return;
    m_astrToldJournals.append(strToldKey);
    vShowWarning(strText);
}

bool frmBlackList::bFollowFileAtName(std::vector<modCheckBlackList::BlackListRecord> &records, QString &strNotice)
{
    const QString strFile = m_sharedFile.name();
    const SharedListFile::Place place = m_sharedFile.placeAtName();
    if (place == SharedListFile::Place::Held)
        return true;
    // The lock on a file that is no longer at the name keeps nobody out: take the one
    // on the file there now (created when the name is gone).
    const bool bGone = place == SharedListFile::Place::Gone;
    auto notWritten = [&](const QString &strWhy) {
        m_sharedFile.close();
        vShowWarning(bGone ? SharedListNotices::strNewFileNotWritten(strFile, strWhy)
                           : SharedListNotices::strReplacementNotWritten(strFile, strWhy));
        return false;
    };
    if (!m_sharedFile.bTakeEditLock(strFile))
        return notWritten(m_messages.text(LockedWarning));
    const auto reading = readSharedFile(strFile);
    if (!reading)
        return notWritten(m_messages.text(LockedWarning));
    if (bGone && reading->records.empty() && reading->bRewritable()) {
        strNotice = SharedListNotices::strWrittenToNewFile(strFile);
        return true;
    }
    if (!reading->bRewritable())
        return notWritten(strReadOnlyReason(strFile, *reading));
    records = lstMergeSharedChanges(m_loadedShared, records, reading->records);
    strNotice = SharedListNotices::strMergedIntoReplacement(strFile);
    return true;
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
    QString strNotice;
    if (!bFollowFileAtName(records, strNotice))
        return false;
    const QByteArray text = modCheckBlackList::strSharedListText(m_messages.astrSharedNotes(), records);
    const QString strFile = m_sharedFile.name();
    const auto former = SharedListFile::readAll(strFile);
    bool bCrashSafe = true;
    try {
        bCrashSafe = m_sharedFile.replaceContent(text);
    } catch (const pw::RuntimeError &e) {
        // The file keeps its former content where it can still be written back.
        if (former) {
            try {
                m_sharedFile.replaceContent(*former);
            } catch (const pw::RuntimeError &) {
            }
        }
        vShowLockedWarning(e.description());
        return false;
    }
    m_bSharedChanged = false;
    m_loadedShared = records;
    if (!bCrashSafe && !m_astrToldNotCrashSafe.contains(strFile)) {
        // Once per file: the folder's rights stay as they are for the rest of the run.
        m_astrToldNotCrashSafe.append(strFile);
        vShowWarning(m_messages.text(NotCrashSafe).arg(strFile));
    }
    if (!strNotice.isEmpty()) {
        // The list shows what went into the file at the name.
        vShowSharedRecords(strFile, records, true);
        vShowWarning(strNotice);
    }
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

long frmBlackList::SaveSharedList(QString &strFailedValue)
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
    // The three settings in one transaction: one wait for a busy hive, and all or none.
    const std::pair<const char *, QString> settings[] = {
        {Settings::UseBlackList, cbUseBlackList->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
        {Settings::UseSharedList, cbUseSharedList->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
        {Settings::SharedFile, txtSharedFile->text()},
    };
    strFailedValue = QString::fromLatin1(settings[0].first);
    const long status = lRegTransaction(HKEY_CURRENT_USER, [&](RegTransaction &t) -> long {
        for (const auto &[name, text] : settings) {
            strFailedValue = QString::fromLatin1(name);
            const long s = t.lSetText(Settings::strProductKey, strFailedValue, text);
            // Under a missing key the values are lost, as every write there is.
            if (s != pw::reg::ERROR_SUCCESS && s != pw::reg::ERROR_FILE_NOT_FOUND)
                return s;
        }
        return pw::reg::ERROR_SUCCESS;
    });
    if (status == pw::reg::ERROR_SUCCESS)
        strFailedValue.clear();
    return status;
}

} // namespace shunbook
