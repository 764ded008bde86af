// Runs cdosentry (and, for comparison, xchgsentry) as programs over an Inbox of 5,000
// messages (half unread, every tenth with attachments, a few black-listed) with the
// black list and ExtList in use, and prints each run's wall time, CPU time and the
// child's peak memory. Then the peak memory of the two checkers (run under a 700 MB
// address-space limit) and of the browser's window (in a child process of this program)
// over an Inbox of one 100 MB message: a text body, a text of one single line, and one
// whose bulk is in attachments. Peak memory is the child's maximum resident set size, as
// /usr/bin/time -v reports it (mapped file pages included).
//
// bench_cdosentry [messages]
#include "bench/BenchMaildir.h"
#include "browser/frmMailBoxView.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utime.h>

using namespace boxglance;

// POSIX leaves this declaration to the program. posix_spawn() gets it below, so variables set with
// qputenv() reach the children.
extern char **environ;

using namespace modRegistryAccess;

namespace {

// Builds message i from its number alone, so every run gets the same Inbox. The remainders overlap
// with those in buildMaildir(): every message with attachments (i % 10 == 0) is even and so
// unread, and no black-listed one (i % 25 == 7) has attachments.
QByteArray message(int i)
{
    QByteArray m;
    for (int hop = 0; hop < 3; ++hop)
        m += "Received: from relay" + QByteArray::number(hop) + ".example.net by mx.example.org with ESMTPS id 4Xy"
            + QByteArray::number(i) + "\n\tfor <me@example.org>; Sat, 14 Mar 2026 09:00:00 +0100\n";
    // Picks messages 7, 32, 57 and so on, 200 of 5,000, half of them unread. Their sender and
    // subject match black-list record 1 in writeSettings().
    const bool spam = i % 25 == 7;
    m += spam ? QByteArray("From: Prize Desk <win@spam.example>\n")
              : "From: =?UTF-8?Q?J=C3=B6rg_Sender_" + QByteArray::number(i % 97) + "?= <sender"
            + QByteArray::number(i % 97) + "@example.com>\n";
    m += "To: Me <me@example.org>\n";
    // The other subjects and sender names are RFC 2047 encoded words, the subject in Base64 and
    // the name in Q form, so a reader has to decode both.
    m += spam
        ? QByteArray("Subject: You win a prize\n")
        : "Subject: =?UTF-8?B?" + QByteArray("Über den Bericht Nummer " + QByteArray::number(i)).toBase64() + "?=\n";
    m += "Date: Sat, 14 Mar 2026 09:00:00 +0100\nMessage-ID: <" + QByteArray::number(i) + "@example.com>\n";
    if (i % 7 == 0)
        m += "X-Priority: 1 (Highest)\n";
    m += "MIME-Version: 1.0\n";
    QByteArray text;
    for (int line = 0; line < 30; ++line)
        text += "Zeile " + QByteArray::number(line)
            + " des Textes mit etwas Inhalt, damit er nach echter Post aussieht.\n";
    if (i % 10 != 0)
        return m + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + text;
    // withAttachments() begins with its own Content-Type line and the blank line after it, so `m`
    // must still be an open header here.
    return m + bench::withAttachments(text);
}

void setValue(const QString &key, const QString &name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
}

// Fills the registry for one run: the black list, the extension list and profile 0. The caller
// must have set POSTWARDEN_REGISTRY first and must create the "Bench" mail profile that UserName
// refers to.
void writeSettings(const QString &storeDir, int serverType)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    // ExtList goes under HKEY_LOCAL_MACHINE, while the other settings here are per user. The "exe"
    // entry matches the setup attachment that withAttachments() writes.
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::ExtList, "exe;com;bat", REG_SZ);
    setValue(Settings::strProductKey, Settings::ConfNumber, "1");
    setValue(Settings::strProductKey, Settings::UseBlackList, "1");
    // The count must agree with the records that follow, which are numbered from 1, unlike
    // profiles, which start at 0. Record 2 names a sender that message() never produces.
    setValue(Settings::strBlackListKey, Settings::RecordsCount, "2");
    setValue(Settings::strBlackListKey, Settings::numbered(Settings::EMail, 1), "spam.example");
    setValue(Settings::strBlackListKey, Settings::numbered(Settings::Subject, 1), "prize");
    setValue(Settings::strBlackListKey, Settings::numbered(Settings::EMail, 2), "nobody@example.net");
    setValue(Settings::strBlackListKey, Settings::numbered(Settings::Subject, 2), "");
    const auto profile = [](const char *name, const QString &value) {
        setValue(Settings::strProfilesKey, Settings::numbered(name, 0), value);
    };
    profile(Settings::ConfName, "Bench");
    profile(Settings::EServType, QString::number(serverType));
    profile(Settings::ProfileEnabled, "-1");
    profile(Settings::UserName, "Bench");
    profile(Settings::Password, Misc::strEncryptPassword("bench"));
    profile(Settings::CheckMode, "0");
    // Both files lie in the run's temporary folder and vanish with it.
    profile(Settings::TMPStorage, storeDir + "/store.tmp");
    profile(Settings::TMPStorageBis, storeDir + "/known.tmp");
    setValue(Settings::strFlashKey, Settings::numbered(Settings::DoIt, 0), "1");
}

