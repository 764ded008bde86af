// The registry layer against real hive files in a throwaway folder.
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"
#include "support/HiveWriteLock.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace modRegistryAccess;
using pw::reg::Key;
using testing_support::HiveWriteLock;
using testing_support::TempRegistry;

namespace {

// Most tests work under this path. Settings::strCompanyKey names one of its parents, so creating
// this key also creates that one, which several tests rely on.
const QString kKey = Settings::strProductKey;

// GoogleTest builds a new fixture object for each test, so each one gets its own TempRegistry and
// must create the keys it needs. Nothing written in one test can be relied on in another.
class RegistryTest : public ::testing::Test {
protected:
    TempRegistry registry;

    void createProductKey() { vRegCreateKey(HKEY_CURRENT_USER, kKey); }

    // Stores raw bytes of any type, as another tool could.
    void storeRaw(const QString &name, long type, const QByteArray &data)
    {
        // Writing through Key directly skips the conversions of vRegSetKeyValue, so the type and
        // bytes land exactly as given, even ones that function would not produce. A failed ASSERT
        // here leaves only this helper; the calling test carries on.
        Key key;
        ASSERT_EQ(Key::create(HKEY_CURRENT_USER, kKey, pw::reg::KEY_ALL, key), 0);
        ASSERT_EQ(key.setValue(name, type, data), 0);
    }
};

TEST_F(RegistryTest, MissingKeyOrValueReadsEmpty)
{
    // Two different absences must look the same to a caller: first the key itself is missing, then
    // the key exists but the value does not.
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "ConfNumber").isEmpty());
    createProductKey();
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "ConfNumber").isEmpty());
}

TEST_F(RegistryTest, FolderAndFilesArePrivate)
{
    // The hive file is looked at only after a key has been created in it. The mask 0777 drops the
    // file type bits from st_mode, leaving just the permissions to compare.
    createProductKey();
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(registry.folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(registry.folder() + "/HKEY_CURRENT_USER.db").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, WriteUnderMissingKeyIsLostThenWorksAfterCreate)
{
    // The call hands back no status, so the lost write shows only by reading back. The two opens
    // that follow check that the failed write did not create the key, or its parent, as a side
    // effect.
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "ConfNumber", "2", REG_SZ);
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "ConfNumber").isEmpty());
    Key key;
    EXPECT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_READ, key), pw::reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        Key::open(HKEY_CURRENT_USER, Settings::strCompanyKey, pw::reg::KEY_READ, key), pw::reg::ERROR_FILE_NOT_FOUND);

    createProductKey();
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "ConfNumber", "2", REG_SZ);
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "ConfNumber"), RegValue::text("2"));
    // The parents were created too.
    EXPECT_EQ(Key::open(HKEY_CURRENT_USER, Settings::strCompanyKey, pw::reg::KEY_READ, key), 0);
}

TEST_F(RegistryTest, CreateKeepsExistingValues)
{
    createProductKey();
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "LastID", "7", REG_SZ);
    // Creating a key that already exists must act as a plain open. Callers can therefore create
    // before every write without wiping what is stored.
    createProductKey();
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "LastID"), RegValue::text("7"));
}

TEST_F(RegistryTest, NamesIgnoreLetterCase)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "TMPstorage3", "/tmp/a", REG_SZ);
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "TMPStorage3"), RegValue::text("/tmp/a"));
    // The key path is folded as well as the value name: every part of this path may differ in case
    // from the one used for writing.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\kestrelby\\POSTWARDEN\\profiles", "tmpstorage3"),
        RegValue::text("/tmp/a"));
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "TMPSTORAGE3");
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "TMPStorage3").isEmpty());
    // Case folding goes beyond ASCII.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "Übel", "1", REG_SZ);
    // Finding "Übel" as "üBEL" needs Ü and ü to fold together, which a comparison that folds only
    // A to Z would miss.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "üBEL"), RegValue::text("1"));
}

TEST_F(RegistryTest, TextAndDwordRoundTrip)
{
    createProductKey();
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "Empty", "", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "Text", "5", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "Dword", 5, REG_DWORD);
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "Negative", -3, REG_DWORD);
    vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "Unicode", QStringLiteral("Zürich ✓"), REG_SZ);

    const RegValue empty = vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Empty");
    // An empty string that was stored is still text, unlike a missing value, for which isEmpty()
    // holds. Code that tells "set to nothing" from "never set" depends on this difference.
    EXPECT_TRUE(empty.isText());
    EXPECT_EQ(empty.toText(), "");
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Text"), RegValue::text("5"));
    // The stored type decides what comes back: 5 written as REG_DWORD reads as an integer, while
    // "5" written as REG_SZ stays text. The -3 below checks that the sign survives the 32-bit
    // form.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Dword"), RegValue::integer(5));
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Negative"), RegValue::integer(-3));
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Unicode"), RegValue::text(QStringLiteral("Zürich ✓")));
}

