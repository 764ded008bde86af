/*
 * Requests mail checks on a schedule and acts on their results, exchanging both with the checkers
 * through values under the flash key. request() sets a profile's DoIt flag, startChecker() runs
 * the program for its server type, and once that ends reportResults() takes a cleared flag as an
 * answer and reads MailBox. A result above 0 can start a pop-up or the client, and the end of a
 * pop-up can start the client too. The work is driven by the timer and the starter's callbacks,
 * while sets record what is still outstanding. In once mode maybeFinish() ends the run when no
 * checker or pop-up is left.
 */
#include "notifier/Notifier.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/Display.h"
#include "platform/core/RuntimeError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

using namespace modRegistryAccess;

namespace pwnotify {

namespace {

// Types 1 and 2 share one checker, so a set of these names starts it once for both. An empty name
// marks an unknown type, and readProfiles() drops such a profile.
QString checkerFor(int serverType)
{
    switch (serverType) {
    case 0:
        return QStringLiteral("cdosentry");
    case 1:
    case 2:
        return QStringLiteral("xchgsentry");
    case 3:
        return QStringLiteral("popsentry");
    default:
        return {};
    }
}

} // namespace

// m_starter refers to the object m_ownStarter holds, so m_ownStarter has to stay declared before
// it in the class.
Notifier::Notifier(bool once, QObject *parent)
    : QObject(parent),
      m_once(once),
      m_ownStarter(std::make_unique<ProcessStarter>()),
      m_starter(*m_ownStarter),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Notifier::tick);
}

// The starter is only referred to, not owned: it must outlive the notifier.
Notifier::Notifier(bool once, ProgramStarter &starter, Clock clock, QObject *parent)
    : QObject(parent), m_once(once), m_starter(starter), m_clock(std::move(clock))
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Notifier::tick);
}

Notifier::~Notifier() = default;

// The suite's own programs are expected beside this executable; PATH is not searched for them.
QString Notifier::programPath(const QString &name) const
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

void Notifier::log(const QString &line) const
{
    const QByteArray text
        = (m_clock().toLocalTime().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    // Output to a file or pipe is held in a buffer, so without the flush a line could appear long
    // after its event.
    std::fflush(stdout);
}

// Keeps the stored numbers as keys: with a count of 3 and profile 1 disabled, the map holds 0 and
// 2. Only start() calls this, so settings changed later are not seen by a running notifier.
void Notifier::readProfiles()
{
    m_profiles.clear();
    const int count = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber).toNumberOr(0);
    const QString defaultClient
        = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::DefaultExClient).toText();
    for (int n = 0; n < count; ++n) {
        if (!vntProfileValue(Settings::ProfileEnabled, n).toFlagOr(false))
            continue;
        Profile p;
        p.number = n;
        p.name = vntProfileValue(Settings::ConfName, n).toText();
        p.serverType = vntProfileValue(Settings::EServType, n).toNumberOr(-1);
        // Seconds, raised to the minimum: 10 becomes 30, 300 stays, and a missing value counts as
        // 0 and also becomes 30.
        p.interval = std::max(kMinimumInterval, vntProfileValue(Settings::WhTime, n).toLongOr(0));
        p.popup = vntProfileValue(Settings::PopupWin, n).toFlagOr(false);
        p.runClientOnMail = vntProfileValue(Settings::RunEClient, n).toFlagOr(false);
        p.client = vntProfileValue(Settings::EClient, n).toText();
        if (p.client.isEmpty())
            p.client = defaultClient;
        if (checkerFor(p.serverType).isEmpty())
            continue;
        m_profiles.insert(n, p);
    }
}

