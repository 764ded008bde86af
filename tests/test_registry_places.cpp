// Reads remember the hive's place and the folded names of the last values read; a
// changed registry variable or another spelling of a name must still reach the right
// value in the right file.
#include "common/modRegistryAccess.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace modRegistryAccess;
using testing_support::TempRegistry;

namespace {

// Checks that registry reads follow the environment variables that decide where the registry lies,
// and that key and value names match in any spelling. write() stores a text under one fixed name,
// so two places differ only in the text found there. The first two tests switch places between
// calls and tell the access code nothing about it; the last stays in one place and varies the
// names.
const QString kKey = QStringLiteral("Software\\Places");

// A missing key or value is expected to come out as empty text, so no test here stores an empty
// one.
QString read(const QString &key, const QString &name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, key, name).toText();
}

// The key is created on each call because the place now in force may be new and hold no key yet.
void write(const QString &value)
{
    vRegCreateKey(HKEY_CURRENT_USER, kKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Value"), value, REG_SZ);
}

TEST(RegistryPlaces, ChangedFolderIsReadFromAtOnce)
{
    TempRegistry outer;
    write(QStringLiteral("outer"));
    EXPECT_EQ(read(kKey, QStringLiteral("Value")), "outer");
    {
        TempRegistry inner;
        // Same key and name as the read just before, so a value remembered from the outer folder
        // would show up here as "outer".
        EXPECT_EQ(read(kKey, QStringLiteral("Value")), "");
        write(QStringLiteral("inner"));
        EXPECT_EQ(read(kKey, QStringLiteral("Value")), "inner");
    }
    // The inner folder is given up at the brace above; the outer text must be back without another
    // write.
    EXPECT_EQ(read(kKey, QStringLiteral("Value")), "outer");
}

TEST(RegistryPlaces, ConfigFolderPlacesTheRegistryWhenNoFolderIsNamed)
{
    TempRegistry registry; // restores the variable afterwards
    QTemporaryDir a, b;
    // qgetenv gives a null array for an unset variable and an empty, non-null one for a variable
    // set to nothing; the end of the test relies on that difference.
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    // Must follow the TempRegistry, and without this variable XDG_CONFIG_HOME decides the place.
    qunsetenv("POSTWARDEN_REGISTRY");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(a.path()));
    write(QStringLiteral("a"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(b.path()));
    EXPECT_EQ(read(kKey, QStringLiteral("Value")), "");
    write(QStringLiteral("b"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(a.path()));
    EXPECT_EQ(read(kKey, QStringLiteral("Value")), "a");
    if (previousConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfig);
}

TEST(RegistryPlaces, EverySpellingOfANameReadsTheSameValue)
{
    TempRegistry registry;
    write(QStringLiteral("v"));
    // A second value in the same key shows whether a remembered name leads to the wrong value.
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, QStringLiteral("Other"), QStringLiteral("o"), REG_SZ);
    // More spellings than are remembered, read over and over in turn.
    const QString keys[] = {kKey, QStringLiteral("SOFTWARE\\PLACES"), QStringLiteral("software\\places"),
        QStringLiteral("\\Software\\\\Places\\")};
    // The later rounds come back to names that others may have pushed out of memory meanwhile.
    for (int round = 0; round < 3; ++round)
        for (const QString &key : keys) {
            EXPECT_EQ(read(key, QStringLiteral("value")), "v") << key.toStdString();
            EXPECT_EQ(read(key, QStringLiteral("VALUE")), "v") << key.toStdString();
            EXPECT_EQ(read(key, QStringLiteral("other")), "o") << key.toStdString();
            // Asked right after a hit, a missing name must not return the value found before it.
            EXPECT_EQ(read(key, QStringLiteral("Missing")), "") << key.toStdString();
        }
}

} // namespace
