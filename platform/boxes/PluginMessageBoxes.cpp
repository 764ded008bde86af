/*
 * Shows boxes through a plugin that is loaded when the first box needs it. The installed presenter
 * checks the display and the stop request for each box, loads the plugin and makes the Qt
 * application if there is none; when a check or the load fails, the box goes to the headless
 * presenter instead. At the end, endProgramWithBoxes finds the plugin again and leaves through its
 * exit function.
 */
#include "platform/boxes/PluginMessageBoxes.h"

#include "platform/boxes/MessageBox.h"
#include "platform/core/Display.h"
#include "platform/core/Ending.h"

#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace pw {

namespace {

using MakeApplication = QCoreApplication *(*)(int *, char **);
using ShowMessageBox = int (*)(const QString *, int, const QString *, QObject *);

class PluginMessageBoxPresenter : public MessageBoxPresenter {
public:
    // argc and application are kept as references, so the program's own variables must stay valid
    // for as long as a box can be shown.
    PluginMessageBoxPresenter(int &argc, char **argv, std::unique_ptr<QCoreApplication> &application)
        : m_argc(argc), m_argv(argv), m_application(application)
    {
    }

    int show(const QString &prompt, int style, const QString &title) override
    {
        const DisplayChoice display = chooseDisplay();
        // A program that is ending opens no new box: nobody would answer it.
        if (stopRequested() || !display.visible || !load())
            return m_headless.show(prompt, style, title);
        // An application that exists already is used as it is, and the display choice then no
        // longer affects its platform.
        if (!QCoreApplication::instance()) {
            m_qtArguments = std::make_unique<PlatformArguments>(m_argc, m_argv, display);
            m_application.reset(m_make(&m_qtArguments->argc(), m_qtArguments->argv()));
        }
        // The receiver is asked for only now because instance() gives null without an application.
        return m_show(&prompt, style, &title, EndSignals::instance());
    }

private:
    bool load()
    {
        // m_show doubles as the loaded mark. m_failed makes a failed search final, so the message
        // is printed once and later boxes skip the search.
        if (m_show)
            return true;
        if (m_failed)
            return false;
        for (const QString &candidate : boxPluginCandidates()) {
            if (!QFileInfo::exists(candidate))
                continue;
            m_library.setFileName(candidate);
            // Never unloaded: the application it makes lives until the program ends.
            m_library.setLoadHints(QLibrary::PreventUnloadHint);
            if (!m_library.load())
                continue;
            m_make = reinterpret_cast<MakeApplication>(m_library.resolve("pwMakeApplication"));
            m_show = reinterpret_cast<ShowMessageBox>(m_library.resolve("pwShowMessageBox"));
            if (m_make && m_show)
                return true;
            // A library with only one of the two functions is passed over; left set, m_show would
            // make the next call believe the plugin is ready.
            m_show = nullptr;
        }
        m_failed = true;
        std::fprintf(stderr, "message boxes: the box plugin (libpwboxes.so) was not found; boxes go here\n");
        return false;
    }

    int &m_argc;
    char **m_argv;
    std::unique_ptr<QCoreApplication> &m_application;
    std::unique_ptr<PlatformArguments> m_qtArguments; // kept by the application it makes
    QLibrary m_library;
    MakeApplication m_make = nullptr;
    ShowMessageBox m_show = nullptr;
    bool m_failed = false;
    HeadlessMessageBoxPresenter m_headless;
};

QString programFolder()
{
    // The link leads to the running binary, so neither the working directory nor argv[0] matters.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

QStringList boxPluginCandidates()
{
    const QString folder = programFolder();
    return {folder + QStringLiteral("/libpwboxes.so"),
        folder + QStringLiteral("/../" PW_INSTALL_LIBDIR "/postwarden/libpwboxes.so")};
}

void installPluginMessageBoxes(int &argc, char **argv, std::unique_ptr<QCoreApplication> &application)
{
    setMessageBoxPresenter(std::make_unique<PluginMessageBoxPresenter>(argc, argv, application));
}

int endProgramWithBoxes(const std::unique_ptr<QCoreApplication> &application, int exitCode)
{
    if (!application)
        return exitCode;
    // The plugin that made it is loaded already, from the first candidate that loads.
    using EndWindowProgram = int (*)(int);
    for (const QString &candidate : boxPluginCandidates()) {
        QLibrary library(candidate);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!QFileInfo::exists(candidate) || !library.load())
            continue;
        if (const auto end = reinterpret_cast<EndWindowProgram>(library.resolve("pwEndWindowProgram")))
            return end(exitCode);
        // The first candidate that loads decides: if it lacks the function, the next is not tried.
        break;
    }
    return exitCode;
}

} // namespace pw
