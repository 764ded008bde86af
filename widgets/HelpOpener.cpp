#include "widgets/HelpOpener.h"

#include "platform/boxes/MessageBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pw {

namespace {

void desktopHelp(const QString &strHelpFile, int iHelpId)
{
    const QUrl url(helpUrl(strHelpFile, iHelpId));
    const QString page = url.toLocalFile();
    // Otherwise a help key that opens nothing would say nothing either.
    if (!QFileInfo(page).isFile())
        MsgBox(QStringLiteral("The help page %1 does not exist.").arg(page), vbExclamation | vbOKOnly);
    else if (!QDesktopServices::openUrl(url))
        MsgBox(QStringLiteral("The help page %1 could not be opened: no program to show it was found "
                              "(xdg-open, of xdg-utils).")
                   .arg(page),
            vbExclamation | vbOKOnly);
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
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    if (iHelpId > 0)
        url.setFragment(QString::number(iHelpId));
    return url.toString();
}

} // namespace pw
