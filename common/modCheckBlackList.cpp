/*
 * Loads the local black list from the registry and, when switched on, the shared one from a file,
 * and tells whether a sender and subject match them. Both go into one ordered list held for the
 * whole process; the first test after a change compiles the subject patterns and indexes the
 * entries by address and domain. A later matching entry outweighs an earlier one, so load order
 * matters. The rest reads the shared file into records, notes what a rewrite would lose, and
 * builds the text of such a file.
 */
#include "common/modCheckBlackList.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/NamedFile.h"
#include "platform/files/SafeRewrite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace modCheckBlackList {

namespace {

using Group = std::vector<QString>;

// A subject pattern taken apart once, when it is loaded.
struct SubjectTest {
    bool bAll = false; // the empty pattern
    bool bNoWords = false; // blanks and "&" only
    // One group is enough for a match, but within a group all words must occur.
    std::vector<Group> groups;

    // The subject must already be in lower case, as the words are. Words match anywhere, even
    // inside longer words, and a pattern without words matches nothing.
    bool matches(const QString &lowerSubject) const
    {
        if (bAll)
            return true;
        return std::any_of(groups.begin(), groups.end(), [&](const Group &g) {
            return std::all_of(g.begin(), g.end(), [&](const QString &w) { return lowerSubject.contains(w); });
        });
    }
};

// "cheap pills & now" gives the groups {cheap} and {pills, now}: a blank starts a new alternative,
// while "&" ties the words on either side of it together. The subject must hold "cheap", or both
// "pills" and "now".
SubjectTest compileSubject(const QString &strPattern)
{
    SubjectTest test;
    const QString p = strPattern.toLower();
    if (p.isEmpty()) {
        test.bAll = true;
        return test;
    }
    // Blank parts go first, so a leading, trailing or doubled "&" ties nothing, and groups.back()
    // below finds a group to join.
    const QStringList parts = vSplitPatternGroups(p.split(QLatin1Char('&')));
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QStringList words = Misc::strTrimBlanks(parts[k]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype j = 0; j < words.size(); ++j) {
            // The first word of a later part joins the group still open.
            if (j == 0 && k > 0)
                test.groups.back().push_back(words[j]);
            else
                test.groups.push_back({words[j]});
        }
    }
    test.bNoWords = test.groups.empty();
    return test;
}

QString domainOf(const QString &lowerAddress)
{
    const qsizetype at = lowerAddress.indexOf(QLatin1Char('@'));
    return at < 0 ? lowerAddress : lowerAddress.mid(at + 1);
}

// The program's lists, and what the test needs of them, prepared on first use.
struct BlackLists {
    std::vector<BlackListRecord> entries;

    // False after each change to entries, because tests and both indexes refer to entries by
    // position.
    bool bPrepared = false;
    // This and astrTold outlive clear(), or each reload would repeat the messages.
    bool bToldTooLarge = false;
    QStringList astrTold; // what else was said on standard error this run
    std::vector<SubjectTest> tests;
    QHash<QString, std::vector<qsizetype>> byAddress; // patterns with "@"
    QHash<QString, std::vector<qsizetype>> byDomain; // patterns without "@"

    void clear()
    {
        entries.clear();
        bPrepared = false;
    }

    // False means the list is full and the record was not taken; vLoadLocalList stops on it.
    bool append(const QString &strEMail, const QString &strSubject)
    {
        if (static_cast<qsizetype>(entries.size()) >= kMaxEntries)
            return false;
        entries.push_back({strEMail, strSubject});
        bPrepared = false;
        return true;
    }

    void prepare()
    {
        tests.clear();
        byAddress.clear();
        byDomain.clear();
        tests.reserve(entries.size());
        // Going up through the entries leaves each index list in ascending order, which the merge
        // in bIsBlackListed relies on.
        for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i) {
            const BlackListRecord &r = entries[static_cast<std::size_t>(i)];
            tests.push_back(compileSubject(r.strSubject));
            auto &index = r.strEMail.contains(QLatin1Char('@')) ? byAddress : byDomain;
            index[r.strEMail.toLower()].push_back(i);
        }
        bPrepared = true;
    }
};

BlackLists &lists()
{
    static BlackLists state;
    return state;
}

