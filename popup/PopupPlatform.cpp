/*
 * Gives the pop-up its system services: reading language files, turning dates into text and back
 * in the system's format, sound, and closing a window on an end signal. The date functions share
 * the same two format strings, so text written by one can be read by the other. Sound goes through
 * one replaceable output object. Signals travel from the handler over a socket pair to the event
 * loop.
 */
#include "PopupPlatform.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PopupPlatform {

// Reads lines such as Key Close = "Bye", stored as KEYCLOSE with the value Bye. A file that cannot
// be opened gives an empty table, and a repeated key keeps its last value.
QHash<QString, QString> readLanguageFile(const QString &strFile)
{
    QHash<QString, QString> table;
    QFile f(strFile);
    if (!f.open(QIODevice::ReadOnly))
        return table;
    const QString content = QString::fromUtf8(f.readAll());
    for (QString line : content.split(QLatin1Char('\r'))) {
        // Splitting at CR leaves the LF of a CRLF pair at the front of the next line.
        if (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString name = line.left(eq);
        // Only an apostrophe before the = skips the line; one inside the value does no harm.
        if (name.contains(QLatin1Char('\'')))
            continue;
        name.remove(QLatin1Char(' '));
        const QString valuePart = line.mid(eq + 1);
        const qsizetype q1 = valuePart.indexOf(QLatin1Char('"'));
        const qsizetype q2 = q1 < 0 ? -1 : valuePart.indexOf(QLatin1Char('"'), q1 + 1);
        // Without two quotes the key is stored with an empty value, which strLanguageValue returns
        // just as it does for an absent key.
        table.insert(name.toUpper(), q2 < 0 ? QString() : valuePart.mid(q1 + 1, q2 - q1 - 1));
    }
    return table;
}

QString strLanguageValue(const QHash<QString, QString> &table, const QString &strKey)
{
    return table.value(strKey.toUpper());
}

namespace {

QString strDateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

QString strTimeFormat()
{
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    // Qt's long time format may end in t, the time zone; trimming removes the blank left behind.
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

// Two-digit years are read into this century's window.
QDate dFixCentury(QDate d)
{
    // Qt reads a two-digit year as 19xx: 24 comes in as 1924 and becomes 2024, while 75 stays
    // 1975.
    if (d.isValid() && !strDateFormat().contains(QLatin1String("yyyy")) && d.year() < 1950)
        d = d.addYears(100);
    return d;
}

} // namespace

// Midnight is written as the date alone, and dtParseDateTime reads a date alone as midnight.
QString strFormatDateTime(const QDateTime &dt)
{
    const QLocale l = QLocale::system();
    if (dt.time() == QTime(0, 0))
        return l.toString(dt.date(), strDateFormat());
    return l.toString(dt.date(), strDateFormat()) + QLatin1Char(' ') + l.toString(dt.time(), strTimeFormat());
}

QDateTime dtParseDateTime(const QString &strText)
{
    const QLocale l = QLocale::system();
    const QString text = strText.trimmed();
    QDateTime dt = l.toDateTime(text, strDateFormat() + QLatin1Char(' ') + strTimeFormat());
    if (dt.isValid())
        return QDateTime(dFixCentury(dt.date()), dt.time());
    const QDate d = l.toDate(text, strDateFormat());
    if (d.isValid())
        return QDateTime(dFixCentury(d), QTime(0, 0));
    const QTime t = l.toTime(text, strTimeFormat());
    // A time alone gets day zero of OLE Automation dates. It must not pass through dFixCentury,
    // which could move 1899 to 1999.
    if (t.isValid())
        return QDateTime(QDate(1899, 12, 30), t);
    return {};
}

namespace {

class QtSound : public SoundOutput {
public:
    bool playWaveFile(const QString &) override { return false; }
    void beep() override { QApplication::beep(); }
};

// Created at first use and returned by reference so that setSoundOutput can replace it.
std::unique_ptr<SoundOutput> &soundOutput()
{
    static std::unique_ptr<SoundOutput> output = std::make_unique<QtSound>();
    return output;
}

int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write is one, Qt's are not, so the
// window is closed later from the event loop.
void onEndSignal(int signalNumber)
{
    const char c = static_cast<char>(signalNumber);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

} // namespace

bool playWaveFile(const QString &path)
{
    return soundOutput()->playWaveFile(path);
}

void beep()
{
    soundOutput()->beep();
}

// Hands the former output back to the caller, who then owns it. A null argument restores QtSound,
// so playWaveFile and beep have an object to call.
std::unique_ptr<SoundOutput> setSoundOutput(std::unique_ptr<SoundOutput> output)
{
    auto previous = std::move(soundOutput());
    soundOutput() = output ? std::move(output) : std::make_unique<QtSound>();
    return previous;
}

void vCloseOnEndSignals(QWidget *window)
{
    // The pair and the handlers are set up once per process. If socketpair fails, the signals keep
    // their former handling. The writing end does not block, so the handler cannot hang on a full
    // buffer.
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
            return;
        ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction sa = {};
        sa.sa_handler = onEndSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(s, &sa, nullptr);
    }
    // The window owns the notifier and is the connection's context, so the lambda does not run
    // after the window is gone.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char c;
        // The byte must be taken out, or the notifier would fire again at once.
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        window->close();
    });
}

} // namespace PopupPlatform
