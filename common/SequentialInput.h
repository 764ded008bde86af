// Reading a sequential file item by item, as the runtime's delimited input does: the
// form in which store files and known-ID lists are read back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace SequentialInput {

// The items of the content, in order. Blanks before an item are skipped. An item that
// begins with a double quote runs to the next single double quote (line breaks
// included; two double quotes in a row stand for one quote of the item), and the rest
// of its line up to the next comma is dropped; any other item runs to the next comma
// or the end of its line. A blank line is an empty item. Lines may end with CR LF, CR
// or LF.
QList<QByteArray> splitItems(const QByteArray &content);

// One quoted line that splitItems reads back as the text: the text in double quotes,
// each quote in it doubled, and CR LF.
QByteArray quotedLine(const QByteArray &text);

// The whole content of one of the user's own files (a regular file of bounded size, no
// link); raises a pw::RuntimeError when it cannot be read.
QByteArray readFile(const QString &strFile);

// splitItems(readFile(strFile)).
QList<QByteArray> readItems(const QString &strFile);

} // namespace SequentialInput
