// pwdemo-setup: the demo's helper.
//
//   pwdemo-setup add-pop3 NAME HOST PORT USER   (the password is the first line of stdin)
//       adds a POP3 profile as the profile wizard writes it (check mode 1, pop-up on,
//       no sound, checked every 300 s) with fresh store files, and prints
//       "profile=N", "store=FILE" and "known=FILE".
//   pwdemo-setup add-maildir NAME MAILPROFILE
//       the same for a profile of local Maildir stores (server type 0, checked by
//       cdosentry) over the mail profile MAILPROFILE.
//   pwdemo-setup show N
//       prints the messages in profile N's store, one line each, as the pop-up lists them;
//       control characters as \xHH (C1 ones as \u00HH) and a backslash as \\, so no
//       received text can steer the terminal.
//
// Writes only into the registry folder that POSTWARDEN_REGISTRY names, and refuses to run
// without it, so a demo never touches the user's own settings by accident.
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "config/WizardProfileWriter.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/TerminateHandler.h"
#include "platform/files/SafeRewrite.h"
#include "platform/mailstore/MailStoreProfiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

using namespace modRegistryAccess;

namespace {

void out(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

RegValue global(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name);
}

int fail(const QString &what)
{
    std::fprintf(stderr, "pwdemo-setup: %s\n", qPrintable(what));
    return 1;
}

// Adds a profile through the profile wizard's own writer: check mode 1, pop-up on, no
// sound, checked every 300 s, with fresh store files.
int addProfile(setupdesk::WizardProfileWriter::Values values)
{
    values.iCheckMode = 1;
    values.iTime = 2; // 300 s
    values.bShowPopUpWin = true;
    values.bRunEClient = false;
    const long count = std::max<long>(0, global(Settings::ConfNumber).toLongOr(0));
    int n = 0;
    const QString strError = setupdesk::WizardProfileWriter::strWrite(values, static_cast<int>(count), QString(), n);
    if (!strError.isEmpty())
        return fail(strError);
    modTMPStore::vRenewTMPStorage(static_cast<std::int16_t>(n));

    const auto profileText = [n](const char *value) {
        return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(value, n)).toText();
    };
    out(QStringLiteral("profile=%1").arg(n));
    out(QStringLiteral("store=%1").arg(profileText(Settings::TMPStorage)));
    out(QStringLiteral("known=%1").arg(profileText(Settings::TMPStorageBis)));
    return 0;
}

int addPop3(const QStringList &args)
{
    const QString &name = args[0], &host = args[1], &port = args[2], &user = args[3];
    bool isNumber = false;
    const int portNumber = port.toInt(&isNumber);
    if (!isNumber || portNumber < 1 || portNumber > 65535)
        return fail(QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(port));
    std::string line;
    std::getline(std::cin, line);
    setupdesk::WizardProfileWriter::Values values;
    values.strName = name;
    values.iEServType = 3;
    values.strUserName = user;
    values.strUserPassword = QString::fromStdString(line);
    values.strEMailServer = host;
    values.strEMailPort = QString::number(portNumber);
    return addProfile(values);
}

int addMaildir(const QStringList &args)
{
    const QString &name = args[0], &mailProfile = args[1];
    // The mail profile names its Maildir folders; each must be there.
    std::vector<pw::mailstore::StoreInfo> stores;
    try {
        stores = pw::mailstore::profileStores(mailProfile);
    } catch (const pw::mailstore::StoreFailure &) {
        return fail(QStringLiteral("the mail profile \"%1\" names no Maildir").arg(mailProfile));
    }
    for (const pw::mailstore::StoreInfo &store : stores)
        if (!QFileInfo(store.root + QStringLiteral("/cur")).isDir())
            return fail(QStringLiteral("the Maildir \"%1\" does not exist").arg(store.root));
    setupdesk::WizardProfileWriter::Values values;
    values.strName = name;
    values.iEServType = 0;
    values.strUserName = mailProfile;
    return addProfile(values);
}

// Received text as it may go to a terminal: an escape sequence in a subject would
// otherwise retitle or clear it.
QString strPrintable(const QString &text)
{
    const auto hex = [](char16_t u, int digits) {
        return QString::number(u, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    };
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u < 0x20 || u == 0x7f)
            out += QLatin1String("\\x") + hex(u, 2);
        else if (u >= 0x80 && u < 0xa0)
            out += QLatin1String("\\u") + hex(u, 4);
        else
            out += c;
    }
    return out;
}

QString importanceText(int importance)
{
    switch (importance) {
    case 0:
        return QStringLiteral("low");
    case 2:
        return QStringLiteral("high");
    default:
        return QStringLiteral("normal");
    }
}

int show(const QString &number)
{
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 0) {
        std::fprintf(stderr, "pwdemo-setup: not a profile number: %s\n", qPrintable(number));
        return 2;
    }
    const QString store
        = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::TMPStorage, n))
              .toText();
    const QStringList lines = modTMPStore::astrReadStoreLines(store);
    // A POP3 check cannot know a message's size: it stores 0.
    const bool sizeKnown
        = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::EServType, n))
              .toNumberOr(0)
        != 3;
    out(QStringLiteral("%1 message(s) in the store of profile %2:").arg(lines.size()).arg(n));
    for (const QString &line : lines) {
        modTMPStore::TMPRecord r;
        if (!modTMPStore::bReadTMPRecord(line, r)) {
            out(QStringLiteral("  (unreadable line)"));
            continue;
        }
        QStringList marks{importanceText(r.iImportance) + QStringLiteral(" importance")};
        if (r.bHasAttach)
            marks << QStringLiteral("attachment");
        if (r.bDangerous)
            marks << QStringLiteral("dangerous attachment");
        if (!r.strBody.isEmpty())
            marks << QStringLiteral("text: \"%1\"").arg(strPrintable(r.strBody.simplified()));
        const QString size = sizeKnown ? QStringLiteral("%1 bytes | ").arg(r.lSize) : QString();
        out(QStringLiteral("  %1 | %2 | %3 | %4%5 | id %6")
                .arg(strPrintable(r.strFrom), strPrintable(r.strSubject), strPrintable(r.strReceived), size,
                    marks.join(QStringLiteral(", ")), strPrintable(r.strMsgID)));
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: pwdemo-setup add-pop3 NAME HOST PORT USER   (password on standard input)\n"
        "       pwdemo-setup add-maildir NAME MAILPROFILE\n"
        "       pwdemo-setup show N\n"
        "POSTWARDEN_REGISTRY must name the registry folder to use.\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // A write beyond a file-size limit fails (and is handled) instead of ending us.
    pw::ignoreFileSizeSignal();
    // An error nothing traps is said on standard error, and nothing more is written.
    pw::installTerminateHandler();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (qEnvironmentVariableIsEmpty("POSTWARDEN_REGISTRY"))
        return usage();
    try {
        if (args.size() == 5 && args[0] == QLatin1String("add-pop3"))
            return addPop3(args.mid(1));
        if (args.size() == 3 && args[0] == QLatin1String("add-maildir"))
            return addMaildir(args.mid(1));
        if (args.size() == 2 && args[0] == QLatin1String("show"))
            return show(args[1]);
    } catch (const pw::RuntimeError &e) {
        std::fprintf(stderr, "pwdemo-setup: %s\n", qPrintable(e.description()));
        return 1;
    }
    return usage();
}
