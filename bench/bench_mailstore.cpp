// Walks a Maildir of 5,000 messages (half unread, every tenth with attachments) through
// the CDO-like objects and the simple-MAPI controls, reading what a check reads, and
// prints the times and the peak memory.
//
// bench_mailstore [messages]
#include "bench/BenchMaildir.h"
#include "platform/mailstore/MailStoreCdo.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "platform/mailstore/MailStoreSimpleMapi.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <utime.h>

namespace {

// Builds a temporary Maildir, registers it as a mail profile and times two walks over it, first
// through the CDO-like objects and then through the simple-MAPI controls. The generator below
// makes each message from its index alone, so runs with the same count read the same mail. Both
// walks log on by the profile name, which must be in the registry first. They add what they read
// to one checksum, printed at the end. Memory figures are the process's peak so far, which cannot
// fall, so each one includes the steps before it.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Builds message i with long relay headers and encoded names, so that the parser has realistic
// work. The index picks the variant: 14 is urgent plain text, 20 has attachments, and 70 is both
// urgent and with attachments.
QByteArray message(int i)
{
    QByteArray m;
    for (int hop = 0; hop < 4; ++hop)
        m += "Received: from relay" + QByteArray::number(hop) + ".example.net (relay" + QByteArray::number(hop)
            + ".example.net [192.0.2." + QByteArray::number(hop + 1) + "])\n\tby mx.example.org with ESMTPS id 4Xy"
            + QByteArray::number(i)
            + "\n\tfor <me@example.org>; Sat, 14 "
              "Mar 2026 09:00:00 +0100\n";
    m += "From: =?UTF-8?Q?J=C3=B6rg_Sender_" + QByteArray::number(i % 97) + "?= <sender" + QByteArray::number(i % 97)
        + "@example.com>\n";
    m += "To: Me <me@example.org>\n";
    m += "Subject: =?UTF-8?B?" + QByteArray("Über den Bericht Nummer " + QByteArray::number(i)).toBase64() + "?=\n";
    m += "Date: Sat, 14 Mar 2026 09:00:00 +0100\n";
    m += "Message-ID: <" + QByteArray::number(i) + "@example.com>\n";
    if (i % 7 == 0)
        m += "X-Priority: 1 (Highest)\n";
    m += "MIME-Version: 1.0\n";
    QByteArray text;
    for (int line = 0; line < 30; ++line)
        text += "Zeile " + QByteArray::number(line)
            + " des Textes mit etwas Inhalt, damit er nach echter Post "
              "aussieht.\n";
    if (i % 10 != 0) {
        m += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" + text;
        return m;
    }
    // The header block is still open here, with no blank line yet, so withAttachments has to
    // supply the remaining headers as well as the body.
    return m + bench::withAttachments(text);
}

// Looks through the attachment's fields for the long file name and returns an empty string when it
// is not file data or has no such field. The caller counts the names that are not empty.
QString longFileName(const std::shared_ptr<pw::cdo::Attachment> &a)
{
    QString name;
    if (a->Type() != pw::cdo::CdoFileData)
        return name;
    auto fields = a->Fields();
    // Fields are numbered from 1. The loop runs to the end, so the last matching field would win.
    for (long k = 1; k <= fields->Count(); ++k) {
        auto f = fields->Item(k);
        if (f->Type() == pw::cdo::vbString && f->ID() == pw::cdo::CdoPR_ATTACH_LONG_FILENAME)
            name = f->Value().toString();
    }
    return name;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number makes atoi return 0, which is raised to 1 so that at least one
    // message is built.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + "/registry"));
    const QString root = dir.path() + "/Maildir";
    QElapsedTimer timer;
    timer.start();
    bench::buildMaildir(root, count, message);
    std::printf("built %d messages in %lld ms\n", count, static_cast<long long>(timer.elapsed()));
    {
        pw::reg::Key key;
        // The last part of the key is the profile name, and it must match the name given to Logon
        // and setUserName below.
        pw::reg::Key::create(
            pw::reg::HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + "\\Bench", pw::reg::KEY_ALL, key);
        key.setValue("Store1", pw::reg::REG_SZ, pw::reg::szData(root));
    }
    // Taken after building, so the growth printed for the walks can be told apart from the cost of
    // making the mail.
    const long peakBefore = peakKiB();

    // What a CDO check reads: sender and subject of every message (black list), and of
    // each unread one its record fields, the text for the excerpt and attachment names.
    timer.restart();
    auto session = pw::cdo::CreateObject("MAPI.Session");
    session->Logon("Bench", "", false, false, 0, true);
    auto messages = session->Inbox()->Messages();
    long unread = 0;
    long named = 0;
    qint64 checksum = 0;
    for (auto m = messages->GetFirst(); m; m = messages->GetNext()) {
        checksum += m->Sender()->Address().size() + m->Subject().size();
        if (!m->Unread())
            continue;
        ++unread;
        // The remainder keeps the time's share between 0 and 6 for these dates, instead of adding
        // a huge number of seconds per message.
        checksum += m->ID().size() + m->Importance() + m->Size() + m->TimeReceived().toSecsSinceEpoch() % 7;
        auto attachments = m->Attachments();
        for (long i = 1; i <= attachments->Count(); ++i)
            named += longFileName(attachments->Item(i)).isEmpty() ? 0 : 1;
        checksum += m->Text().left(500).size();
    }
    // Read before the memory query and the printing, so neither counts towards the walk.
    const qint64 cdoMs = timer.elapsed();
    const long peakAfterCdo = peakKiB();
    std::printf("CDO walk: %ld messages, %ld unread read in full, %ld attachment names: %lld ms\n", messages->Count(),
        unread, named, static_cast<long long>(cdoMs));

    // What a simple-MAPI check reads, walking backward, then the unread count.
    timer.restart();
    pw::smapi::MAPISession mapi;
    mapi.setUserName("Bench");
    mapi.setLogonUI(false);
    mapi.setDownloadMail(false);
    mapi.SignOn();
    pw::smapi::MAPIMessages mess;
    // The session ID is handed over after SignOn, and Fetch follows once the session and the
    // filter are set.
    mess.setSessionID(mapi.SessionID());
    mess.setFetchUnreadOnly(false);
    mess.Fetch();
    // Message indexes here start at 0, unlike the attachment and field numbers above. Setting the
    // index selects the message that the property reads after it refer to.
    for (long i = mess.MsgCount() - 1; i >= 0; --i) {
        mess.setMsgIndex(i);
        checksum += mess.MsgOrigAddress().size() + mess.MsgSubject().size();
        if (mess.MsgRead())
            continue;
        checksum += mess.MsgID().size() + mess.MsgOrigDisplayName().size() + mess.MsgDateReceived().size()
            + mess.AttachmentCount();
    }
    mess.setFetchUnreadOnly(true);
    mess.Fetch();
    // Taken while the session is still signed on. The second Fetch replaced the full list with the
    // unread messages, so this is their number.
    const long unreadCount = mess.MsgCount();
    mapi.SignOff();
    const qint64 mapiMs = timer.elapsed();
    std::printf("simple-MAPI walk: %ld unread after the walk: %lld ms\n", unreadCount, static_cast<long long>(mapiMs));

    // The CDO session and its collection are still alive during the second walk, so the last
    // figure covers both together.
    std::printf("peak memory: %ld KiB after building, %ld KiB after the CDO walk, %ld KiB after both (checksum %lld)\n",
        peakBefore, peakAfterCdo, peakKiB(), static_cast<long long>(checksum));
    std::printf("goal: a whole CDO check under 1000 ms; the walk took %lld ms\n", static_cast<long long>(cdoMs));
    return 0;
}
