// What the editor says when it keeps a shared file read-only although it could lock it,
// and when the file it held was replaced or removed under it. Built-in English texts.
#pragma once

#include "common/modCheckBlackList.h"

#include <QString>

namespace shunbook {

namespace SharedListNotices {

// Why the file is shown read-only: a rewrite from the records shown would not give
// back what it holds. lRules is the number of records the file holds.
QString strReadOnlyReason(const QString &strFile, modCheckBlackList::SharedListFault fault, qsizetype lRules);

// The file's name was removed while the editor held it; the list went into a new file.
QString strWrittenToNewFile(const QString &strFile);
// The name was removed and no new file could be written there; then why.
QString strNewFileNotWritten(const QString &strFile, const QString &strWhy);
// Another file took the held file's place; the editor's changes went into it.
QString strMergedIntoReplacement(const QString &strFile);
// Another file took the held file's place and cannot be written now; then why.
QString strReplacementNotWritten(const QString &strFile, const QString &strWhy);

} // namespace SharedListNotices

} // namespace shunbook
