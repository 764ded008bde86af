// Reading a sequential file item by item, as the runtime's delimited input does: the
// form in which store files and known-ID lists are read back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace SequentialInput {

// The items of the content, in order. Blanks before an item are skipped. An item that
// begins with a double quote runs to the next double quote (line breaks included),
// and the rest of its line up to the next comma is dropped; any other item runs to the
// next comma or the end of its line. A blank line is an empty item. Lines may end
// with CR LF, CR or LF.
QList<QByteArray> splitItems(const QByteArray &content);

// The whole content of a file; raises a pw::RuntimeError when it cannot be read.
QByteArray readFile(const QString &strFile);

// splitItems(readFile(strFile)).
QList<QByteArray> readItems(const QString &strFile);

} // namespace SequentialInput
