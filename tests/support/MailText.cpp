#include "support/MailText.h"

namespace testing_support {

QByteArray crlfMessage(const MailText &mail)
{
    QByteArray m;
    if (!mail.id.isEmpty())
        m += "Message-ID: <" + mail.id + ">\r\n";
    m += "Date: " + mail.date + "\r\nFrom: " + mail.from + "\r\n";
    if (!mail.to.isEmpty())
        m += "To: " + mail.to + "\r\n";
    m += "Subject: " + mail.subject + "\r\n" + mail.extraHeaders + "\r\n" + mail.body;
    return m;
}

} // namespace testing_support