TEST_F(RegistryTest, StoredBytesAreThoseOfTheWrite)
{
    createProductKey();
    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_ALL, key), 0);
    EXPECT_EQ(lRegWriteValue(key, "S", REG_SZ, "abc"), 0);
    EXPECT_EQ(lRegWriteValue(key, "Z", REG_SZ, "0"), 0);
    EXPECT_EQ(lRegWriteValue(key, "F", REG_SZ, true), 0);
    EXPECT_EQ(lRegWriteValue(key, "Other", 3, "abc"), 0); // not handled: nothing stored
    long type = 0;
    std::uint32_t size = 0;
    // With a null data pointer the query reports just the type and size. The size counts the
    // terminating zero byte: "abc" takes 3 + 1 = 4 bytes, and "0" takes 1 + 1 = 2.
    ASSERT_EQ(key.queryValue("S", &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(key.queryValue("Z", &type, nullptr, &size), 0);
    EXPECT_EQ(size, 2u);
    // lRegWriteValue returned 0 for this value too, so its success status does not prove that
    // something was stored; only the query shows it.
    EXPECT_EQ(key.queryValue("Other", &type, nullptr, &size), pw::reg::ERROR_FILE_NOT_FOUND);
    RegValue v;
    EXPECT_EQ(lRegReadValue(key, "F", v), 0);
    // A boolean written as REG_SZ is stored as the word "True", whereas the same boolean written
    // as REG_DWORD becomes -1.
    EXPECT_EQ(v, RegValue::text("True"));
}

TEST_F(RegistryTest, DwordWriteConvertsAndRounds)
{
    createProductKey();
    struct Case {
        RegData in;
        std::int32_t out;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Text is
    // parsed with surrounding blanks ignored and then rounded the same way, so "7.5" gives 8.
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {"  12 ", 12}, {"7.5", 8}, {true, -1}, {false, 0}};
    for (const Case &c : cases) {
        vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "D", c.in, REG_DWORD);
        EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "D"), RegValue::integer(c.out)) << c.out;
    }
    EXPECT_THROW(vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "D", "abc", REG_DWORD), pw::RuntimeError);
    // 4294967296 is 2 to the power 32, one more than 32 bits can hold. It must raise an error;
    // cutting it to its low 32 bits would silently store 0.
    EXPECT_THROW(vRegSetKeyValue(HKEY_CURRENT_USER, kKey, "D", 4294967296.0, REG_DWORD), pw::RuntimeError);
}

TEST_F(RegistryTest, UnhandledTypesAndEmptyDataReadAsEmpty)
{
    storeRaw("Binary", pw::reg::REG_BINARY, QByteArray("\x01\x02", 2));
    storeRaw("Expand", pw::reg::REG_EXPAND_SZ, pw::reg::szData("%HOME%"));
    // The explicit length 5 keeps the zero bytes inside the data. Without it QByteArray would stop
    // at the first zero and store just "a".
    storeRaw("Multi", pw::reg::REG_MULTI_SZ, QByteArray("a\0b\0\0", 5));
    storeRaw("NoData", REG_SZ, QByteArray());
    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_READ, key), 0);
    for (const char *name : {"Binary", "Expand", "Multi"}) {
        RegValue v;
        // The status -1 marks a type the reader does not handle. vntRegQueryValue hides that
        // status, so through it such a value looks the same as a missing one.
        EXPECT_EQ(lRegReadValue(key, name, v), -1) << name;
        EXPECT_TRUE(v.isEmpty()) << name;
        EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, name).isEmpty()) << name;
    }
    // The variable is filled beforehand to show that a value with no data reports success without
    // touching the output. A caller that reuses a variable would see its old content.
    RegValue v = RegValue::text("kept");
    EXPECT_EQ(lRegReadValue(key, "NoData", v), 0);
    EXPECT_EQ(v, RegValue::text("kept")); // left as it was
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "NoData").isEmpty());
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites)
{
    createProductKey();
    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_READ, key), 0);
    // The refusal comes from the access the handle was opened with, not from the file: other tests
    // write the same key through a KEY_ALL handle.
    EXPECT_EQ(key.setValue("X", REG_SZ, pw::reg::szData("1")), pw::reg::ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HivesAreSeparate)
{
    vRegCreateKey(HKEY_LOCAL_MACHINE, kKey);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, kKey, "HomeDir", "/usr/share/postwarden/", REG_SZ);
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "HomeDir").isEmpty());
    EXPECT_EQ(vntRegQueryValue(HKEY_LOCAL_MACHINE, kKey, "HomeDir").toText(), "/usr/share/postwarden/");
}