// Said on standard error, never in a box: the callers keep it to once per run.
void vSayOnStandardError(const QString &strWhat)
{
    const QString program = QCoreApplication::applicationName();
    const QByteArray line
        = ((program.isEmpty() ? QString() : program + QStringLiteral(": ")) + strWhat + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// Once per run: a checker loads the lists for every profile it checks.
void vSayListTooLarge(const QString &strWhat)
{
    if (lists().bToldTooLarge)
        return;
    lists().bToldTooLarge = true;
    vSayOnStandardError(strWhat);
}

// Once per run, as above.
void vSayOnce(const QString &strWhat)
{
    if (lists().astrTold.contains(strWhat))
        return;
    lists().astrTold.append(strWhat);
    vSayOnStandardError(strWhat);
}

void vSayJournalNotUsed(const pw::JournalReport &report)
{
    using Finding = pw::JournalReport::Finding;
    if (report.finding == Finding::Foreign)
        vSayOnce(QStringLiteral("the journal \"%1\" beside the shared black list file was not made by the file's "
                                "owner or by this user, or others may change it; it is not used")
                     .arg(report.journal));
    else if (report.finding == Finding::TooLarge)
        vSayOnce(QStringLiteral("the journal \"%1\" beside the shared black list file is larger than %2 bytes; it is "
                                "not used")
                     .arg(report.journal)
                     .arg(pw::kMaxJournalBytes));
}

// The shared records get the room the local ones left. With room for 10 and 25 records in the
// file, the first 10 are added and the message names both counts.
void vAppendSharedRules(const QString &f, const QByteArray &bytes)
{
    const qsizetype room = kMaxEntries - static_cast<qsizetype>(lists().entries.size());
    const SharedListReading reading = readSharedList(bytes, room);
    if (reading.fault == SharedListFault::Utf16)
        vSayOnce(
            QStringLiteral("the shared black list file \"%1\" is UTF-16 text; none of its records are used").arg(f));
    for (const BlackListRecord &r : reading.records)
        lists().append(r.strEMail, r.strSubject);
    if (reading.lRules > static_cast<qsizetype>(reading.records.size()))
        vSayListTooLarge(QStringLiteral("the black lists hold more than %1 records; %2 of the %3 records of the shared "
                                        "black list file \"%4\" are used")
                             .arg(kMaxEntries)
                             .arg(reading.records.size())
                             .arg(reading.lRules)
                             .arg(f));
}

// A record line's value as bytes: after the first "=", without its enclosing quotes.
QByteArrayView rawLineValue(QByteArrayView line)
{
    // The name before "=" is not looked at, and only the first "=" splits: EMail1="a=b" gives a=b.
    // The result is a view into the line's own bytes, so those must outlive it.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return {};
    QByteArrayView value = line.sliced(eq + 1);
    // The size test keeps a lone quote from being taken as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.sliced(1, value.size() - 2);
    return value;
}

RegValue readBlackListValue(const QString &strName)
{
    return modRegistryAccess::vntRegQueryValue(
        modRegistryAccess::HKEY_CURRENT_USER, Settings::strBlackListKey, strName);
}

RegValue readProductValue(const char *name)
{
    return modRegistryAccess::vntRegQueryValue(
        modRegistryAccess::HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name));
}

QByteArray recordLine(const char *name, qsizetype k, const QString &value)
{
    // Line breaks are turned into blanks because the reader pairs lines by position, and one more
    // line would shift all that follow. Quotes inside the value stay as they are, since
    // rawLineValue removes just the outer pair.
    return name + QByteArray::number(k) + "=\"" + strOneLine(value).toUtf8() + "\"\r\n";
}

// An apostrophe, a blank, the text, blanks up to the 79th character, an apostrophe.
QString framedLine(const QString &text)
{
    // The last argument cuts longer text, so the line is 80 characters wide in either case.
    return (QStringLiteral("' ") + text).leftJustified(79, QLatin1Char(' '), true) + QLatin1Char('\'');
}

} // namespace

bool bUseBlackList()
{
    // A stored text that is no flag raises type mismatch, and vLoadBlackLists lets that through
    // with its lists already emptied.
    return readProductValue(Settings::UseBlackList).toFlag();
}

