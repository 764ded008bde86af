// Builds real Maildir++ folders and mail profiles for the mail-store tests.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace testing_support {

class MaildirBuilder {
public:
    // root: the Maildir++ root (the Inbox); created with cur/, new/ and tmp/.
    explicit MaildirBuilder(QString root);

    const QString &root() const { return m_root; }
    // Creates the Maildir++ folder dirName (".Sent", ".Work.Sub") and gives its path.
    QString addFolder(const QString &dirName);

    // Delivers a message into new/ (flags empty and inNew) or cur/ (":2," and flags),
    // with the delivery time as the file's time. Gives the message id.
    QString deliver(const QString &folder, const QByteArray &message, bool inNew, const QString &flags = {},
        const QDateTime &delivered = QDateTime::currentDateTime());
    // The same with the id given: a second file of an id already there (a client's copy in
    // new/ beside the file in cur/) is a message of its own. Gives the file's path.
    static QString deliverAs(const QString &folder, const QString &id, const QByteArray &message, bool inNew,
        const QString &flags, const QDateTime &delivered);
    // Puts another file in the place of path, as a program that rewrites a message does:
    // the same name and time, another inode (the size too when the message's differs).
    static void replaceFile(const QString &path, const QByteArray &message);
    // What another program does to the file of a message while a test holds it listed.
    enum class Meanwhile { Nothing, ReadByClient, Removed, Replaced };
    // Does that to path, a file of id in folder: a client's read renames it to
    // cur/<id>:2,; a replacement holds message. True once done.
    [[nodiscard]] static bool meanwhile(
        Meanwhile what, const QString &folder, const QString &id, const QString &path, const QByteArray &message);
    // Removes every file of new/ and cur/; true once it has.
    [[nodiscard]] static bool empty(const QString &folder);
    // Every file of the folder, "sub/name Subject", sorted; id in a name reads "@".
    static QStringList filesWithSubjects(const QString &folder, const QString &id = {});

    // The file of a message, wherever it lies; empty when there is none.
    static QString fileOf(const QString &folder, const QString &id);
    static QStringList filesIn(const QString &folder, const QString &sub);

private:
    QString m_root;
    int m_counter = 0;
};

// A message with the given headers (name, value) and body, lines ended by LF.
QByteArray mailMessage(const std::vector<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &body);

// Registers a mail profile whose stores are the given roots (Store1, ...), with the
// display names given (StoreNName) where not empty.
void registerMailProfile(const QString &profile, const QStringList &roots, const QStringList &names = {});

} // namespace testing_support
