// Deleting a profile is one registry transaction: every later profile moves down one
// number value by value as stored and the count is written, or nothing changes; the
// store file goes only once that is committed. Killed part-way, or refused by a hive
// another writer holds, nothing is half done.
#include "test_setupdesk_fixture.h"

#include "common/Misc.h"
#include "support/HiveWriteLock.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <thread>

using namespace setupdesk_test;
using testing_support::programPath;
using testing_support::writeFile;

namespace {

const QString kRefused = QStringLiteral("The settings could not be saved: the registry refused the value %1 (%2).");

// Every value under Profiles and the count, as stored (type and bytes).
std::map<QString, std::pair<long, QByteArray>> snapshot()
{
    std::map<QString, std::pair<long, QByteArray>> all;
    pw::reg::Key key;
    if (pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProfilesKey, pw::reg::KEY_READ, key)
        == pw::reg::ERROR_SUCCESS) {
        std::vector<pw::reg::ValueInfo> values;
        key.values(values);
        for (const auto &v : values)
            all[v.name.toLower()] = {v.type, v.data};
    }
    // Straight from the database: a writer killed between its commit and raising the
    // change counter leaves kept reads behind.
    pw::reg::Key product;
    long type = 0;
    QByteArray data;
    std::uint32_t size = 1 << 20;
    if (pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProductKey, pw::reg::KEY_READ, product)
            == pw::reg::ERROR_SUCCESS
        && product.queryValue("ConfNumber", &type, &data, &size) == pw::reg::ERROR_SUCCESS)
        all["<confnumber>"] = {type, data};
    return all;
}

const char *const kNames[] = {"ProfileID", "ConfName", "EServType", "UserName", "UserPassword", "INetServer",
    "INetPort", "ExFolder", "ExFolderID", "CheckMode", "EClient", "WhTime", "Alarm", "SoundOptionA", "SoundOptionB",
    "WavName", "RASDependent", "PopupWin", "RunEClient", "WaitEClient", "ProfileEnabled"};

// What the snapshot must be after profile cur of count was deleted.
std::map<QString, std::pair<long, QByteArray>> afterDeleting(
    std::map<QString, std::pair<long, QByteArray>> before, int cur, int count)
{
    auto after = before;
    for (int i = cur + 1; i < count; ++i)
        for (const char *name : kNames) {
            const QString from = Settings::numbered(name, i).toLower();
            const QString to = Settings::numbered(name, i - 1).toLower();
            if (before.contains(from))
                after[to] = before[from];
            else
                after.erase(to);
        }
    for (const char *name : kNames)
        after.erase(Settings::numbered(name, count - 1).toLower());
    after.erase(Settings::numbered("TMPStorage", count - 1).toLower());
    after["<confnumber>"] = {pw::reg::REG_SZ, pw::reg::szData(QString::number(count - 1))};
    return after;
}

class SetupdeskDelete : public SetupdeskTest {
protected:
    // count profiles written at once, with a store file for each of the first and last
    // few numbers.
    void manyProfiles(int count)
    {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        const long status = pw::reg::transact(HKEY_CURRENT_USER, [&](pw::reg::Transaction &t) {
            long s = t.setValue(
                Settings::strProductKey, "ConfNumber", pw::reg::REG_SZ, pw::reg::szData(QString::number(count)));
            for (int n = 0; n < count && s == pw::reg::ERROR_SUCCESS; ++n) {
                for (const char *name : kNames) {
                    const QString base = QString::fromLatin1(name);
                    // A password the window can decipher (an empty one), so loading says nothing.
                    const QString text = base == "ConfName" ? QStringLiteral("Profile %1").arg(n)
                        : base == "UserPassword"            ? QString()
                                                            : QStringLiteral("%1 of %2").arg(base).arg(n);
                    s = t.setValue(
                        Settings::strProfilesKey, Settings::numbered(name, n), pw::reg::REG_SZ, pw::reg::szData(text));
                    if (s != pw::reg::ERROR_SUCCESS)
                        break;
                }
                if (n < 3 || n >= count - 3) {
                    const QString store = storeFile(n);
                    writeFile(store, "s\r\n");
                    s = t.setValue(Settings::strProfilesKey, Settings::numbered("TMPStorage", n), pw::reg::REG_SZ,
                        pw::reg::szData(store));
                }
            }
            return s;
        });
        ASSERT_EQ(status, pw::reg::ERROR_SUCCESS);
    }
    QString storeFile(int n) const { return temp.path() + QStringLiteral("/pwsS%1.tmp").arg(n); }
};