void vLoadBlackLists()
{
    // Emptied before the switch is read, so that turning the black list off also drops entries
    // loaded earlier.
    lists().clear();
    if (bUseBlackList()) {
        // Local entries come first: they have first claim on the room, and shared entries that
        // match the same sender come later and so outweigh them.
        vLoadLocalList();
        if (readProductValue(Settings::UseSharedList).toFlag())
            vLoadSharedList();
    }
}

std::int32_t lRecordsToRead(const RegValue &recordsCount)
{
    try {
        // A negative count becomes 0 and one above the bound becomes the bound. A count beyond 32
        // bits raises overflow and is settled below by its sign: "2147483648" reads up to the
        // bound, "-3000000000" reads nothing.
        return std::clamp<std::int32_t>(recordsCount.toLong(), 0, kMaxEntries);
    } catch (const pw::RuntimeError &e) {
        // A text that is no number at all still raises type mismatch to the caller.
        if (e.number() != pw::RuntimeError::overflow().number())
            throw;
        // One more than 2147483647 (the browser's add behind that count) is still a count.
        return recordsCount.toText().trimmed().startsWith(QLatin1Char('-')) ? 0 : kMaxEntries;
    }
}

void vLoadLocalList()
{
    // The count may say anything: only records 1 to 32767 can be entries, and a gap
    // (both values empty or missing) is skipped without ending the list.
    const std::int32_t n = lRecordsToRead(readBlackListValue(QString::fromLatin1(Settings::RecordsCount)));
    for (std::int32_t k = 1; k <= n; ++k) {
        const BlackListRecord record{readBlackListValue(Settings::numbered(Settings::EMail, k)).toText(),
            readBlackListValue(Settings::numbered(Settings::Subject, k)).toText()};
        if (!bIsRule(record))
            continue;
        if (!lists().append(record.strEMail, record.strSubject))
            break;
    }
}

void vLoadSharedList()
{
    const QString f = readProductValue(Settings::SharedFile).toText();
    // No configured file, or a path that is no regular file, adds nothing and says nothing.
    if (f.isEmpty() || !QFileInfo(f).isFile())
        return;
    QByteArray bytes;
    pw::JournalReport journal;
    try {
        bytes = pw::readSettled(f, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes, &journal);
        vSayJournalNotUsed(journal);
    } catch (const pw::RuntimeError &) {
        // unreadable, not a regular file, or beyond the size bound
        if (QFileInfo(f).size() > pw::kMaxNamedFileBytes)
            vSayListTooLarge(QStringLiteral("the shared black list file \"%1\" is larger than %2 bytes; none of its "
                                            "records are used")
                                 .arg(f)
                                 .arg(pw::kMaxNamedFileBytes));
        // The local entries loaded before stay in force when the shared file cannot be read.
        return;
    }
    vAppendSharedRules(f, bytes);
}

const std::vector<BlackListRecord> &lstLoadedEntries()
{
    // This refers to the live list, so a later load changes what the caller sees.
    return lists().entries;
}

bool bIsBlackListed(const QString &strAddress, const QString &strSubject)
{
    BlackLists &l = lists();
    // With no entries loaded nothing is listed, and the preparation is spared.
    if (l.entries.empty())
        return false;
    if (!l.bPrepared)
        l.prepare();
    const QString a = strAddress.toLower();
    // Static, so that the references below have something lasting to bind to when a lookup finds
    // nothing.
    static const std::vector<qsizetype> none;
    const auto itAddress = l.byAddress.constFind(a);
    const auto itDomain = l.byDomain.constFind(domainOf(a));
    const auto &byAddress = itAddress == l.byAddress.cend() ? none : *itAddress;
    const auto &byDomain = itDomain == l.byDomain.cend() ? none : *itDomain;

    // The matching entries in list order; the last one decides, unless one before it
    // has a pattern without words, which ends the test with the result reached so far.
    std::optional<qsizetype> deciding;
    auto a1 = byAddress.begin();
    auto d1 = byDomain.begin();
    // Merges two ascending lists. Address entries 2 and 7 and domain entry 4 are visited as 2, 4,
    // 7; no position can stand in both, as prepare() files each entry under one index.
    while (a1 != byAddress.end() || d1 != byDomain.end()) {
        qsizetype i;
        if (d1 == byDomain.end() || (a1 != byAddress.end() && *a1 < *d1))
            i = *a1++;
        else
            i = *d1++;
        // If entry 7 of 2, 4, 7 has no words, entry 4 decides; if entry 2 has none, nothing
        // decides and the result is false.
        if (l.tests[static_cast<std::size_t>(i)].bNoWords)
            break;
        deciding = i;
    }
    if (!deciding)
        return false;
    // The subject is tried against the deciding entry alone; earlier entries for the same sender
    // no longer count, even if their patterns would match.
    return l.tests[static_cast<std::size_t>(*deciding)].matches(strSubject.toLower());
}

