// Runs cdosentry (and, for comparison, xchgsentry) as programs over an Inbox of 5,000
// messages (half unread, every tenth with attachments, a few black-listed) with the
// black list and ExtList in use, and prints each run's wall time, CPU time and the
// child's peak memory.
//
// bench_cdosentry [messages]
#include "bench/BenchMaildir.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/MailStoreProfiles.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <utime.h>

extern char **environ;

using namespace modRegistryAccess;

namespace {

QByteArray message(int i)
{
    QByteArray m;
    for (int hop = 0; hop < 3; ++hop)
        m += "Received: from relay" + QByteArray::number(hop) + ".example.net by mx.example.org with ESMTPS id 4Xy"
            + QByteArray::number(i) + "\n\tfor <me@example.org>; Sat, 14 Mar 2026 09:00:00 +0100\n";
    const bool spam = i % 25 == 7;
    m += spam ? QByteArray("From: Prize Desk <win@spam.example>\n")
              : "From: =?UTF-8?Q?J=C3=B6rg_Sender_" + QByteArray::number(i % 97) + "?= <sender"
            + QByteArray::number(i % 97) + "@example.com>\n";
    m += "To: Me <me@example.org>\n";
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
    return m + bench::withAttachments(text);
}

void setValue(const QString &key, const QString &name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
}

void writeSettings(const QString &storeDir, int serverType)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::ExtList, "exe;com;bat", REG_SZ);
    setValue(Settings::strProductKey, Settings::ConfNumber, "1");
    setValue(Settings::strProductKey, Settings::UseBlackList, "1");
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
    profile(Settings::TMPStorage, storeDir + "/store.tmp");
    profile(Settings::TMPStorageBis, storeDir + "/known.tmp");
    setValue(Settings::strFlashKey, Settings::numbered(Settings::DoIt, 0), "1");
}

struct Figures {
    int status = -1;
    double wallMs = 0;
    double cpuMs = 0;
    long peakKiB = 0;
};

Figures runChild(const QString &program)
{
    Figures f;
    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0)
        return f;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return f;
    f.wallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.peakKiB = usage.ru_maxrss;
    return f;
}

QString flash(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(name, 0)).toText();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString bin = QCoreApplication::applicationDirPath();
    int failures = 0;

    for (const auto &[program, serverType] : {std::pair{"cdosentry", 0}, std::pair{"xchgsentry", 1}}) {
        // A fresh folder per program: each run deletes the black-listed messages.
        QTemporaryDir dir;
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
            f.peakKiB, f.peakKiB / 1024.0);
        if (f.status != 0 || mailBox.toInt() <= 0)
            ++failures;
    }
    std::printf("goal: cdosentry under 1000 ms\n");
    return failures == 0 ? 0 : 1;
}
