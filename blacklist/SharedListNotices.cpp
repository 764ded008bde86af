/*
 * Builds the editor's English notices about a shared file from its name and, where a write failed,
 * the reason.
 */
#include "blacklist/SharedListNotices.h"

#include "platform/files/NamedFile.h"

namespace shunbook {

namespace SharedListNotices {

using modCheckBlackList::SharedListFault;

QString strReadOnlyReason(const QString &strFile, SharedListFault fault, qsizetype lRules)
{
    // The name is filled in here by itself, so a percent sign in it cannot be taken for a
    // placeholder by the later arg() calls. The trailing space here and the leading one in kept
    // join the three pieces.
    const QString file = QStringLiteral("The shared list file \"%1\" ").arg(strFile);
    const QString kept = QStringLiteral(" It is shown read-only and will not be changed.");
    switch (fault) {
    case SharedListFault::TooLarge:
        return file + QStringLiteral("is larger than %1 bytes, so it is not read.").arg(pw::kMaxNamedFileBytes) + kept;
    case SharedListFault::TooManyRecords:
        // The first arg() fills %1 with the file's record count, the second fills both places of
        // %2 with the limit.
        return file
            + QStringLiteral("holds %1 records, more than the %2 a list can hold; only the first %2 are shown.")
                  .arg(lRules)
                  .arg(modCheckBlackList::kMaxEntries)
            + kept;
    case SharedListFault::ValueNotKept:
        return file + QStringLiteral("holds values that are not UTF-8 text and would not be written back unchanged.")
            + kept;
    case SharedListFault::LineWithoutPartner:
        return file + QStringLiteral("ends with an address line without its keywords line.") + kept;
    // No text is made for these two, so the result is empty; for Utf16 the caller has to supply
    // the wording.
    case SharedListFault::Utf16: // the editor's message table words it
    case SharedListFault::None:
        break;
    }
    return {};
}

QString strWrittenToNewFile(const QString &strFile)
{
    return QStringLiteral("The shared list file \"%1\" was deleted while this editor held it. The list was "
                          "written to a new file of that name.")
        .arg(strFile);
}

QString strNewFileNotWritten(const QString &strFile, const QString &strWhy)
{
    // The reason is joined on after arg(), so percent signs in it stay as they are. It begins on a
    // line of its own.
    return QStringLiteral("The shared list file \"%1\" was deleted while this editor held it, and no new file "
                          "could be written there.")
               .arg(strFile)
        + QStringLiteral("\r\n") + strWhy;
}

// For a merge that was written; strReplacementNotWritten() is the counterpart for one that was
// not.
QString strMergedIntoReplacement(const QString &strFile)
{
    return QStringLiteral("The shared list file \"%1\" was replaced by another file while this editor held it. "
                          "This editor's changes were merged into the new file.")
        .arg(strFile);
}

QString strReplacementNotWritten(const QString &strFile, const QString &strWhy)
{
    // Tells the user that the new file lacks the changes; strWhy follows unaltered on the next
    // line.
    return QStringLiteral("The shared list file \"%1\" was replaced by another file while this editor held it. "
                          "This editor's changes could not be written to the new file.")
               .arg(strFile)
        + QStringLiteral("\r\n") + strWhy;
}

} // namespace SharedListNotices

} // namespace shunbook
