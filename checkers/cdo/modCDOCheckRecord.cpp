// The store line of one CDO message and the helpers that fill it: the body excerpt
// and the test of attachment names against the dangerous extensions.
#include "checkers/cdo/modCDOCheck.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"
#include "platform/time/DateTimeText.h"

#include <QStringList>

using namespace modRegistryAccess;

namespace cdosentry {

namespace modCDOCheck {

namespace {

constexpr qsizetype kMaxExcerptLine = 150;
// Three less than the limit, so that a cut line with its "..." has exactly 150 characters.
constexpr qsizetype kCutExcerptLine = 147;

// Characters, not UTF-16 units: a pair of surrogates is one character.
qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate is skipped only right after a high one; an unpaired surrogate still
        // counts as one character.
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

// Steps over a surrogate pair as a whole, so the cut never leaves half a character. A shorter text
// comes back unchanged.
QString leftCharacters(const QString &text, qsizetype characters)
{
    qsizetype i = 0;
    for (qsizetype taken = 0; i < text.size() && taken < characters; ++taken) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return text.left(i);
}

} // namespace

// The caller reuses one record for the whole folder, so both branches set the attachment flag and
// the danger flag is cleared first; otherwise values of the previous message would leak into this
// line. The count rises only after the write, so a message that throws on the way is not counted.
void vWriteCDORecord(modTMPStore::TMPRecord &record, pw::cdo::Message &message, int &lCount, pw::LockedFile &file)
{
    record.strMsgID = message.ID();
    record.iImportance = static_cast<std::int16_t>(message.Importance());
    record.bDangerous = false;
    const auto attachments = message.Attachments();
    if (attachments->Count() > 0) {
        record.bHasAttach = true;
        // Every attachment is looked at, also after a dangerous one.
        for (long i = 1; i <= attachments->Count(); ++i) {
            if (bIsDangerousExt(strGetFileExt(strGetAttachFileName(*attachments->Item(i)))))
                record.bDangerous = true;
        }
    } else {
        record.bHasAttach = false;
    }
    record.strFrom = message.Sender()->Address();
    record.strSubject = message.Subject();
    record.strBody = strBodyExcerpt(message.Text());
    record.strReceived = pw::dateTimeText(message.TimeReceived());
    record.lSize = static_cast<std::int32_t>(message.Size());
    // The check passes only unread messages to this function.
    record.bRead = false;
    modTMPStore::vWriteTMPRecord(QStringLiteral("<none>"), record, &file);
    ++lCount;
}

QString strBodyExcerpt(const QString &strText)
{
    const QString trimmed = Misc::strTrimBlanks(strText);
    if (trimmed.isEmpty())
        return {};
    const QStringList lines = trimmed.split(QStringLiteral("\r\n"));
    // The original text is returned here, not the trimmed one, and neither the length limit nor
    // the tab replacement applies to it.
    if (lines.size() == 1)
        return strText;
    QString excerpt;
    int taken = 0;
    for (QString line : lines) {
        // Blank lines do not use up one of the three places.
        if (Misc::strTrimBlanks(line).isEmpty())
            continue;
        if (characterCount(line) > kMaxExcerptLine)
            line = leftCharacters(line, kCutExcerptLine) + QStringLiteral("...");
        // Done before the trim, so that a tab at either end of the line is trimmed like a blank.
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        excerpt += Misc::strTrimBlanks(line);
        if (++taken == 3)
            break;
        // The third line leaves the loop before this, so only a shorter excerpt ends in a line
        // break: lines A and B give "A", CR LF, "B", CR LF, while A to D stop right after "C".
        excerpt += QStringLiteral("\r\n");
    }
    return excerpt;
}

QString strGetAttachFileName(const pw::cdo::Attachment &attachment)
{
    QString name;
    try {
        if (attachment.Type() != pw::cdo::CdoFileData)
            return name;
        const auto fields = attachment.Fields();
        for (long i = 1; i <= fields->Count(); ++i) {
            const auto field = fields->Item(i);
            // Both the type and the ID must match; if several fields do, the last one wins.
            if (field->Type() == pw::cdo::vbString && field->ID() == pw::cdo::CdoPR_ATTACH_LONG_FILENAME)
                name = field->Value().toString();
        }
    } catch (const pw::RuntimeError &) {
        // An attachment that cannot be read names no file.
    }
    return name;
}

QString strGetFileExt(const QString &strName)
{
    const qsizetype dot = strName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz" and "name." gives an empty text; a file named just "exe" is treated as
    // having that extension.
    return dot < 0 ? strName : strName.mid(dot + 1);
}

bool bIsDangerousExt(const QString &strExt)
{
    // A list that is empty or cannot be read marks nothing as dangerous, and the message is still
    // reported. Items are compared whole and untrimmed, so a blank beside a ";" belongs to its
    // item.
    try {
        const QString list = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::ExtList).toText();
        if (list.isEmpty())
            return false;
        const QStringList items = list.split(QLatin1Char(';'));
        for (const QString &item : items) {
            if (item.compare(strExt, Qt::CaseInsensitive) == 0)
                return true;
        }
    } catch (const pw::RuntimeError &) {
    }
    return false;
}

} // namespace modCDOCheck

} // namespace cdosentry
