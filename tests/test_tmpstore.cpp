// Store lines, temporary file names and the renewal of a profile's two files, over real
// files in a throwaway temporary folder and a throwaway registry.
#include "common/Misc.h"
#include "common/RC4_Calc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/TempFile.h"
#include "support/HiveWriteLock.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace modTMPStore;
using testing_support::HiveWriteLock;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Points TMPDIR somewhere for the object's life.
class TmpDirSetting {
public:
    // Both members are filled before the body changes the variable, so they hold the outer state.
    // Objects may be nested, as each one puts back what it found.
    explicit TmpDirSetting(const QString &value)
        : m_previous(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(value));
    }
    ~TmpDirSetting()
    {
        // An unset variable and an empty one both read as empty bytes, so the flag is needed to
        // restore an unset TMPDIR as unset.
        if (m_had)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_previous;
    bool m_had;
};

// Gives only the permission bits. A failed stat gives 0, which never equals the 0600 the tests
// expect, so a missing file fails the check.
unsigned fileMode(const QString &path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// Makes the folder the current one for the object's life.
class CurrentFolder {
public:
    // The old folder is noted in the initialiser, before the change; relative names resolve
    // against the new one until the object goes.
    explicit CurrentFolder(const QString &folder) : m_previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// Gives each test its own registry, folder and box recorder. A profile's two file names live under
// the profiles key, as the values TMPStorage and TMPStorageBis with the profile's number worked
// into the name by Settings::numbered.
class TMPStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        modRegistryAccess::vRegCreateKey(modRegistryAccess::HKEY_CURRENT_USER, Settings::strProfilesKey);
    }

    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // A value that was never set comes back as empty text, so tests compare with "" to show that a
    // profile is untouched.
    static QString profileValue(const char *name, int n)
    {
        return modRegistryAccess::vntRegQueryValue(
            modRegistryAccess::HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n))
            .toText();
    }
    static void setProfileValue(const char *name, int n, const QString &value)
    {
        modRegistryAccess::vRegSetKeyValue(modRegistryAccess::HKEY_CURRENT_USER, Settings::strProfilesKey,
            Settings::numbered(name, n), value, modRegistryAccess::REG_SZ);
    }

    testing_support::TempRegistry registry;
    QTemporaryDir dir;
    testing_support::RecordedBoxes recorded;
};

// Each field except bRead differs from that of a fresh record, so a field lost or swapped on the
// way to the file and back shows up in a comparison.
TMPRecord sample()
{
    TMPRecord r;
    r.strMsgID = QStringLiteral("UID-17");
    r.iImportance = 2;
    r.bHasAttach = true;
    r.strFrom = QStringLiteral("Bob <bob@example.org>");
    r.strSubject = QStringLiteral("Hello, \"world\"");
    r.strBody = QStringLiteral("first\r\nsecond\r\n");
    r.strReceived = QStringLiteral("12/17/26 7:34:52 PM");
    r.lSize = 123456;
    r.bRead = false;
    r.bDangerous = true;
    return r;
}

TEST_F(TMPStoreTest, LineFormat)
{
    // Ten fields make nine separators. Flags are written as the words True and False, and line
    // breaks in the body stay as they are, since the line is only encrypted later.
    EXPECT_EQ(strTMPLine(sample()),
        "UID-17<$:$>2<$:$>True<$:$>Bob <bob@example.org><$:$>Hello, \"world\"<$:$>first\r\nsecond\r\n"
        "<$:$>12/17/26 7:34:52 PM<$:$>123456<$:$>False<$:$>True");
    // Empty fields keep their places: a fresh record still gives nine separators, so the reader
    // can go by position.
    EXPECT_EQ(strTMPLine(TMPRecord{}), "<$:$>0<$:$>False<$:$><$:$><$:$><$:$><$:$>0<$:$>False<$:$>False");
}