bool bSubjectMatches(const QString &strPattern, const QString &strSubject)
{
    const SubjectTest test = compileSubject(strPattern);
    // A pattern without words raises here, whereas in bIsBlackListed it ends the search.
    if (test.bNoWords)
        throw pw::RuntimeError::subscriptOutOfRange();
    return test.matches(strSubject.toLower());
}

QString strExtractAddress(const QString &strFrom)
{
    if (strFrom.isEmpty())
        return {};
    QString piece = strFrom;
    // Takes what lies between the last ">" and the one before it, then what follows the last "<"
    // in that: "<a@x>, <b@y>" gives "b@y". A text without brackets comes back whole.
    const qsizetype last = strFrom.lastIndexOf(QLatin1Char('>'));
    if (last >= 0) {
        // For last at 0 the search would start at -1, which Qt reads as the final character, so
        // that case is answered directly.
        const qsizetype before = last > 0 ? strFrom.lastIndexOf(QLatin1Char('>'), last - 1) : -1;
        piece = strFrom.mid(before + 1, last - before - 1);
    }
    return piece.mid(piece.lastIndexOf(QLatin1Char('<')) + 1);
}

QByteArray strExtractAddress(const QByteArray &from)
{
    if (from.isEmpty())
        return {};
    QByteArray piece = from;
    // The same steps as in the QString form, on undecoded bytes; a change to one belongs in the
    // other too.
    const qsizetype last = from.lastIndexOf('>');
    if (last >= 0) {
        const qsizetype before = last > 0 ? from.lastIndexOf('>', last - 1) : -1;
        piece = from.mid(before + 1, last - before - 1);
    }
    return piece.mid(piece.lastIndexOf('<') + 1);
}

QStringList vSplitPatternGroups(const QStringList &list)
{
    QStringList kept;
    // Blankness is judged on a trimmed copy, but the parts kept are returned untrimmed and in
    // order.
    for (const QString &s : list)
        if (!Misc::strTrimBlanks(s).isEmpty())
            kept.append(s);
    return kept;
}

QString strSharedLineValue(QByteArrayView line)
{
    return QString::fromUtf8(rawLineValue(line));
}

std::vector<QByteArrayView> lstSharedLines(QByteArrayView fileBytes)
{
    // The views point into fileBytes, which must outlive them. Blank lines are kept, as pairing
    // goes by position, but a line break at the very end adds no empty line.
    std::vector<QByteArrayView> lines;
    const char *const begin = fileBytes.data();
    const char *const end = begin + fileBytes.size();
    const char *p = begin;
    while (p < end) {
        const char *stop = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
        lines.emplace_back(p, stop - p);
        if (stop < end && *stop == '\r' && stop + 1 < end && stop[1] == '\n')
            ++stop;
        p = stop < end ? stop + 1 : end;
    }
    return lines;
}