// Values the window's controls would cut or change move exactly as stored: a name
// longer than an edit box holds, a number stored as REG_DWORD, a value that is missing.
TEST_F(SetupdeskDelete, LaterProfilesMoveDownValueByValueAsStored)
{
    setUser("ConfNumber", "3");
    storeProfile(0, "A");
    storeProfile(1, "B");
    storeProfile(2, QString(40000, QLatin1Char('c')), {{"UserPassword", "\x01odd"}});
    pw::reg::Key profiles;
    ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProfilesKey, pw::reg::KEY_ALL, profiles),
        pw::reg::ERROR_SUCCESS);
    ASSERT_EQ(profiles.setValue("CheckMode2", pw::reg::REG_DWORD, pw::reg::dwordData(1)), pw::reg::ERROR_SUCCESS);
    ASSERT_EQ(profiles.deleteValue("WhTime2"), pw::reg::ERROR_SUCCESS);
    writeFile(storeFile(2), "s\r\n");
    setProfile("TMPStorage", 2, storeFile(2));
    setProfile("TMPStorageBis", 2, temp.path() + "/known2");

    open();
    window->cbConfNum_Select(1); // saves the profile shown before
    const auto before = snapshot();
    window->keyDelConf_Click();

    EXPECT_EQ(snapshot(), afterDeleting(before, 1, 3));
    EXPECT_EQ(profile("ConfName", 1).size(), 40000);
    EXPECT_FALSE(profileExists("WhTime", 1));
    EXPECT_EQ(vntProfileValue("CheckMode", 1), RegValue::integer(1));
    // The known-ID value stays with its number; the store file went after the commit.
    EXPECT_EQ(profile("TMPStorageBis", 2), temp.path() + "/known2");
    EXPECT_FALSE(QFile::exists(storeFile(2)));
    EXPECT_EQ(listEntries().size(), 2);
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 1);
    // The question, then what loading the moved profile's odd password says.
    ASSERT_FALSE(boxes.prompts().isEmpty());
    EXPECT_EQ(boxes.prompts()[0], "WARNING! Do you really want to delete this configuration?");
}

// Another program adds a profile while the window is open (as pwdemo-setup does): the
// window's save keeps it counted. Before, ConfNumber went back to the window's own count
// and the notifier never checked the new profile.
TEST_F(SetupdeskDelete, SaveKeepsCountingAProfileAnotherProgramAdded)
{
    manyProfiles(2);
    open();
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ProfileID2", "77", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "ConfName2", "Added meanwhile", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber", "3", REG_SZ);
    txt("txtConfName")->setText("Renamed");
    window->cbConfNum_Select(1); // saves the profile shown before
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber").toText(), "3");
    EXPECT_EQ(vntProfileValue("ConfName", 0).toText(), "Renamed");
    EXPECT_EQ(vntProfileValue("ConfName", 2).toText(), "Added meanwhile");
    EXPECT_EQ(vntProfileValue("ProfileID", 2).toText(), "77");
}

// A save the registry refuses writes nothing at all (the options and the profile go
// together), and says so in one box.
TEST_F(SetupdeskDelete, ARefusedSaveWritesNothingAndSaysSoOnce)
{
    manyProfiles(2);
    open();
    const auto before = snapshot();
    const QString startup = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "RunAtStartup").toText();
    txt("txtConfName")->setText("Renamed");
    boxes.clear();
    {
        testing_support::HiveWriteLock lock(registry.folder());
        ASSERT_TRUE(lock.held());
        testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        window->cbConfNum_Select(1);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "RunAtStartup").toText(), startup);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt, kRefused.arg("ExternLang", Misc::strRegErrorText(pw::reg::ERROR_BUSY)));
}