TEST_F(TMPStoreTest, RecordsRoundTripThroughTheStoreFile)
{
    struct Case {
        const char *what;
        TMPRecord written;
        TMPRecord expected; // what reading gives back
    };
    std::vector<Case> cases;
    cases.push_back({"ordinary", sample(), sample()});
    {
        TMPRecord r = sample();
        r.strSubject.clear();
        cases.push_back({"empty subject", r, r});
    }
    {
        TMPRecord r;
        cases.push_back({"every field empty or zero", r, r});
    }
    {
        TMPRecord r = sample();
        r.strBody = QStringLiteral("line one\r\nline two\nline three\r\n\r\n");
        r.iImportance = 0;
        r.lSize = -1;
        r.bRead = true;
        cases.push_back({"multi-line body", r, r});
    }
    {
        // A subject from outside that would push "False" into the dangerous flag.
        TMPRecord r = sample();
        r.strSubject = QStringLiteral("x<$:$>a<$:$>b<$:$>0<$:$>False<$:$>False");
        TMPRecord e = r;
        // Each "<$:$>" inside a text becomes "<$;$>" on writing and is not turned back on reading.
        // The text can no longer shift the fields after it.
        e.strSubject = QStringLiteral("x<$;$>a<$;$>b<$;$>0<$;$>False<$;$>False");
        cases.push_back({"separator in the subject", r, e});
    }
    {
        TMPRecord r = sample();
        r.strMsgID = QStringLiteral("<$:$>");
        r.strFrom = QStringLiteral("<$<$:$>:$>");
        // Nested on purpose: cutting out the inner separator would join the rest into a new
        // "<$:$>", while changing its colon leaves "<$<$;$>:$>".
        r.strBody = QStringLiteral("<$:$><$:$>");
        // An unfinished separator at the end of a field is kept: the full one that follows it in
        // the line is still found in its right place.
        r.strReceived = QStringLiteral("a<$:$");
        TMPRecord e = r;
        e.strMsgID = QStringLiteral("<$;$>");
        e.strFrom = QStringLiteral("<$<$;$>:$>");
        e.strBody = QStringLiteral("<$;$><$;$>");
        cases.push_back({"separators in every text field", r, e});
    }
    {
        TMPRecord r = sample();
        r.strFrom = QStringLiteral("Jürgen Groß <jg@example.de>");
        r.strSubject = QStringLiteral("Привет, 日本語 🙂");
        cases.push_back({"non-ASCII text", r, r});
    }

    const QString path = file("store");
    pw::LockedFile store = openStoreForCheck(path);
    for (const Case &c : cases)
        vWriteTMPRecord(QStringLiteral("<none>"), c.written, &store);
    store.close();

    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // One line break for each record, although several bodies hold breaks of their own: these
    // vanish in the cipher text, so one line of the file is one record.
    EXPECT_EQ(bytes.count("\r\n"), static_cast<qsizetype>(cases.size()));
    EXPECT_EQ(bytes.count('\n'), static_cast<qsizetype>(cases.size()));
    const QStringList lines = astrReadStoreLines(path);
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto line = static_cast<qsizetype>(i);
        const QString plain = RC4_Calc::strDecrypt(lines[line], Misc::strFixedKey());
        // Ten fields in every case, also where the texts held separators.
        EXPECT_EQ(plain.count(strTMPSeparator), 9);
        EXPECT_EQ(plain, strTMPLine(cases[i].written));
        TMPRecord read;
        // A value that must be gone after reading, also for the record whose ID is empty.
        read.strMsgID = QStringLiteral("stale");
        ASSERT_TRUE(bReadTMPRecord(lines[line], read));
        EXPECT_EQ(read, cases[i].expected);
    }
    EXPECT_TRUE(recorded.prompts().isEmpty());
}