// A status of -1 stands for a child that couldn't be started or waited for, or that was ended by a
// signal.
struct Figures {
    int status = -1;
    double wallMs = 0;
    double cpuMs = 0;
    long peakKiB = 0;
};

// Starts one program with at most one argument, waits for it and returns its figures. A null
// argument simply ends the argument list early. With the default limit, the soft limit is raised
// to the hard one.
Figures runChild(const QString &program, const char *argument = nullptr, rlim_t addressSpace = RLIM_INFINITY)
{
    Figures f;
    // The child inherits the limit; this program's own is set back at once.
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit limited = old;
    // Only the soft limit changes, and it may not exceed the hard one. Lowering the hard limit
    // would be permanent for an unprivileged process, and the old value couldn't be restored.
    limited.rlim_cur = std::min(addressSpace, old.rlim_max);
    setrlimit(RLIMIT_AS, &limited);
    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>(argument), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ);
    // Restored before the result is looked at, so a failed start doesn't leave this program
    // limited. Until this call the limit holds here too, so keep the code between the two calls
    // small.
    setrlimit(RLIMIT_AS, &old);
    if (spawned != 0)
        return f;
    int status = 0;
    rusage usage{};
    // wait4() reports the usage of this child alone. getrusage(RUSAGE_CHILDREN) would give the
    // largest peak of all children so far, and a small run after a big one would show the wrong
    // figure.
    if (wait4(pid, &status, 0, &usage) != pid)
        return f;
    f.wallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // User and system time together, in milliseconds: sums of 2 s and 300,000 µs give 2,300 ms.
    f.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.peakKiB = usage.ru_maxrss;
    return f;
}

// Reads a value of profile 0 from the flash key after a run. writeSettings() puts only DoIt there,
// so a MailBox value comes from the program that ran.
QString flash(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(name, 0)).toText();
}

// TextBody and OneLine differ only in the unit that is repeated: the second has no line break
// until the very end. Attachments keeps the text short and puts the bulk into two Base64 parts.
enum class Shape { TextBody, OneLine, Attachments };

const char *shapeName(Shape shape)
{
    switch (shape) {
    case Shape::TextBody:
        return "a 100 MiB text/plain body";
    case Shape::OneLine:
        return "a 100 MiB text of one single line";
    case Shape::Attachments:
        return "100 MiB of attachments";
    }
    // Reached only by a value outside the enumerators. Without a default case the compiler can
    // warn when a new shape isn't handled.
    return "";
}