TEST_F(RegistryTest, DeleteTreeRemovesSubkeysAndValues)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "DoIt0", "1", REG_SZ);
    Key root;
    // An empty path opens the root of the hive, from which deleteTree can remove the product key
    // itself along with everything below it.
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, "", pw::reg::KEY_ALL, root), 0);
    EXPECT_EQ(root.deleteTree(Settings::strProductKey), 0);
    Key key;
    EXPECT_EQ(
        Key::open(HKEY_CURRENT_USER, Settings::strFlashKey, pw::reg::KEY_READ, key), pw::reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Key::open(HKEY_CURRENT_USER, Settings::strCompanyKey, pw::reg::KEY_READ, key), 0);
    // Making the key again checks that the old values were really removed. Had they merely been
    // left without a key, "DoIt0" could show up again here.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, "DoIt0").isEmpty());
}

// Deleting a tree under a key first reads where the key is: only a key that is gone reads
// as deleted; a hive that cannot be read says so.
TEST_F(RegistryTest, DeleteTreeTellsAGoneKeyFromAnUnreadableHive)
{
    enum class Fault { KeyGone, HiveDamaged };
    struct Case {
        const char *name;
        Fault fault;
        long expected;
    };
    // The damaged hive stays open in this process: last.
    const Case cases[] = {
        {"key deleted by another handle", Fault::KeyGone, pw::reg::ERROR_KEY_DELETED},
        {"hive damaged under the open key", Fault::HiveDamaged, pw::reg::ERROR_BADDB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are made anew in each round, because the first case deletes the whole product
        // tree.
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, "DoIt0", "1", REG_SZ);
        Key product;
        // This handle is opened before the fault is caused, so deleteTree below meets the fault
        // through a key that was sound when opened.
        ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_ALL, product), 0);
        if (c.fault == Fault::KeyGone) {
            Key root;
            ASSERT_EQ(Key::open(HKEY_CURRENT_USER, "", pw::reg::KEY_ALL, root), 0);
            ASSERT_EQ(root.deleteTree(kKey), 0);
        } else {
            // Another program moves everything into the database file (which makes every
            // open connection drop what it cached); then every page past the first, where
            // the keys lie, is overwritten.
            const QString file = registry.folder() + QStringLiteral("/HKEY_CURRENT_USER.db");
            sqlite3 *other = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
            // Pages still in the write-ahead log would be read in place of those in the database
            // file and hide the damage. TRUNCATE copies them into the file and empties the log.
            const int rc = sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            // Closing comes before the check of rc, so a failed checkpoint does not leave the
            // connection open when the ASSERT returns.
            sqlite3_close(other);
            ASSERT_EQ(rc, SQLITE_OK);
            QFile hive(file);
            ASSERT_TRUE(hive.open(QIODevice::ReadWrite));
            // The size must exceed 4096, or there would be nothing past the first page to
            // overwrite and the computed length would not be positive.
            ASSERT_GT(hive.size(), 4096);
            ASSERT_TRUE(hive.seek(4096));
            ASSERT_EQ(hive.write(QByteArray(hive.size() - 4096, 'x')), hive.size() - 4096);
        }
        EXPECT_EQ(product.deleteTree(QStringLiteral("Flash")), c.expected);
    }
}

