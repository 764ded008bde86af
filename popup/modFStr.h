// Text helper of the pop-up: written line breaks and "%s" placeholders.
#pragma once

#include <QString>
#include <QStringList>

namespace newmailpane {

namespace modFStr {

// Every backslash-n (the two characters) becomes CR LF; each "%s" takes the next
// argument, first to last. A "%s" with no argument left stays as it is.
QString strFormatString(const QString &strText, const QStringList &astrArgs = {});

} // namespace modFStr

} // namespace newmailpane