bool Notifier::start()
{
    readProfiles();
    // Unreadable settings must not pass for a user without profiles, so the fault is asked for
    // before anything is written or started.
    if (const long fault = lHiveFault(HKEY_CURRENT_USER); fault != 0) {
        log(QStringLiteral("end: the settings cannot be read (%1)").arg(Misc::strRegErrorText(fault)));
        return false;
    }
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    log(QStringLiteral("start: %1 enabled profile(s)%2")
            .arg(m_profiles.size())
            .arg(m_once ? QStringLiteral(", once") : QString()));
    const bool checkAtStart = m_once
        || vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::CheckAtStartup).toFlagOr(false);
    const QDateTime now = m_clock();
    // Without a check at the start, a profile with interval 300 is first due 300 seconds from now.
    for (Profile &p : m_profiles)
        p.due = checkAtStart ? now : now.addSecs(p.interval);
    // Once mode never starts the timer. All flags are written before the first checker starts, so
    // that one run can find them all.
    if (m_once) {
        QSet<QString> checkers;
        for (const Profile &p : std::as_const(m_profiles))
            if (const QString checker = request(p); !checker.isEmpty())
                checkers.insert(checker);
        for (const QString &checker : std::as_const(checkers))
            startChecker(checker);
        // With nothing to check no callback will ever come, so the end has to be noticed here.
        // finished can therefore be emitted before start() returns; connect to it first.
        maybeFinish();
        return true;
    }
    m_timer.start();
    // The timer first fires after a second; this call serves profiles that are due already.
    tick();
    return true;
}

void Notifier::tick()
{
    const QDateTime now = m_clock();
    QSet<QString> checkers;
    for (Profile &p : m_profiles) {
        if (p.due > now)
            continue;
        // Counted from now, not from the missed time, so a late tick makes one request and no
        // backlog: due at 100 with interval 30, seen at 250, gives 280.
        p.due = now.addSecs(p.interval);
        // A request that stayed set (a closed dial-up gate, a checker that ended without
        // a result) is made again: the next start of its checker tries again.
        if (m_waitingForResult.contains(p.number))
            log(QStringLiteral("request: profile %1 still waiting: asked again").arg(p.number));
        if (const QString checker = request(p); !checker.isEmpty())
            checkers.insert(checker);
    }
    // All requests first: one start of a checker handles every one of them.
    for (const QString &checker : std::as_const(checkers))
        startChecker(checker);
}

QString Notifier::request(const Profile &profile)
{
    const long status = lRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::DoIt, profile.number), "1", REG_SZ);
    // A request that was never written is no check: no result is waited for, and no
    // checker is started for it.
    if (status != pw::reg::ERROR_SUCCESS) {
        log(QStringLiteral("request: profile %1 (%2) could not be written: %3")
                .arg(profile.number)
                .arg(profile.name, Misc::strRegErrorText(status)));
        return {};
    }
    m_waitingForResult.insert(profile.number);
    const QString checker = checkerFor(profile.serverType);
    log(QStringLiteral("request: profile %1 (%2) -> %3").arg(profile.number).arg(profile.name, checker));
    return checker;
}

// Keeps one instance of each checker at a time. The name is noted before the start, so that the
// callback finds it to remove.
void Notifier::startChecker(const QString &program)
{
    if (m_checkers.contains(program)) {
        m_checkerAgain.insert(program); // one start handles every request made before it
        return;
    }
    m_checkers.insert(program);
    const qint64 pid = m_starter.start(programPath(program), {}, [this, program](const ProgramEnd &end) {
        if (!end.started)
            log(QStringLiteral("checker: %1 could not be started").arg(program));
        // Must come before checkerEnded(), which may start the same program again and would
        // otherwise take it for still running.
        m_checkers.remove(program);
        checkerEnded(program, end.how);
    });
    if (pid > 0)
        log(QStringLiteral("checker: start %1").arg(program));
}

void Notifier::checkerEnded(const QString &program, const QString &how)
{
    if (how.isEmpty())
        log(QStringLiteral("checker: %1 ended").arg(program));
    else
        log(QStringLiteral("checker: %1 ended: %2").arg(program, how));
    // Results are read while a wanted repeat is still noted, so once mode does not give up its
    // requests too early. A repeat puts the program back among the running ones before
    // maybeFinish() looks.
    reportResults();
    if (m_checkerAgain.remove(program))
        startChecker(program);
    maybeFinish();
}

