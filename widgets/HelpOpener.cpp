#include "widgets/HelpOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pw {

namespace {

void desktopHelp(const QString &strHelpFile, int iHelpId)
{
    QDesktopServices::openUrl(QUrl(helpUrl(strHelpFile, iHelpId)));
}

HelpOpener &helpSlot()
{
    static HelpOpener opener = desktopHelp;
    return opener;
}

} // namespace

HelpOpener setHelpOpener(HelpOpener opener)
{
    if (!opener)
        opener = desktopHelp;
    std::swap(opener, helpSlot());
    return opener;
}

void openHelp(const QString &strHelpFile, int iHelpId)
{
    helpSlot()(strHelpFile, iHelpId);
}

QString helpUrl(const QString &strHelpFile, int iHelpId)
{
    QString file = strHelpFile;
    if (!QFileInfo::exists(file)) {
        const QFileInfo info(file);
        const QString page = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".html");
        if (QFileInfo::exists(page))
            file = page;
    }
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(QString::number(iHelpId));
    return url.toString();
}

} // namespace pw