TEST_F(TMPStoreTest, WriteWithoutOpenFileAppendsUnderTheLock)
{
    const QString path = file("store");
    TMPRecord a = sample();
    TMPRecord b = sample();
    b.strMsgID = QStringLiteral("second");
    // Without an open file the function opens the path itself, creates the file when needed and
    // appends, so two calls leave two lines.
    vWriteTMPRecord(path, a, nullptr);
    vWriteTMPRecord(path, b, nullptr);
    const QStringList lines = astrReadStoreLines(path);
    ASSERT_EQ(lines.size(), 2);
    TMPRecord r;
    ASSERT_TRUE(bReadTMPRecord(lines[1], r));
    EXPECT_EQ(r, b);
    EXPECT_EQ(fileMode(path), 0600u);

    // Another writer holds the file: the append waits, then raises; the file stays.
    const testing_support::LockWaitFor shortWait(150);
    pw::LockedFile holder(path, pw::LockedFile::Mode::Append);
    QElapsedTimer clock;
    clock.start();
    try {
        vWriteTMPRecord(path, a, nullptr);
        ADD_FAILURE() << "written while locked";
    } catch (const pw::RuntimeError &e) {
        // The same number that reports "Permission denied" elsewhere: a lock held too long is
        // raised as an error, not skipped.
        EXPECT_EQ(e.number(), 70);
    }
    // The writer used up its whole wait before it gave up.
    EXPECT_GE(clock.elapsed(), 150);
    // Reading works while the other writer still holds its lock, and shows no third line.
    EXPECT_EQ(astrReadStoreLines(path).size(), 2);
    // A missing folder is not created for the store; the write raises.
    EXPECT_THROW(vWriteTMPRecord(file("missing/store"), a, nullptr), pw::RuntimeError);
}

TEST_F(TMPStoreTest, LinesThatGiveNoRecord)
{
    const QString key = Misc::strFixedKey();
    const QString good = strTMPLine(sample());
    // Each bad line is the good one with a single change, so the case can fail only for that
    // reason. Counting from 0, field 1 is the importance, 7 the size and 9 the dangerous flag.
    QStringList nineFields = good.split(strTMPSeparator);
    nineFields.removeLast();
    QStringList badNumber = good.split(strTMPSeparator);
    badNumber[1] = QStringLiteral("high");
    QStringList badFlag = good.split(strTMPSeparator);
    badFlag[9] = QStringLiteral("maybe");
    QStringList bigSize = good.split(strTMPSeparator);
    // Larger than 2147483647, the most a signed 32-bit number holds.
    bigSize[7] = QStringLiteral("99999999999");
    struct Case {
        const char *what;
        QString stored;
        bool box; // the cipher's "Undeclared password type!" box
    };
    const Case cases[] = {
        {"empty line", QString(), false},
        {"no cipher tag", QStringLiteral("garbage"), true},
        {"not hexadecimal", QStringLiteral("1834E3AZZ"), false},
        {"nine fields", RC4_Calc::strEncrypt(nineFields.join(strTMPSeparator), key), false},
        {"eleven fields", RC4_Calc::strEncrypt(good + strTMPSeparator, key), false},
        {"importance no number", RC4_Calc::strEncrypt(badNumber.join(strTMPSeparator), key), false},
        {"flag neither True nor False", RC4_Calc::strEncrypt(badFlag.join(strTMPSeparator), key), false},
        {"size beyond 32 bits", RC4_Calc::strEncrypt(bigSize.join(strTMPSeparator), key), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes of the case before must not count for this one.
        recorded.clear();
        // Filled beforehand, so a reader that stored some fields before it met the bad one would
        // be caught.
        TMPRecord r = sample();
        EXPECT_FALSE(bReadTMPRecord(c.stored, r));
        EXPECT_EQ(r, sample()); // left as it was
        EXPECT_EQ(recorded.prompts(), c.box ? QStringList{"Undeclared password type!"} : QStringList{});
    }
    TMPRecord r;
    // The unchanged line, encrypted the same way, is read: the failures above come from the
    // changes and not from the key or the cipher.
    EXPECT_TRUE(bReadTMPRecord(RC4_Calc::strEncrypt(good, key), r));
    // Flags and numbers are read as the runtime converts them.
    QStringList loose = good.split(strTMPSeparator);
    loose[2] = QStringLiteral("false");
    loose[8] = QStringLiteral("-1");
    // Takes the plain line, without the cipher. "false" in lower case counts as False and "-1" as
    // True.
    EXPECT_TRUE(bParseTMPLine(loose.join(strTMPSeparator), r));
    EXPECT_FALSE(r.bHasAttach);
    EXPECT_TRUE(r.bRead);
}

TEST_F(TMPStoreTest, StoreLinesOfMissingOrUnnamedFiles)
{
    // No name, no file and an empty file all mean no lines and no error. Only a path that exists
    // but cannot be read as a file, here a folder, raises.
    EXPECT_TRUE(astrReadStoreLines(QString()).isEmpty());
    EXPECT_TRUE(astrReadStoreLines(file("gone")).isEmpty());
    writeFile(file("empty"), "");
    EXPECT_TRUE(astrReadStoreLines(file("empty")).isEmpty());
    EXPECT_THROW(astrReadStoreLines(dir.path()), pw::RuntimeError);
}

TEST_F(TMPStoreTest, TempFilesArePrivateUniqueAndInTheTemporaryFolder)
{
    // The slash at the end is dropped by tempFolder, so names built from it hold no double slash.
    TmpDirSetting tmp(dir.path() + QStringLiteral("/"));
    EXPECT_EQ(pw::tempFolder(), dir.path());
    std::set<QString> names;
    for (int i = 0; i < 20; ++i) {
        // The call also creates the file, empty and for the owner only, so the name is taken at
        // once and a later call cannot hand it out again.
        const QString name = strGetTempFileName();
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), dir.path());
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("pws"))) << name.toStdString();
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(fileMode(name), 0600u);
        names.insert(name);
    }
    // A name given twice would be stored once and make the set smaller than 20.
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(TMPStoreTest, TemporaryFolderDefault)
{
    // An empty TMPDIR is treated like an unset one; both lead to /tmp.
    for (const char *value : std::array<const char *, 2>{"", nullptr}) {
        // Saved by hand because TmpDirSetting can give the variable a value but cannot unset it.
        const QByteArray previous = qgetenv("TMPDIR");
        const bool had = qEnvironmentVariableIsSet("TMPDIR");
        if (value)
            qputenv("TMPDIR", value);
        else
            qunsetenv("TMPDIR");
        EXPECT_EQ(pw::tempFolder(), "/tmp");
        if (had)
            qputenv("TMPDIR", previous);
        else
            qunsetenv("TMPDIR");
    }
}