// Writes a message of about 100 MB in blocks.
bool writeLargeMessage(const QString &path, Shape shape)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 hundredMiB = 100 * 1024 * 1024;
    // Collects whole units into a block of at least 512 KiB and writes whole blocks until `bytes`
    // is reached, so no unit is cut and the result may run over by less than a block. The 77-byte
    // Base64 line gives blocks of 524,293 bytes; 150 of them cover the 75 MiB of the first
    // attachment with 750 bytes to spare.
    const auto repeat = [&](const QByteArray &unit, qint64 bytes) {
        QByteArray block;
        while (block.size() < 512 * 1024)
            block += unit;
        for (qint64 written = 0; written < bytes; written += block.size())
            if (f.write(block) != block.size())
                return false;
        return true;
    };
    const QByteArray head = "From: Big Sender <big@example.com>\nSubject: Holiday video\n"
                            "Date: Sat, 14 Mar 2026 09:00:00 +0100\nMIME-Version: 1.0\n";
    // The conditions are joined with &&, so the first failed write ends the work and the function
    // returns false.
    if (shape != Shape::Attachments) {
        return f.write(head + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n") > 0
            && repeat(shape == Shape::OneLine ? QByteArray("Eine Zeile ohne Ende ")
                                              : QByteArray("Eine Zeile des langen Textes, wie echte Post.\n"),
                hundredMiB)
            && f.write("\n") > 0;
    }
    // 76 characters are a multiple of four, so each line is complete Base64 by itself and decodes
    // to 57 bytes.
    const QByteArray line = QByteArray(76, 'Q') + "\n";
    return f.write(head
               + "Content-Type: multipart/mixed; boundary=\"big-boundary\"\n\n"
                 "--big-boundary\nContent-Type: text/plain; charset=utf-8\n\n"
                 "Here is the video of the holiday.\nAnd the photos.\n"
                 "--big-boundary\nContent-Type: video/mp4\n"
                 "Content-Disposition: attachment; filename=\"holiday.mp4\"\n"
                 "Content-Transfer-Encoding: base64\n\n")
        > 0
        && repeat(line, hundredMiB * 3 / 4)
        && f.write("--big-boundary\nContent-Type: application/zip; name=\"photos.zip\"\n"
                   "Content-Transfer-Encoding: base64\n\n")
        > 0
        && repeat(line, hundredMiB / 4) && f.write("--big-boundary--\n") > 0;
}

// The browser's window on profile 0, as boxglance shows it; exits 0 when it listed one row.
int browseOnce(int argc, char **argv)
{
    // This runs in a child because the parent has only a QCoreApplication, which can't carry
    // widgets, and because the peak should be that of the browser alone. The exit status is how
    // the row count gets back to runChild().
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    frmMailBoxView window(QStringLiteral("/PROFILE:0"));
    window.Form_Load();
    return window.lvwDB->topLevelItemCount() == 1 ? 0 : 1;
}

