#include "widgets/HelpOpener.h"

#include "platform/boxes/MessageBox.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

namespace pw {

namespace {

void cannotOpen(const QString &page, const QString &why)
{
    MsgBox(QStringLiteral("The help page %1 could not be opened: %2").arg(page, why), vbExclamation | vbOKOnly);
}

void desktopHelp(const QString &strHelpFile, int iHelpId)
{
    const QUrl url(helpUrl(strHelpFile, iHelpId));
    const QString page = url.toLocalFile();
    static const QString noProgram = QStringLiteral("no program to show it was found (xdg-open, of xdg-utils).");
    // Otherwise a help key that opens nothing would say nothing either.
    if (!QFileInfo(page).isFile()) {
        MsgBox(QStringLiteral("The help page %1 does not exist.").arg(page), vbExclamation | vbOKOnly);
        return;
    }
    // On a desktop Qt's services hand the page to xdg-open and forget it, so a desktop
    // without a handler showed nothing. Started here, its end is heard: xdg-open waits
    // for the viewer it starts where the desktop has no opener of its own, so the end
    // comes through the event loop and the window goes on meanwhile.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) {
        if (!QDesktopServices::openUrl(url))
            cannotOpen(page, noProgram);
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    process::Child *child = opener.isEmpty()
        ? nullptr
        : process::Child::start(opener, {url.toString(QUrl::FullyEncoded)}, QCoreApplication::instance());
    if (!child) {
        cannotOpen(page, noProgram);
        return;
    }
    QObject::connect(child, &process::Child::ended, child, [child, page](int exitCode) {
        child->deleteLater();
        // xdg-open's 3: it found no program for the page.
        if (exitCode == 3)
            cannotOpen(page, QStringLiteral("xdg-open found no program to show it."));
        else if (exitCode != 0)
            cannotOpen(page, QStringLiteral("xdg-open ended with %1.").arg(child->endText()));
    });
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