TEST_F(SetupdeskDelete, ARefusedDeletionLeavesEveryProfileAndFileAsTheyWere)
{
    manyProfiles(5);
    open();
    window->cbConfNum_Select(1); // saves the profile shown before
    const auto before = snapshot();
    const QStringList entries = listEntries();
    {
        testing_support::HiveWriteLock lock(registry.folder());
        ASSERT_TRUE(lock.held());
        testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        window->keyDelConf_Click();
    }
    // The other writer has let go: nothing goes on by itself.
    EXPECT_EQ(snapshot(), before);
    for (int n : {0, 1, 2, 4})
        EXPECT_TRUE(QFile::exists(storeFile(n))) << n;
    EXPECT_EQ(listEntries(), entries);
    EXPECT_EQ(combo("cbConfNum")->currentIndex(), 1);
    EXPECT_EQ(txt("txtConfName")->text(), "Profile 1");
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].prompt, kRefused.arg("ProfileID1", Misc::strRegErrorText(pw::reg::ERROR_BUSY)));
    EXPECT_EQ(boxes.boxes()[1].style, pw::vbCritical | pw::vbOKOnly);

    // Asked again once the hive is free, the same profile goes.
    window->keyDelConf_Click();
    EXPECT_EQ(snapshot(), afterDeleting(before, 1, 5));
    EXPECT_FALSE(QFile::exists(storeFile(4)));
    EXPECT_EQ(txt("txtConfName")->text(), "Profile 2");
}

// Another process's write holds the hive and lets go while the deletion waits for it:
// the deletion builds on what that writer committed and completes whole.
TEST_F(SetupdeskDelete, AWriterThatLetsGoWhileTheDeletionWaits)
{
    manyProfiles(4);
    open();
    window->cbConfNum_Select(0);
    vRegCreateKey(HKEY_CURRENT_USER, "Software\\Stress");
    testing_support::HiveHeldByAnotherProcess holder("X", "y");
    ASSERT_TRUE(holder.held());
    holder.release("commit");
    window->keyDelConf_Click();
    EXPECT_EQ(holder.status(), "0");
    EXPECT_EQ(profile("ConfName", 0), "Profile 1");
    EXPECT_EQ(profile("ConfName", 2), "Profile 3");
    EXPECT_FALSE(profileExists("ConfName", 3));
    EXPECT_EQ(user("ConfNumber"), "3");
    EXPECT_EQ(boxes.boxes().size(), 1u); // the question only
}

// The window deleting a profile in a process of its own, killed at several moments of
// the deletion: afterwards the hive holds every profile as before, with its store file,
// or the deletion whole.
TEST_F(SetupdeskDelete, KilledPartWayTheDeletionHappenedWholeOrNotAtAll)
{
    constexpr int kCount = 600;
    constexpr int kCur = 0; // shown at the start: nothing is saved before the deletion
    QProcessEnvironment env = testing_support::killedAtAnyMoment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("POSTWARDEN_REGISTRY", registry.folder());
    int whole = 0;
    int none = 0;
    for (int delayMs : {0, 5, 20, 40, 60, 80, 100, 150, -1}) {
        SCOPED_TRACE(delayMs);
        manyProfiles(kCount);
        const auto before = snapshot();
        ASSERT_EQ(before.size(), static_cast<std::size_t>(kCount * 21 + 6 + 1));
        QProcess deleter;
        deleter.setProcessEnvironment(env);
        deleter.start(programPath("setupdesk_deleter"), {QString::number(kCur)});
        QByteArray line;
        do
            line = testing_support::nextLine(deleter, 20000);
        while (!line.isEmpty() && line != "deleting");
        ASSERT_EQ(line, "deleting") << deleter.readAllStandardError().toStdString();
        if (delayMs >= 0) {
            // The moment of the kill is what this case is about.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(static_cast<pid_t>(deleter.processId()), SIGKILL);
        }
        if (delayMs < 0) {
            do
                line = testing_support::nextLine(deleter, 20000);
            while (!line.isEmpty() && !line.startsWith("deleted"));
            std::printf("%s ms\n", line.constData());
        }
        ASSERT_TRUE(deleter.waitForFinished(20000));
        const auto after = snapshot();
        if (after == before) {
            ++none;
            EXPECT_TRUE(QFile::exists(storeFile(kCount - 1)));
        } else {
            ++whole;
            EXPECT_TRUE(after == afterDeleting(before, kCur, kCount)) << "the deletion was half done";
        }
        if (delayMs < 0) {
            EXPECT_EQ(after, afterDeleting(before, kCur, kCount));
            EXPECT_FALSE(QFile::exists(storeFile(kCount - 1)));
        }
        // The next round starts from the full set again.
        pw::reg::Key product;
        ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProductKey, pw::reg::KEY_ALL, product),
            pw::reg::ERROR_SUCCESS);
        product.deleteTree("Profiles");
    }
    std::printf("killed before the commit %d, after it %d\n", none, whole);
}

} // namespace