// Peak memory of the checkers and the browser over an Inbox of one large message.
int largeMessageRuns(const QString &bin)
{
    int failures = 0;
    constexpr double goalMiB = 64;
    // Applied to the two checkers only; the browser runs without it.
    constexpr rlim_t addressSpace = 700ull * 1024 * 1024;
    for (const Shape shape : {Shape::TextBody, Shape::OneLine, Shape::Attachments}) {
        QTemporaryDir dir;
        const QString root = dir.path() + "/Maildir";
        for (const char *sub : {"cur", "new", "tmp"})
            QDir().mkpath(root + "/" + sub);
        // A file in new/ is an unread message, which is why a checker is expected to report a
        // MailBox of 1.
        const QString file = root + "/new/1773475200.M1P1.large";
        if (!writeLargeMessage(file, shape)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        const double sizeMiB = static_cast<double>(QFileInfo(file).size()) / 1048576.0;
        std::printf("one message of %.1f MiB, %s:\n", sizeMiB, shapeName(shape));
        // The three programs read the same Maildir, each with a registry file of its own. The
        // message matches no black-list record, so the first checker's run should leave it for the
        // next.
        for (const auto &[program, serverType] :
            {std::pair{"cdosentry", 0}, std::pair{"xchgsentry", 1}, std::pair{"browser", 0}}) {
            qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + "/registry-" + program));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
            {
                // The inner block ends the key's life before the child is started.
                pw::reg::Key key;
                pw::reg::Key::create(
                    pw::reg::HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + "\\Bench", pw::reg::KEY_ALL, key);
                key.setValue("Store1", pw::reg::REG_SZ, pw::reg::szData(root));
            }
            writeSettings(dir.path(), serverType);
            const bool browser = qstrcmp(program, "browser") == 0;
            const Figures f = browser ? runChild(QCoreApplication::applicationFilePath(), "--browse-once")
                                      : runChild(bin + "/" + program, nullptr, addressSpace);
            const QString mailBox = browser ? QStringLiteral("-") : flash(Settings::MailBox);
            const double peakMiB = static_cast<double>(f.peakKiB) / 1024.0;
            std::printf("  %-10s exit %d, MailBox %s; wall %.0f ms, peak memory %.1f MiB%s\n", program, f.status,
                qPrintable(mailBox), f.wallMs, peakMiB,
                browser ? "" : (peakMiB < goalMiB ? " (goal < 64 MiB: met)" : " (goal < 64 MiB: NOT met)"));
            // The browser is judged by its exit status alone. A checker must also report exactly
            // one message and stay below the goal; a peak of exactly 64 MiB counts as a failure.
            if (f.status != 0 || (!browser && mailBox != "1") || (!browser && peakMiB >= goalMiB))
                ++failures;
        }
    }
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QCoreApplication, since browseOnce() builds a QApplication and a
    // process may have only one application object.
    if (argc > 1 && qstrcmp(argv[1], "--browse-once") == 0)
        return browseOnce(argc, argv);
    QCoreApplication app(argc, argv);
    // Text that isn't a number, zero and negative numbers all become 1, so the Inbox is never
    // empty.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The checkers are expected in the same folder as this program.
    const QString bin = QCoreApplication::applicationDirPath();
    int failures = 0;

    for (const auto &[program, serverType] : {std::pair{"cdosentry", 0}, std::pair{"xchgsentry", 1}}) {
        // A fresh folder per program: each run deletes the black-listed messages.
        QTemporaryDir dir;
        // Set before the registry calls below, and passed on to the checker through the
        // environment.
        qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + "/registry"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        const QString root = dir.path() + "/Maildir";
        bench::buildMaildir(root, count, message);
        {
            pw::reg::Key key;
            pw::reg::Key::create(
                pw::reg::HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + "\\Bench", pw::reg::KEY_ALL, key);
            key.setValue("Store1", pw::reg::REG_SZ, pw::reg::szData(root));
        }
        writeSettings(dir.path(), serverType);

        const Figures f = runChild(bin + "/" + program);
        const QString mailBox = flash(Settings::MailBox);
        std::printf("%-10s %d messages: exit %d, MailBox%s, DoIt %s; wall %.0f ms, CPU %.0f ms, peak memory %ld KiB "
                    "(%.1f MiB)\n",
            program, count, f.status, qPrintable(" " + mailBox), qPrintable(flash(Settings::DoIt)), f.wallMs, f.cpuMs,
            f.peakKiB, static_cast<double>(f.peakKiB) / 1024.0);
        // Fails on a bad exit status or when no message was counted. The time goal printed below
        // is for the reader and doesn't affect the result, unlike the memory goal in
        // largeMessageRuns().
        if (f.status != 0 || mailBox.toInt() <= 0)
            ++failures;
    }
    std::printf("goal: cdosentry under 1000 ms\n");
    failures += largeMessageRuns(bin);
    return failures == 0 ? 0 : 1;
}