TEST(RegErrorText, Table)
{
    struct Case {
        long code;
        const char *text;
    };
    const Case cases[] = {
        {2, "Bad Key Name!"},
        {1010, "Bad Key Name!"},
        {4, "Can't Read Key"},
        {1012, "Can't Read Key"},
        {5, "Access to this key is denied."},
        {8, "Out of memory"},
        {14, "Out of memory"},
        {87, "Invalid Parameter"},
        {234, "Error - There is more data than the buffer can handle!"},
        {1009, "The Registry Database is corrupt!"},
        {1015, "The Registry Database is corrupt!"},
        {1011, "Can't Open Key"},
        {1013, "Can't Write Key"},
        {112, "There is not enough space on the disk."},
        {170, "The registry is busy: another program kept it locked too long."},
        {6, "Undefined Key Error Code 6!"},
        {-1, "Undefined Key Error Code-1!"},
        {0, "Undefined Key Error Code 0!"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Misc::strRegErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

} // namespace

namespace {

// A whole list replaced in one transaction: old values gone, new ones there, and under a
// missing key nothing at all.
TEST_F(RegistryTest, ReplaceValuesInOneTransaction)
{
    const QString list = kKey + QStringLiteral("\\List");
    // The first list names the values to delete, the second holds those to write. Under a missing
    // key both are dropped without an error and the key is not created.
    vRegReplaceValues(HKEY_CURRENT_USER, list, {}, {{"Count", "1"}});
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, list, "Count").isEmpty());

    vRegCreateKey(HKEY_CURRENT_USER, list);
    for (int k = 1; k <= 3; ++k)
        vRegSetKeyValue(
            HKEY_CURRENT_USER, list, QStringLiteral("Item%1").arg(k), QStringLiteral("old%1").arg(k), REG_SZ);
    // "ITEM2" removes Item2, and the absent Item9 is no error. Deletion must come before writing:
    // in the other order the new Item1 and item2 would be deleted again. Count, Item1 and item2
    // remain.
    vRegReplaceValues(HKEY_CURRENT_USER, list, {"Item1", "ITEM2", "Item3", "Item9"},
        {{"Count", "2"}, {"Item1", "new one"}, {"item2", ""}});
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, list, "Count"), RegValue::text("2"));
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, list, "Item1"), RegValue::text("new one"));
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, list, "Item2"), RegValue::text(""));
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, list, "Item3").isEmpty());

    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, list, pw::reg::KEY_ALL, key), 0);
    std::vector<pw::reg::ValueInfo> values;
    ASSERT_EQ(key.values(values), 0);
    ASSERT_EQ(values.size(), 3u);
    // The new spelling shows that the old row was replaced; an update in place could have kept the
    // name "Item2".
    EXPECT_EQ(values[2].name, "item2"); // deleted first, then written anew
    EXPECT_EQ(values[2].type, pw::reg::REG_SZ);

    // Read-only access is refused and changes nothing.
    Key readOnly;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, list, pw::reg::KEY_READ, readOnly), 0);
    // Key is called directly because it returns a status. Had the call been let through, it would
    // have deleted Item1, which the next read rules out.
    EXPECT_EQ(readOnly.replaceValues({"Item1"}, {}), pw::reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, list, "Item1"), RegValue::text("new one"));
}

TEST_F(RegistryTest, AWriteWaitsForAnotherProgramsWriteThenGivesUp)
{
    createProductKey();
    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, kKey, pw::reg::KEY_ALL, key), 0);

    // The usual wait outlasts a writer that ends after a moment: the value is written.
    auto other = std::make_unique<HiveWriteLock>(registry.folder());
    // Without the lock really held, the write below would succeed at once and the test would say
    // nothing about waiting.
    ASSERT_TRUE(other->held());
    // The thread destroys the lock through a reference to the local pointer, so this function must
    // leave that pointer alone until join().
    std::thread ending([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.reset();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(key.setValue("Waited", pw::reg::REG_SZ, pw::reg::szData("yes")), 0);
    // The bound is 250 and not 300 because the clock starts after the thread does, so part of its
    // sleep may already be over.
    EXPECT_GE(clock.elapsed(), 250);
    // The checks since the thread began are EXPECTs, which do not return early. Leaving the
    // function before this join would destroy a running std::thread and end the whole program.
    ending.join();
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Waited"), RegValue::text("yes"));

    // A writer that stays past the wait: the write fails after it, and nothing is written.
    const testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(200));
    HiveWriteLock stuck(registry.folder());
    ASSERT_TRUE(stuck.held());
    clock.restart();
    // The key was opened before the wait was shortened, so the new limit must reach a hive that is
    // already open.
    EXPECT_EQ(key.setValue("Refused", pw::reg::REG_SZ, pw::reg::szData("no")), pw::reg::ERROR_BUSY);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 5000) << "the hive already open kept the usual ten seconds";
    // The lock is still held during this read: a writer in another connection holds up writes but
    // not reads.
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, kKey, "Refused").isEmpty());
}

} // namespace
