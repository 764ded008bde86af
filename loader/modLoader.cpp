#include "loader/modLoader.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "loader/frmFirstRun.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/Ending.h"
#include "platform/core/RuntimeError.h"
#include "platform/process/Process.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace modRegistryAccess;

namespace startgate {

namespace modLoader {

bool bCheckAgain = false;

namespace {

// Values changed by hand into text that is no number or flag count as missing.
bool readFlag(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name).toFlagOr(false);
}

} // namespace

Messages vLoadDefaultMessages()
{
    return {
        QStringLiteral("Postwarden. First launch!"),
        QStringLiteral("WARNING! This is the first launch of Postwarden in your configuration. You will have to make "
                       "some configuration settings first to run this program in your personal environment."),
        QStringLiteral("Run configuration sub-program now?"),
        QStringLiteral("Do not show this warning window again."),
        QStringLiteral("No"),
        QStringLiteral("Make Postwarden configuration settings later"),
        QStringLiteral("Yes"),
        QStringLiteral("Make Postwarden configuration settings now"),
    };
}

bool bIsManual(const QString &strCommandLine)
{
    return strCommandLine.toUpper() == QLatin1String("MANUAL");
}

bool bProfilesExist()
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toLongOr(0) > 0;
}

bool bIsProgramFile(const QString &strFile)
{
    if (strFile.isEmpty())
        return false;
    const QFileInfo info(strFile);
    return info.exists() && info.isFile();
}

int Main(const QString &strCommandLine, bool bCanShowWindows)
{
    const bool bManual = bIsManual(strCommandLine);
    for (;;) {
        if (bProfilesExist()) {
            if (!bManual && !readFlag(Settings::RunAtStartup))
                return 0;
            const QString notifier
                = vntRegQueryValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::NotifyPrg).toText();
            if (!bIsProgramFile(notifier))
                return 0;
            int error = 0;
            if (pw::process::startDetached(notifier, {}, &error))
                return 0;
            // A start that fails is said where the user who ran it looks: the loader has
            // no box of its own.
            std::fprintf(stderr, "startgate: the notifier %s could not be started: %s\n",
                QFile::encodeName(notifier).constData(), pw::process::errorText(error).toLocal8Bit().constData());
            return 1;
        }
        // No count because the settings cannot be read is no first launch: that was
        // said, and nothing is offered or written.
        if (lHiveFault(HKEY_CURRENT_USER) != 0)
            return 1;
        if (!bManual && readFlag(Settings::Disable))
            return 0;
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::RunAtStartup, "1", REG_SZ);
        bCheckAgain = false;
        if (!bCanShowWindows) {
            // Nobody could answer the window: say what it would ask, and take "No".
            std::fprintf(
                stderr, "startgate: the first-launch window needs a display; its question is answered \"No\"\n");
            const Messages texts = vLoadDefaultMessages();
            pw::MsgBox(texts.strAttention + QLatin1Char('\n') + texts.strMessage, pw::vbOKOnly, texts.strCaption);
            return 0;
        }
        {
            // Not exec(): the window hides itself while the configuration program runs.
            frmFirstRun window;
            // An end signal answers "No" at any time: before the first box, during one
            // (which closes first) and while the configuration program runs.
            // An open box answers the signal itself.
            QObject::connect(pw::EndSignals::instance(), &pw::EndSignals::endRequested, &window, &frmFirstRun::vEnd);
            QEventLoop loop;
            QObject::connect(&window, &QDialog::finished, &loop, &QEventLoop::quit);
            window.show();
            loop.exec();
        }
        if (!bCheckAgain)
            return 0;
    }
}

} // namespace modLoader

} // namespace startgate
