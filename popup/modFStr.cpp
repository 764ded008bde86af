#include "popup/modFStr.h"

namespace newmailpane {

namespace modFStr {

QString strFormatString(const QString &strText, const QStringList &astrArgs)
{
    QString result;
    result.reserve(strText.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < strText.size(); ++i) {
        const QChar c = strText[i];
        if (c == QLatin1Char('\\') && i + 1 < strText.size() && strText[i + 1] == QLatin1Char('n')) {
            result += QLatin1String("\r\n");
            ++i;
        } else if (c == QLatin1Char('%') && i + 1 < strText.size() && strText[i + 1] == QLatin1Char('s')
            && next < astrArgs.size()) {
            // An argument is never searched again, so a "%s" inside it stays.
            result += astrArgs[next++];
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace modFStr

} // namespace newmailpane
