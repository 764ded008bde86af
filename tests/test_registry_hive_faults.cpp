// Hives that cannot be used as usual: one its owner made read-only (read, never
// written), and one that is damaged (said once, never taken for "nothing configured").
// The programs run as separate processes against real hive files.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

constexpr uid_t kNobody = 65534;
const QString kProduct = QStringLiteral("Software\\Kestrelby\\Postwarden");

std::string str(const QByteArray &b)
{
    return b.toStdString();
}

// A registry folder in a place another user can reach, with the programs copied
// beside it (the build folder may lie where that user cannot go).
class HivePlace {
public:
    HivePlace()
    {
        ::chmod(QFile::encodeName(m_base.path()).constData(), 0755);
        QDir(m_base.path()).mkpath(QStringLiteral("bin"));
        m_previous = qgetenv("POSTWARDEN_REGISTRY");
        qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(folder()));
    }
    ~HivePlace() { qputenv("POSTWARDEN_REGISTRY", m_previous); }

    QString base() const { return m_base.path(); }
    QString folder() const { return m_base.path() + QStringLiteral("/registry"); }
    QString hive(const char *name) const { return folder() + QLatin1Char('/') + QLatin1String(name) + ".db"; }

    QString program(const QString &name) const
    {
        const QString copy = base() + QStringLiteral("/bin/") + name;
        if (!QFile::exists(copy))
            QFile::copy(programPath(name), copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        return copy;
    }

    RunResult pwreg(const QStringList &args) const { return runProgram(programPath("pwreg"), args); }

private:
    QTemporaryDir m_base;
    QByteArray m_previous;
};

// Runs a program as a user whom file modes bind: as root, under another uid that owns
// the given paths; otherwise as we are.
RunResult runBoundByModes(const QString &program, const QStringList &args, const QStringList &owned)
{
    if (::geteuid() != 0)
        return runProgram(program, args);
    for (const QString &path : owned) {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path});
    }
    QStringList full{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
        QStringLiteral("--clear-groups"), QStringLiteral("--"), program};
    full << args;
    return runProgram(QStringLiteral("setpriv"), full);
}

bool waitForFile(const QString &path, int ms)
{
    return testing_support::waitFor([&path] { return QFile::exists(path); }, ms);
}

TEST(ReadOnlyHive, IsReadAndRefusesWrites)
{
    HivePlace place;
    const QString hklm = QStringLiteral("HKLM\\") + kProduct;
    ASSERT_EQ(place.pwreg({"add", hklm, "/v", "HomeDir", "/d", "/opt/postwarden/share/", "/f"}).exitCode, 0);
    ASSERT_EQ(place.pwreg({"add", "HKCU\\" + kProduct, "/v", "RunAtStartup", "/d", "1", "/f"}).exitCode, 0);
    ASSERT_EQ(place.pwreg({"add", "HKCU\\" + kProduct, "/v", "ConfNumber", "/d", "1", "/f"}).exitCode, 0);
    // The notifier the loader starts leaves a mark beside itself.
    const QString notifier = place.base() + QStringLiteral("/notifier/notify");
    writeFile(notifier, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod(QFile::encodeName(notifier).constData(), 0755);
    ASSERT_EQ(place.pwreg({"add", hklm, "/v", "NotifyPrg", "/d", notifier, "/f"}).exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(place.hive("HKEY_LOCAL_MACHINE")).constData(), 0400), 0);
    const QStringList owned{place.folder(), place.base() + QStringLiteral("/notifier")};
    const QString pwreg = place.program("pwreg");

    RunResult r = runBoundByModes(pwreg, {"query", hklm, "/v", "HomeDir"}, owned);
    EXPECT_EQ(r.exitCode, 0) << str(r.err);
    EXPECT_EQ(str(r.out), "HomeDir\tREG_SZ\t/opt/postwarden/share/\n");

    // Writes fail as on a protected key, and leave the value as it was.
    const std::vector<QStringList> writes = {
        {"add", hklm, "/v", "HomeDir", "/d", "/tmp/elsewhere/", "/f"},
        {"add", hklm + "\\New"},
        {"delete", hklm, "/v", "HomeDir", "/f"},
        {"delete", hklm, "/f"},
    };
    for (const QStringList &w : writes) {
        SCOPED_TRACE(w.join(' ').toStdString());
        r = runBoundByModes(pwreg, w, owned);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(str(r.err), "ERROR: Access is denied.\n");
    }
    r = runBoundByModes(pwreg, {"query", hklm, "/s"}, owned);
    EXPECT_EQ(str(r.out),
        "HKEY_LOCAL_MACHINE\\Software\\Kestrelby\\Postwarden\n"
        "HomeDir\tREG_SZ\t/opt/postwarden/share/\n"
        "NotifyPrg\tREG_SZ\t"
            + notifier.toStdString() + "\n\n");
    // The user's own hive beside it stays writable.
    r = runBoundByModes(pwreg, {"add", "HKCU\\Software\\Other", "/v", "A", "/d", "1"}, owned);
    EXPECT_EQ(r.exitCode, 0) << str(r.err);

    // A program reads the installation values through the common layer.
    r = runBoundByModes(place.program("startgate"), {}, owned);
    EXPECT_EQ(r.exitCode, 0) << str(r.err);
    EXPECT_TRUE(waitForFile(notifier + ".ran", 5000)) << str(r.err);
}