TEST_F(TMPStoreTest, NoTempFileMeansAFailureAndValuesStay)
{
    writeFile(file("plain"), "x");
    const QString readOnly = file("readonly");
    QDir().mkpath(readOnly);
    // Reading and entering are allowed, creating a file is not.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char *what;
        QString folder;
    };
    std::vector<Case> cases = {
        {"folder missing", file("missing")},
        {"a regular file", file("plain")},
    };
    // Root is not held back by folder permissions, so for root a file would be made and the case
    // would not fail.
    if (::geteuid() != 0)
        cases.push_back({"folder not writable", readOnly});

    const QString oldStore = file("oldstore");
    const QString oldIDs = file("oldids");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TmpDirSetting tmp(c.folder);
        // Files and values are set afresh in each round, so harm done in one case cannot hide in
        // the next.
        writeFile(oldStore, "1834E3A00\r\n");
        writeFile(oldIDs, "\"a\"\r\n");
        setProfileValue(Settings::TMPStorage, 1, oldStore);
        setProfileValue(Settings::TMPStorageBis, 1, oldIDs);
        try {
            (void)strGetTempFileName();
            ADD_FAILURE() << "a name was made";
        } catch (const pw::RuntimeError &e) {
            EXPECT_EQ(e.number(), 75);
        }
        // The renewal needs a new file before it touches anything old, so a failure here leaves
        // both values and both old files as they were.
        EXPECT_THROW(vRenewTMPStorage(1), pw::RuntimeError);
        EXPECT_EQ(profileValue(Settings::TMPStorage, 1), oldStore);
        EXPECT_EQ(profileValue(Settings::TMPStorageBis, 1), oldIDs);
        EXPECT_EQ(readFile(oldStore), "1834E3A00\r\n");
        EXPECT_EQ(readFile(oldIDs), "\"a\"\r\n");
        // A failed attempt must leave no half-made file; a folder that does not exist simply lists
        // nothing.
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files).filter("pws").size(), 0);
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TMPStoreTest, RenewWithoutUsableOldFileCopiesNothing)
{
    // New files go to a folder of their own, apart from the old files in the test folder, so the
    // two can be told apart by path.
    const QString tmp = file("tmp");
    QDir().mkpath(tmp);
    TmpDirSetting setting(tmp);
    struct Case {
        const char *what;
        // No value here means that nothing is written to the registry, unlike an empty text, which
        // is stored.
        std::optional<QString> oldValue;
    };
    const Case cases[] = {
        {"value missing", std::nullopt},
        {"value empty", QString()},
        {"file vanished", file("vanished")},
        {"names a folder", dir.path()},
    };
    // Each case uses a profile number of its own, 0 to 3, so no case sees the values of another.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.oldValue) {
            setProfileValue(Settings::TMPStorage, n, *c.oldValue);
            setProfileValue(Settings::TMPStorageBis, n, *c.oldValue);
        }
        vRenewTMPStorage(static_cast<std::int16_t>(n));
        for (const char *name : {Settings::TMPStorage, Settings::TMPStorageBis}) {
            const QString fresh = profileValue(name, n);
            // For a missing value the comparison is with empty text, so it still shows that a name
            // was stored.
            EXPECT_NE(fresh, c.oldValue.value_or(QString()));
            EXPECT_EQ(QFileInfo(fresh).absolutePath(), tmp);
            EXPECT_TRUE(QFileInfo(fresh).fileName().startsWith("pws"));
            EXPECT_TRUE(QFileInfo(fresh).isFile());
            EXPECT_EQ(readFile(fresh), "");
        }
        EXPECT_NE(profileValue(Settings::TMPStorage, n), profileValue(Settings::TMPStorageBis, n));
        ++n;
    }
    // The last case named this folder as the old file; renewal must not delete it.
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST_F(TMPStoreTest, RenewCopiesItemsAndDeletesOldFiles)
{
    const QString tmp = file("tmp");
    QDir().mkpath(tmp);
    TmpDirSetting setting(tmp);

    // A store written by a check, and a known-ID list written by the pop-up.
    const QString oldStore = file("pwsOLD1.tmp");
    {
        // Closed at the end of this block: the store must be complete and its lock given up before
        // it is read and renewed.
        pw::LockedFile store = openStoreForCheck(oldStore);
        TMPRecord b = sample();
        b.strSubject = QStringLiteral("second, with a comma");
        vWriteTMPRecord(QStringLiteral("<none>"), sample(), &store);
        vWriteTMPRecord(QStringLiteral("<none>"), b, &store);
    }
    const QByteArray storeBytes = readFile(oldStore);
    const QString oldIDs = file("pwsOLD2.tmp");
    // Quoted items, one with a comma inside, which tells reading by item from reading by line.
    writeFile(oldIDs, "\"1034.abc\"\r\n\"ID, with comma\"\r\n");
    setProfileValue(Settings::TMPStorage, 3, oldStore);
    setProfileValue(Settings::TMPStorageBis, 3, oldIDs);

    vRenewTMPStorage(3);

    const QString newStore = profileValue(Settings::TMPStorage, 3);
    const QString newIDs = profileValue(Settings::TMPStorageBis, 3);
    EXPECT_EQ(QFileInfo(newStore).absolutePath(), tmp);
    EXPECT_EQ(QFileInfo(newIDs).absolutePath(), tmp);
    // The encrypted lines hold neither quotes nor commas, so the store is copied byte for byte.
    EXPECT_EQ(readFile(newStore), storeBytes);
    // The quotes are used up in reading and not written again: "ID, with comma" is one item and
    // becomes one bare line.
    EXPECT_EQ(readFile(newIDs), "1034.abc\r\nID, with comma\r\n");
    EXPECT_FALSE(QFileInfo::exists(oldStore));
    EXPECT_FALSE(QFileInfo::exists(oldIDs));
    EXPECT_EQ(fileMode(newStore), 0600u);
    EXPECT_EQ(fileMode(newIDs), 0600u);
    // Other profiles are untouched.
    EXPECT_EQ(profileValue(Settings::TMPStorage, 0), "");
    EXPECT_EQ(profileValue(Settings::TMPStorage, 33), "");

    // Renewing again copies the unquoted lines as they are (the comma now splits).
    vRenewTMPStorage(3);
    // Without quotes the comma now parts two items and the blank after it is dropped, so two lines
    // become three.
    EXPECT_EQ(readFile(profileValue(Settings::TMPStorageBis, 3)), "1034.abc\r\nID\r\nwith comma\r\n");
    EXPECT_EQ(readFile(profileValue(Settings::TMPStorage, 3)), storeBytes);
    EXPECT_FALSE(QFileInfo::exists(newStore));
}