SharedListReading readSharedList(QByteArrayView fileBytes, qsizetype limit)
{
    SharedListReading reading;
    // The first fault found stays; later ones do not replace it.
    auto fault = [&](SharedListFault f) {
        if (reading.fault == SharedListFault::None)
            reading.fault = f;
    };
    if (fileBytes.size() > pw::kMaxNamedFileBytes) {
        fault(SharedListFault::TooLarge);
        return reading;
    }
    // Read as 8-bit text its records would be junk full of NULs, and a rewrite a mix.
    if (fileBytes.startsWith("\xFF\xFE") || fileBytes.startsWith("\xFE\xFF")) {
        fault(SharedListFault::Utf16);
        return reading;
    }
    const std::vector<QByteArrayView> lines = lstSharedLines(fileBytes);
    const std::size_t count = lines.size();
    std::size_t i = std::min<std::size_t>(8, count); // the banner, whatever it holds
    // Lines are paired by position from the ninth on, whatever names they carry. The bound leaves
    // i on an address line without a partner, which is checked after the loop.
    for (; i + 1 < count; i += 2) {
        const QByteArrayView email = rawLineValue(lines[i]);
        const QByteArrayView subject = rawLineValue(lines[i + 1]);
        // A pair with both values empty is a gap: it is neither kept nor counted.
        if (email.isEmpty() && subject.isEmpty())
            continue;
        ++reading.lRules;
        if (static_cast<qsizetype>(reading.records.size()) >= limit) {
            // Reading goes on past the limit so that lRules counts all records of the file, not
            // just those kept.
            fault(SharedListFault::TooManyRecords);
            continue;
        }
        BlackListRecord record{QString::fromUtf8(email), QString::fromUtf8(subject)};
        // Bytes that are no UTF-8 would come back changed from a rewrite.
        if (record.strEMail.toUtf8() != email || record.strSubject.toUtf8() != subject)
            fault(SharedListFault::ValueNotKept);
        // A record whose bytes did not survive the round trip is still kept in its decoded form;
        // the fault just marks it.
        reading.records.push_back(std::move(record));
    }
    // An address line without its subject line is no record; one that holds a value
    // would be lost by a rewrite.
    if (i < count && !rawLineValue(lines[i]).isEmpty())
        fault(SharedListFault::LineWithoutPartner);
    return reading;
}

std::vector<BlackListRecord> lstParseSharedList(const QByteArray &fileBytes)
{
    return readSharedList(fileBytes).records;
}

QStringList astrSharedNoteDefaults()
{
    // One apostrophe, 78 dashes and one apostrophe make 80 characters, the width framedLine gives.
    // With the empty string at the end the list has the eight lines that readSharedList skips.
    const QString rule = QLatin1Char('\'') + QString(78, QLatin1Char('-')) + QLatin1Char('\'');
    return {rule, framedLine(QStringLiteral("Shared 'BlackList' file for Postwarden: Amber Tide!")), rule,
        framedLine(QStringLiteral("Copyright (c) 2001-2026 Kestrelby, the makers of Postwarden")),
        framedLine(QStringLiteral("E-Mail: support@kestrelby.example")),
        framedLine(QStringLiteral("Internet site: https://kestrelby.example/postwarden/")), rule, QString()};
}

QString strOneLine(const QString &value)
{
    QString line = value;
    // CR and LF are replaced one by one, so a CR LF becomes two blanks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QByteArray strSharedListText(const QStringList &banner, const std::vector<BlackListRecord> &records)
{
    QByteArray text;
    // Exactly eight lines are written, whatever the banner holds: missing ones are empty and
    // further ones are left out. With any other number readSharedList would take banner lines for
    // records or skip records.
    for (qsizetype i = 0; i < 8; ++i)
        text += (i < banner.size() ? strOneLine(banner[i]).toUtf8() : QByteArray()) + "\r\n";
    // Records are numbered anew from 1 in list order, so gaps in earlier numbering close.
    qsizetype k = 0;
    for (const BlackListRecord &r : records) {
        ++k;
        text += recordLine("EMail", k, r.strEMail);
        text += recordLine("Subject", k, r.strSubject);
    }
    return text;
}

QByteArray strSharedRecordLines(qsizetype k, const BlackListRecord &record)
{
    return recordLine("EMail", k, record.strEMail) + recordLine("Subject", k, record.strSubject);
}

QString strJournalNotice(const QString &strFile, const pw::JournalReport &report, const JournalTexts &texts)
{
    using Finding = pw::JournalReport::Finding;
    // The journal is named by its new path if it was set aside, otherwise by the path where it was
    // found.
    const QString strKept = report.aside.isEmpty() ? report.journal : report.aside;
    switch (report.finding) {
    case Finding::None:
        break;
    case Finding::Foreign:
        return texts.foreign.arg(report.journal);
    case Finding::TooLarge:
        return texts.tooLarge.arg(report.journal).arg(pw::kMaxJournalBytes);
    case Finding::SetAside:
        // Both names go in by one call, so a "%1" or "%2" inside a file name is not taken for a
        // place marker.
        return texts.setAside.arg(strFile, strKept);
    case Finding::Damaged:
        return texts.damaged.arg(strKept);
    }
    return {};
}

} // namespace modCheckBlackList
