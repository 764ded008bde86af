// Profiles in a throwaway registry, as the configuration program would leave them,
// and a look at what a checker run wrote back.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace testing_support {

struct TestProfile {
    int number = 0;
    QString confName = QStringLiteral("Test profile");
    int serverType = 3;
    QString server = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("110");
    QString user;
    QString password; // plain; stored enciphered
    int checkMode = 0;
    QString storeFile;
    QString knownIDFile;
    QString enabled = QStringLiteral("-1");
    QString request = QStringLiteral("1"); // DoIt<n>; "" leaves it missing
    QString rasDependent = QStringLiteral("0");
    QString exFolderID; // ExFolderID<n>: "" is the Inbox
    QString mapiPassword; // Password<n>, written as it stands
};

// Creates the product, Profiles and Flash keys and writes the profile; ConfNumber
// becomes at least number + 1.
void writeProfile(const TestProfile &profile);
void setGlobal(const char *name, const QString &value);
// An installation value (local-machine product key, created when missing); a null
// text deletes it.
void setInstallationValue(const char *name, const QString &value);
// Switches the local black list on and gives it these (address, subject) records.
void setLocalBlackList(const QList<QPair<QString, QString>> &records);

QString flashValue(const char *name, int n); // "<missing>" when missing
// The store file's records, deciphered, one "field|field|..." text per line.
QStringList storeRecords(const QString &storeFile);

} // namespace testing_support