TEST_F(TMPStoreTest, RenewKeepsTheOldFilesWhenTheNewNameCannotBeStored)
{
    const QString tmp = file("tmp");
    QDir().mkpath(tmp);
    TmpDirSetting setting(tmp);
    const QString oldStore = file("pwsOLD1.tmp");
    const QString oldIDs = file("pwsOLD2.tmp");
    writeFile(oldStore, "1834E3A00\r\n");
    writeFile(oldIDs, "\"a@x\"\r\n\"b@x\"\r\n");
    setProfileValue(Settings::TMPStorage, 2, oldStore);
    setProfileValue(Settings::TMPStorageBis, 2, oldIDs);
    {
        // Shortens the wait for a busy registry to 100 ms, so the refused write raises soon.
        const testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        HiveWriteLock lock(registry.folder());
        ASSERT_TRUE(lock.held());
        // The new file is made and filled first, then its name is stored, and only then is the old
        // file deleted. With the store step refused, the old names and files must still be in
        // place; deleting earlier would lose the items.
        EXPECT_THROW(vRenewTMPStorage(2), pw::RuntimeError);
    }
    EXPECT_EQ(profileValue(Settings::TMPStorage, 2), oldStore);
    EXPECT_EQ(profileValue(Settings::TMPStorageBis, 2), oldIDs);
    EXPECT_EQ(readFile(oldStore), "1834E3A00\r\n");
    EXPECT_EQ(readFile(oldIDs), "\"a@x\"\r\n\"b@x\"\r\n");
    EXPECT_EQ(QDir(tmp).entryList(QDir::Files), QStringList{}) << "the new file is removed";

    // With the registry writable again the renewal goes through.
    vRenewTMPStorage(2);
    EXPECT_EQ(readFile(profileValue(Settings::TMPStorageBis, 2)), "a@x\r\nb@x\r\n");
    EXPECT_FALSE(QFileInfo::exists(oldIDs));
    // One file for each of the two values, with nothing left over from the failed attempt.
    EXPECT_EQ(QDir(tmp).entryList(QDir::Files).size(), 2);
}