// Goes through every waiting profile, not just those of the checker that ended. The loop runs over
// a copy because answered profiles are removed from the set on the way.
void Notifier::reportResults()
{
    const QList<int> waiting = m_waitingForResult.values();
    for (int n : waiting) {
        const RegValue doIt = vntFlashValue(Settings::DoIt, n);
        if (doIt.toFlagOr(false))
            continue; // not checked (yet): gated, or its checker has still to run
        m_waitingForResult.remove(n);
        // A missing result reads as -1 and, like 0, starts nothing.
        const int result
            = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::MailBox, n))
                  .toLongOr(-1);
        log(QStringLiteral("result: profile %1: %2").arg(n).arg(result));
        const auto it = m_profiles.constFind(n);
        if (result > 0 && it != m_profiles.cend()) {
            if (it->popup)
                startPopup(n);
            if (it->runClientOnMail)
                startClient(n);
        }
    }
    // Only once mode gives up here, when no checker runs or is to run again. Otherwise the profile
    // stays waiting and tick() asks again.
    if (m_once && m_checkers.isEmpty() && m_checkerAgain.isEmpty() && !m_waitingForResult.isEmpty()) {
        for (int n : m_waitingForResult)
            log(QStringLiteral("result: profile %1 not checked (request kept)").arg(n));
        m_waitingForResult.clear();
    }
}

void Notifier::startPopup(int number)
{
    // One pop-up per profile: a further result while it is open starts no second one.
    if (m_popups.contains(number))
        return;
    // The pop-up would end at once: said here, and the round goes on.
    if (const pw::DisplayChoice display = pw::chooseDisplay(); !display.windows) {
        log(QStringLiteral("popup: profile %1: cannot show the pop-up: %2").arg(number).arg(display.reason));
        return;
    }
    m_popups.insert(number);
    const qint64 pid = m_starter.start(
        programPath(QStringLiteral("newmailpane")), {QString::number(number)}, [this, number](const ProgramEnd &end) {
            m_popups.remove(number);
            if (!end.started) {
                log(QStringLiteral("popup: newmailpane %1 could not be started").arg(number));
                maybeFinish();
                return;
            }
            popupEnded(number, end);
        });
    // The pid lets a script or a test end the pop-up as its close box does (SIGTERM).
    if (pid > 0)
        log(QStringLiteral("popup: start newmailpane %1, pid %2").arg(number).arg(pid));
}

void Notifier::popupEnded(int number, const ProgramEnd &end)
{
    const QString runClient = vntFlashValue(Settings::RunClnt, number).toText();
    // Closed by its user, or ended some other way (a crash, no display): said as it was.
    if (end.clean())
        log(QStringLiteral("popup: profile %1 closed (%2)").arg(number).arg(end.how));
    else
        log(QStringLiteral("popup: profile %1 ended: %2").arg(number).arg(end.how));
    // Looked at however the pop-up ended. The flag is reset before the client starts, so one
    // request is not carried out again after the next pop-up.
    if (runClient == QLatin1String("1")) {
        vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, number), "0", REG_SZ);
        startClient(number);
    }
    maybeFinish();
}

void Notifier::startClient(int number)
{
    const auto it = m_profiles.constFind(number);
    // A profile number that is not in the map gives an empty name and ends in the log line below,
    // like a profile without a client.
    const QString client = it == m_profiles.cend() ? QString() : it->client;
    // A bare name is a program on PATH; a name with a folder is that file.
    const QString program = client.contains(QLatin1Char('/')) ? client : QStandardPaths::findExecutable(client);
    if (client.isEmpty() || !QFileInfo(program).isFile()) {
        log(QStringLiteral("client: profile %1: no e-mail client program%2")
                .arg(number)
                .arg(client.isEmpty() ? QString() : QStringLiteral(" ") + client));
        return;
    }
    QString error;
    if (!m_starter.startDetached(program, &error)) {
        log(QStringLiteral("client: %1 could not be started: %2").arg(program, error));
        return;
    }
    log(QStringLiteral("client: start %1").arg(program));
}

void Notifier::vEnd()
{
    // Reached from outside and from maybeFinish(); the flag lets finished go out just once.
    if (m_bEnded)
        return;
    m_bEnded = true;
    log(QStringLiteral("end"));
    Q_EMIT finished();
}

// The client does not count, since it is started detached. In daemon mode this does nothing, and
// only a call of vEnd() from outside ends the notifier.
void Notifier::maybeFinish()
{
    if (m_once && m_checkers.isEmpty() && m_checkerAgain.isEmpty() && m_popups.isEmpty()) {
        vEnd();
    }
}

} // namespace pwnotify
