/*
 * Makes mail messages for tests, either put together from the fields of a MailText or read whole
 * from a file under PW_TESTS_DIR.
 */
#include "support/MailText.h"

#include <QFile>
#include <stdexcept>

namespace testing_support {

QByteArray crlfMessage(const MailText &mail)
{
    QByteArray m;
    if (!mail.id.isEmpty())
        m += "Message-ID: <" + mail.id + ">\r\n";
    m += "Date: " + mail.date + "\r\nFrom: " + mail.from + "\r\n";
    if (!mail.to.isEmpty())
        m += "To: " + mail.to + "\r\n";
    // extraHeaders brings its own line ends, so the CR LF after it is the blank line that ends the
    // headers.
    m += "Subject: " + mail.subject + "\r\n" + mail.extraHeaders + "\r\n" + mail.body;
    return m;
}

QByteArray mailFixture(const char *name)
{
    QFile file(QStringLiteral(PW_TESTS_DIR "/mail/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("no mail fixture ") + name);
    return file.readAll();
}

} // namespace testing_support