TEST_F(TMPStoreTest, RenewKeepsTheOldFileWhenItsItemsCannotBeCopied)
{
    const QString tmp = file("tmp");
    QDir().mkpath(tmp);
    TmpDirSetting setting(tmp);
    // A link planted at the old name: nothing is read through it, nothing deleted.
    const QString target = file("target");
    writeFile(target, "\"mine\"\r\n");
    const QString oldIDs = file("pwsLINK.tmp");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(oldIDs).constData()), 0);
    // Only the known-ID value is set; the store value of profile 4 is missing, so that half of the
    // renewal just makes an empty file and succeeds.
    setProfileValue(Settings::TMPStorageBis, 4, oldIDs);
    // The link raises an error instead of counting as a vanished file, which would have been
    // replaced by an empty list.
    EXPECT_THROW(vRenewTMPStorage(4), pw::RuntimeError);
    EXPECT_EQ(profileValue(Settings::TMPStorageBis, 4), oldIDs);
    EXPECT_TRUE(QFileInfo(oldIDs).isSymLink());
    EXPECT_EQ(readFile(target), "\"mine\"\r\n");
    // The store file was renewed before; only the known-ID list's new file is gone.
    EXPECT_EQ(
        QDir(tmp).entryList(QDir::Files), QStringList{QFileInfo(profileValue(Settings::TMPStorage, 4)).fileName()});
}

