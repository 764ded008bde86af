/*
 * Writes Maildir folders as real files, then finds, lists, renames, replaces or removes those
 * files, and registers mail profiles that point at such folders. The constructor makes the root
 * and addFolder the folders below it; the paths they use are what the other calls take as folder.
 * deliver makes up an id and hands it to deliverAs, which writes the file, and fileOf finds it
 * again by that id. Only the root and the id counter are kept in memory, so each lookup reads the
 * directories anew.
 */
#include "support/MaildirBuilder.h"

#include "platform/mailstore/MailStoreProfiles.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utime.h>

namespace testing_support {

namespace {

void makeMaildir(const QString &path)
{
    // mkpath also succeeds for a directory that exists, so making a folder twice keeps its files.
    for (const char *sub : {"cur", "new", "tmp"}) {
        if (!QDir().mkpath(path + QLatin1Char('/') + QLatin1String(sub)))
            throw std::runtime_error("cannot create " + path.toStdString());
    }
}

} // namespace

MaildirBuilder::MaildirBuilder(QString root) : m_root(std::move(root))
{
    makeMaildir(m_root);
}

QString MaildirBuilder::addFolder(const QString &dirName)
{
    const QString path = m_root + QLatin1Char('/') + dirName;
    makeMaildir(path);
    QFile marker(path + QStringLiteral("/maildirfolder"));
    marker.open(QIODevice::WriteOnly);
    return path;
}

QString MaildirBuilder::deliver(
    const QString &folder, const QByteArray &message, bool inNew, const QString &flags, const QDateTime &delivered)
{
    // Deliveries of the same second and process differ only by this counter: the third one at
    // second 1000 in process 77 becomes 1000.M3P77Q3.testhost.
    ++m_counter;
    const QString id = QStringLiteral("%1.M%2P%3Q%4.testhost")
                           .arg(delivered.toSecsSinceEpoch())
                           .arg(m_counter)
                           .arg(QCoreApplication::applicationPid())
                           .arg(m_counter);
    deliverAs(folder, id, message, inNew, flags, delivered);
    return id;
}

QString MaildirBuilder::deliverAs(const QString &folder, const QString &id, const QByteArray &message, bool inNew,
    const QString &flags, const QDateTime &delivered)
{
    // With flags "S" the name in cur/ ends in ":2,S"; in new/ the flags are left out.
    const QString path = folder + (inNew ? QStringLiteral("/new/") + id : QStringLiteral("/cur/") + id + ":2," + flags);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Closed before the time is set, since buffered data written out later would move the file's
    // time to now.
    file.close();
    struct utimbuf times { };
    times.actime = times.modtime = static_cast<time_t>(delivered.toSecsSinceEpoch());
    ::utime(QFile::encodeName(path).constData(), &times);
    return path;
}

void MaildirBuilder::replaceFile(const QString &path, const QByteArray &message)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw std::runtime_error("no file " + path.toStdString());
    // Written beside it first, so both exist at once and the inodes differ.
    const QString temp = path + QStringLiteral(".replacing");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        throw std::runtime_error("cannot write " + temp.toStdString());
    file.close();
    // The old times, with their nanoseconds, go onto the new file before the rename, so path never
    // shows a fresh time.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, QFile::encodeName(temp).constData(), times, 0) != 0
        || ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot replace " + path.toStdString());
}

bool MaildirBuilder::meanwhile(
    Meanwhile what, const QString &folder, const QString &id, const QString &path, const QByteArray &message)
{
    switch (what) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::ReadByClient:
        // QFile::rename does not overwrite: this gives false when cur/ already has a file of that
        // name.
        return QFile::rename(path, folder + QStringLiteral("/cur/") + id + QStringLiteral(":2,"));
    case Meanwhile::Removed:
        return QFile::remove(path);
    case Meanwhile::Replaced:
        replaceFile(path, message);
        break;
    }
    return true;
}

bool MaildirBuilder::empty(const QString &folder)
{
    for (const char *sub : {"new", "cur"})
        for (const QString &name : filesIn(folder, QLatin1String(sub)))
            if (!QFile::remove(folder + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + name))
                return false;
    return true;
}

QStringList MaildirBuilder::filesWithSubjects(const QString &folder, const QString &id)
{
    QStringList out;
    for (const char *sub : {"new", "cur"}) {
        for (QString name : filesIn(folder, QLatin1String(sub))) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + name);
            // A file that is gone or unreadable since the listing is left out.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = file.readAll();
            const qsizetype start = text.indexOf("Subject: ");
            // 9 is the length of "Subject: ". For "Subject: Hi\n" at 0 the line end is at 11, so
            // 11 - 0 - 9 = 2 bytes are taken.
            const QByteArray subject
                = start < 0 ? QByteArray() : text.mid(start + 9, text.indexOf('\n', start) - start - 9);
            // Ids hold the time and process id; with "@" instead, a test can compare fixed text
            // such as "cur/@:2,S Hello".
            if (!id.isEmpty())
                name.replace(id, QStringLiteral("@"));
            out << QLatin1String(sub) + QLatin1Char('/') + name + QLatin1Char(' ') + QString::fromUtf8(subject);
        }
    }
    // Sorting whole lines puts cur/ before new/, though new/ is read first.
    out.sort();
    return out;
}

QStringList MaildirBuilder::filesIn(const QString &folder, const QString &sub)
{
    // A directory that does not exist gives an empty list.
    return QDir(folder + QLatin1Char('/') + sub).entryList(QDir::Files, QDir::Name);
}

QString MaildirBuilder::fileOf(const QString &folder, const QString &id)
{
    for (const char *sub : {"new", "cur"}) {
        for (const QString &name : filesIn(folder, QLatin1String(sub))) {
            // The colon keeps an id from matching a longer one: "7.a" finds "7.a:2,S" but not
            // "7.ab:2,S". If both directories hold the id, new/ wins.
            if (name == id || name.startsWith(id + QLatin1Char(':')))
                return folder + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + name;
        }
    }
    return {};
}

QByteArray mailMessage(const std::vector<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QByteArray out;
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\n";
    out += "\n" + body;
    return out;
}

void registerMailProfile(const QString &profile, const QStringList &roots, const QStringList &names)
{
    using namespace pw::reg;
    Key key;
    if (Key::create(HKEY_CURRENT_USER, pw::mailstore::mailProfilesKey + QLatin1Char('\\') + profile, KEY_ALL, key)
        != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the mail profile");
    // Store numbers start at 1, so roots[0] becomes Store1; names may be shorter than roots.
    for (int i = 0; i < roots.size(); ++i) {
        key.setValue(QStringLiteral("Store%1").arg(i + 1), REG_SZ, szData(roots[i]));
        if (i < names.size() && !names[i].isEmpty())
            key.setValue(QStringLiteral("Store%1Name").arg(i + 1), REG_SZ, szData(names[i]));
    }
}

} // namespace testing_support