// Hive bytes that no longer make a database.
enum class Damage { Overwritten, Truncated };

struct DamageCase {
    const char *name;
    Damage damage;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedHive : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override
    {
        // A profile's worth of values, enough pages that a cut loses some.
        const QString profiles = "HKCU\\" + kProduct + "\\Profiles";
        ASSERT_EQ(place.pwreg({"add", "HKCU\\" + kProduct, "/v", "ConfNumber", "/d", "1", "/f"}).exitCode, 0);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(place
                          .pwreg({"add", profiles, "/v", QStringLiteral("Filler%1").arg(i), "/d",
                              QString(300, QLatin1Char(static_cast<char>('a' + i % 26))), "/f"})
                          .exitCode,
                0);
        hive = place.hive("HKEY_CURRENT_USER");
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 16384);
        if (GetParam().damage == Damage::Truncated) {
            ASSERT_TRUE(f.resize(8192));
        } else {
            ASSERT_TRUE(f.seek(0));
            f.write(QByteArray(4096, 'x'));
        }
        f.close();
        damaged = readFile(hive);
        expectedLine = "The settings in " + hive.toUtf8() + " cannot be read: The Registry Database is corrupt!\n";
    }

    // The program's one line about the hive, and nothing written to it.
    void expectSaidOnce(const RunResult &r, const char *program)
    {
        const QByteArray line = QByteArray(program) + ": " + expectedLine;
        EXPECT_EQ(r.err.count(line), 1) << str(r.err);
        EXPECT_EQ(r.err.count("cannot be read"), 1) << str(r.err);
        EXPECT_EQ(readFile(hive), damaged);
    }

    HivePlace place;
    QString hive;
    QByteArray damaged;
    QByteArray expectedLine;
};

TEST_P(DamagedHive, PwregSaysTheDatabaseIsCorrupt)
{
    const RunResult r = place.pwreg({"query", "HKCU\\" + kProduct, "/v", "ConfNumber"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(str(r.err), "ERROR: The registry database is corrupt.\n");
}

TEST_P(DamagedHive, CheckerSaysSoOnce)
{
    const RunResult r = runProgram(programPath("popsentry"), {});
    EXPECT_EQ(r.exitCode, 0);
    expectSaidOnce(r, "popsentry");
}

TEST_P(DamagedHive, NotifierEndsInsteadOfFindingNoProfile)
{
    const RunResult r = runProgram(programPath("pwnotify"), {"--once"});
    EXPECT_EQ(r.exitCode, 1);
    expectSaidOnce(r, "pwnotify");
    EXPECT_TRUE(r.out.contains("end: the settings cannot be read (The Registry Database is corrupt!)\n")) << str(r.out);
    EXPECT_FALSE(r.out.contains("enabled profile(s)")) << str(r.out);
}

TEST_P(DamagedHive, LoaderOffersNoFirstLaunch)
{
    const RunResult r = runProgram(programPath("startgate"), {});
    EXPECT_EQ(r.exitCode, 1);
    expectSaidOnce(r, "startgate");
    EXPECT_FALSE(r.err.contains("First launch")) << str(r.err);
}

TEST_P(DamagedHive, PopupSaysSoOnceThoughItReadsManyValues)
{
    QProcess popup;
    popup.start(programPath("newmailpane"), {"0"});
    ASSERT_TRUE(popup.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // The window stays open: read what it says, then ask it to end.
    while (!err.contains(expectedLine) && t.elapsed() < 20000) {
        popup.waitForReadyRead(200);
        err += popup.readAllStandardError();
    }
    QThread::msleep(300); // time for a second line, were there one
    popup.terminate();
    ASSERT_TRUE(popup.waitForFinished(10000));
    RunResult r;
    r.err = err + popup.readAllStandardError();
    expectSaidOnce(r, "newmailpane");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedHive,
    ::testing::Values(DamageCase{"overwritten", Damage::Overwritten}, DamageCase{"truncated", Damage::Truncated}),
    [](const auto &test) { return std::string(test.param.name); });

// In the program itself: a missing value is no fault, a damaged hive is one, kept with
// its status and shown in one box.
TEST(HiveFault, MissingValueIsNoFaultDamagedHiveIs)
{
    using namespace modRegistryAccess;
    HivePlace place;
    RecordedBoxes boxes;
    vRegCreateKey(HKEY_LOCAL_MACHINE, kProduct);
    EXPECT_TRUE(vntRegQueryValue(HKEY_LOCAL_MACHINE, kProduct, "NoSuchValue").isEmpty());
    EXPECT_TRUE(vntRegQueryValue(HKEY_LOCAL_MACHINE, "No\\Such\\Key", "A").isEmpty());
    EXPECT_EQ(lHiveFault(HKEY_LOCAL_MACHINE), 0);
    EXPECT_TRUE(boxes.boxes().empty());

    // The classes hive is never opened before in this program: damage it first.
    writeFile(place.hive("HKEY_CLASSES_ROOT"), QByteArray(8192, 'x'));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(vntRegQueryValue(HKEY_CLASSES_ROOT, "msgfile", "A").isEmpty());
    EXPECT_EQ(lHiveFault(HKEY_CLASSES_ROOT), 1009);
    EXPECT_EQ(lHiveFault(HKEY_LOCAL_MACHINE), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt,
        "The settings in " + place.hive("HKEY_CLASSES_ROOT") + " cannot be read: The Registry Database is corrupt!");
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbCritical);
}

} // namespace