TEST_F(TMPStoreTest, RelativeTemporaryFolderGivesAbsoluteNames)
{
    QDir().mkpath(file("rel/tmp"));
    // A relative TMPDIR is resolved against this folder. The names must come out absolute, because
    // a relative one kept in the registry would point elsewhere after a change of folder.
    CurrentFolder here(dir.path());
    struct Case {
        const char *tmpdir;
        const char *folder; // below the test folder
    };
    // The folder is joined on and only a slash at the end is dropped: "./rel" keeps its dot and
    // gives "/./rel".
    const Case cases[] = {{"rel/tmp", "/rel/tmp"}, {"rel/tmp/", "/rel/tmp"}, {"./rel", "/./rel"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tmpdir);
        TmpDirSetting tmp(QString::fromLatin1(c.tmpdir));
        EXPECT_EQ(pw::tempFolder(), dir.path() + QLatin1String(c.folder));
        const QString name = strGetTempFileName();
        EXPECT_TRUE(name.startsWith(dir.path() + QLatin1String(c.folder) + QStringLiteral("/pws")))
            << name.toStdString();
        EXPECT_TRUE(QFileInfo(name).isFile());
    }
}

TEST_F(TMPStoreTest, LongFieldsAreCutWhenStored)
{
    TMPRecord r = sample();
    r.strSubject = QString(1000000, QLatin1Char('s'));
    // A character of two UTF-16 units across the bound is left out whole.
    r.strFrom = QString(4095, QLatin1Char('f')) + QStringLiteral("\U0001F642tail");
    // 5000 characters, of which the first 4096 are kept.
    r.strMsgID = QString(5000, QLatin1Char('i'));
    const QString path = file("store");
    {
        pw::LockedFile store = openStoreForCheck(path);
        vWriteTMPRecord(QStringLiteral("<none>"), r, &store);
    }
    const QStringList lines = astrReadStoreLines(path);
    ASSERT_EQ(lines.size(), 1);
    TMPRecord read;
    ASSERT_TRUE(bReadTMPRecord(lines[0], read));
    EXPECT_EQ(read.strSubject, QString(4096, QLatin1Char('s')));
    // The bound is 4096 units. The 4095 letters leave room for one more, but the next character
    // needs two, so it is dropped whole; cutting through it would leave half a pair.
    EXPECT_EQ(read.strFrom, QString(4095, QLatin1Char('f')));
    EXPECT_EQ(read.strMsgID, QString(4096, QLatin1Char('i')));
    EXPECT_EQ(read.strBody, sample().strBody);
    // The three cut fields keep 4096 + 4095 + 4096 = 12287 characters. Even at two hexadecimal
    // digits for each that is under 25000, while the uncut subject alone has a million.
    EXPECT_LT(readFile(path).size(), 40000);
}

TEST_F(TMPStoreTest, LinesWithoutTheCipherTagGiveOneBoxPerFile)
{
    const QString good = RC4_Calc::strEncrypt(strTMPLine(sample()), Misc::strFixedKey());
    // Three lines without the tag, one good record and one empty line. The empty line gives
    // neither a record nor a box.
    const QStringList file1 = {"plain one", good, "plain two", "", "plain three"};
    // Shared by all lines of one file: the first bad line shows the box and sets the flag, and the
    // later ones stay silent. The caller has to reset it for each file.
    bool bShown = false;
    int records = 0;
    for (const QString &line : file1) {
        TMPRecord r;
        records += bReadTMPRecord(line, r, &bShown) ? 1 : 0;
    }
    EXPECT_EQ(records, 1);
    EXPECT_EQ(recorded.prompts(), QStringList{"Undeclared password type!"});
    // The next file read shows it again, once.
    bShown = false;
    for (const QString &line : QStringList{"x", "y"}) {
        TMPRecord r;
        EXPECT_FALSE(bReadTMPRecord(line, r, &bShown));
    }
    // The recorder was not cleared, so this is one box from the first file and one from the
    // second.
    EXPECT_EQ(recorded.prompts().size(), 2);
}

} // namespace
