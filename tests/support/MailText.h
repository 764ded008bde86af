// A mail message as a POP3 mailbox holds it: header lines and body with CR LF.
#pragma once

#include <QByteArray>

namespace testing_support {

struct MailText {
    QByteArray id{}; // the Message-ID without its brackets; no such line when empty
    QByteArray date = "Tue, 6 Mar 2001 14:05:00 +0000";
    QByteArray from = "Ann <ann@example.org>";
    QByteArray to = "someone@example.org"; // no such line when empty
    QByteArray subject{};
    QByteArray extraHeaders{}; // whole lines, each with its CR LF
    QByteArray body = "Body text.\r\n";
};

// Message-ID, Date, From, To, Subject, the extra lines, a blank line and the body.
QByteArray crlfMessage(const MailText &mail);

// A message of tests/mail, as a delivery agent stored it (headers of real mail: DKIM
// signatures, Microsoft 365 lines, no Message-ID). Throws when it is missing.
QByteArray mailFixture(const char *name);

} // namespace testing_support
