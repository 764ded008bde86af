// The pwreg tool, run as a program against a throwaway registry folder.
#include "common/RegValue.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using pw::reg::HKEY_CURRENT_USER;
using pw::reg::HKEY_LOCAL_MACHINE;
using pw::reg::Key;
using testing_support::RunResult;
using testing_support::TempRegistry;

namespace {

// Compared against trimmed stderr, so it carries no line end. The tests expect this one text for a
// missing key and for a missing value alike.
const QString kNotFound = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.");
const QString kProduct = QStringLiteral("HKCU\\Software\\Kestrelby\\Postwarden");

// For runs that need no answer. The child must work on the same registry folder as this process,
// because stored() and keyExists() read in-process what the child has written.
RunResult pwreg(const QStringList &args)
{
    return testing_support::runProgram(testing_support::programPath("pwreg"), args);
}

// Runs pwreg with the given answer text on its standard input.
RunResult pwregAnswering(const QStringList &args, const QByteArray &input)
{
    // A tool that does not start or does not end in time yields a default RunResult with no
    // output, so the caller's checks on the output text fail rather than the helper itself.
    QProcess p;
    p.start(testing_support::programPath("pwreg"), args);
    RunResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing the channel gives the tool an end of input after the answer. With an empty answer it
    // sees end of input at once; left open, a tool waiting at its question would sit there until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        p.waitForFinished(2000);
        return r;
    }
    // A crash becomes -1, so it cannot pass for exit code 1, which the tests expect from an
    // orderly refusal.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

std::string str(const QByteArray &b)
{
    return b.toStdString();
}

// Type and data of a stored value, read directly; "missing" when it is not there.
std::string stored(pw::reg::HKEY root, const QString &path, const QString &name)
{
    // An absent key gives "missing key" and an absent value gives "missing", so a test that
    // expects "missing" also proves that the key itself is still there.
    Key key;
    if (Key::open(root, path, pw::reg::KEY_READ, key) != 0)
        return "missing key";
    long type = 0;
    std::uint32_t size = 1 << 20;
    QByteArray data;
    if (key.queryValue(name, &type, &data, &size) != 0)
        return "missing";
    // The type number, a colon and the data in hex: the REG_SZ text "2" with its closing NUL gives
    // "1:3200". Hex keeps NUL bytes visible in a failure message and in the comparison.
    return std::to_string(type) + ":" + data.toHex().toStdString();
}

// Must build exactly the format of stored(), since the two strings are compared as they are.
// dumpTree() uses it for its entries too.
std::string expected(long type, const QByteArray &data)
{
    return std::to_string(type) + ":" + data.toHex().toStdString();
}

// Any failure to open counts as absent, not just a key that was not found.
bool keyExists(pw::reg::HKEY root, const QString &path)
{
    Key key;
    return Key::open(root, path, pw::reg::KEY_READ, key) == 0;
}

// Every key and value below path, as "key|name" -> "type:hex data".
using Dump = std::map<std::string, std::string>;
// Fills out by calling itself for each subkey. Child paths use the spelling that subKeyNames()
// returns, so two dumps also differ when just the letter case of a name changed. A failed ASSERT
// leaves this call alone; the callers go on with an incomplete map, though the test is marked as
// failed.
void dumpTree(pw::reg::HKEY root, const QString &path, Dump &out)
{
    Key key;
    ASSERT_EQ(Key::open(root, path, pw::reg::KEY_READ, key), 0) << path.toStdString();
    // The key gets an entry of its own, so a key without values still counts when two dumps are
    // compared. Value entries hold a "|" after the path; the default value has nothing behind it.
    out[path.toStdString()] = "key";
    std::vector<pw::reg::ValueInfo> values;
    ASSERT_EQ(key.values(values), 0);
    for (const auto &v : values)
        out[(path + "|" + v.name).toStdString()] = expected(v.type, v.data);
    QStringList subKeys;
    ASSERT_EQ(key.subKeyNames(subKeys), 0);
    for (const QString &sub : subKeys)
        dumpTree(root, path + "\\" + sub, out);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own registry and its
// own folder for .reg files. Cases looped over inside one test do share them, which is why some
// loops reset or clean up between cases.
class PwregTest : public ::testing::Test {
protected:
    TempRegistry registry;
    QTemporaryDir files;

    // Builds the path only; nothing is created, so a test can also use it for a file that must not
    // exist.
    QString file(const QString &name) const { return files.path() + "/" + name; }
};

// Also pins the defaults: without /t the type is REG_SZ, and the first add needs no /f because
// there is nothing to overwrite yet.
TEST_F(PwregTest, AddQueryDeleteRoundTrip)
{
    RunResult r = pwreg({"add", kProduct, "/v", "ConfNumber", "/d", "2"});
    ASSERT_EQ(r.exitCode, 0) << str(r.err);
    // Two bytes are expected, the digit and the closing NUL. The explicit length is needed because
    // QByteArray would otherwise stop at the NUL.
    EXPECT_EQ(stored(HKEY_CURRENT_USER, "Software\\Kestrelby\\Postwarden", "ConfNumber"),
        expected(pw::reg::REG_SZ, QByteArray("2\0", 2)));

    r = pwreg({"query", kProduct, "/v", "ConfNumber"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(str(r.out), "ConfNumber\tREG_SZ\t2\n");

    r = pwreg({"delete", kProduct, "/v", "ConfNumber", "/f"});
    EXPECT_EQ(r.exitCode, 0) << str(r.err);
    r = pwreg({"query", kProduct, "/v", "ConfNumber"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), kNotFound);
    // Deleting the last value leaves the now empty key in place.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby\\Postwarden"));
}

TEST_F(PwregTest, AddWithoutValueCreatesKeyAndParentsOnly)
{
    ASSERT_EQ(pwreg({"add", "HKLM\\Software\\Kestrelby\\Postwarden"}).exitCode, 0);
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Software\\Kestrelby"));
    const RunResult r = pwreg({"query", "HKEY_LOCAL_MACHINE\\Software\\Kestrelby\\Postwarden"});
    EXPECT_EQ(r.exitCode, 0);
    // The short root HKLM is stored and shown as the same key as the long name. An empty key
    // prints its path and then the blank line that ends its values.
    EXPECT_EQ(str(r.out), "HKEY_LOCAL_MACHINE\\Software\\Kestrelby\\Postwarden\n\n");
}

// One add command with the output and the stored bytes it must lead to. What is shown can differ
// from what was typed: "300" as REG_DWORD is shown as 0x12c.
struct TypedCase {
    const char *type;
    const char *data;
    const char *shown; // as query prints it
    long storedType;
    // Exact bytes, including the closing NUL of texts. A REG_DWORD is little-endian, so 300 =
    // 0x012C is stored as 2C 01 00 00.
    QByteArray storedData;
};

TEST_F(PwregTest, TypesAndDataAsStoredAndShown)
{
    // The literal for "Grüße" is split before its last letter because "e" is a hex digit and would
    // be swallowed by the \x9F escape. In the REG_MULTI_SZ case the typed \0 is a backslash and a
    // zero that separate two texts: "a\0b c" becomes a, NUL, b, space, c and two NULs, seven
    // bytes.
    const TypedCase cases[] = {
        {"REG_SZ", "5", "5", pw::reg::REG_SZ, QByteArray("5\0", 2)},
        {"reg_sz", "", "", pw::reg::REG_SZ, QByteArray(1, '\0')},
        {"REG_SZ", "Grüße", "Grüße", pw::reg::REG_SZ,
            QByteArray("Gr\xC3\xBC\xC3\x9F"
                       "e\0",
                8)},
        {"REG_DWORD", "5", "0x5", pw::reg::REG_DWORD, QByteArray("\5\0\0\0", 4)},
        {"REG_DWORD", "0x1F", "0x1f", pw::reg::REG_DWORD, QByteArray("\x1F\0\0\0", 4)},
        {"REG_DWORD", "300", "0x12c", pw::reg::REG_DWORD, QByteArray("\x2C\x01\0\0", 4)},
        {"REG_DWORD", "4294967295", "0xffffffff", pw::reg::REG_DWORD, QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"REG_DWORD", "0xFFFFFFFF", "0xffffffff", pw::reg::REG_DWORD, QByteArray("\xFF\xFF\xFF\xFF", 4)},
        {"REG_BINARY", "00ff10", "00FF10", pw::reg::REG_BINARY, QByteArray("\0\xFF\x10", 3)},
        {"REG_MULTI_SZ", "a\\0b c", "a\\0b c", pw::reg::REG_MULTI_SZ, QByteArray("a\0b c\0\0", 7)},
        {"REG_EXPAND_SZ", "%HOME%/x", "%HOME%/x", pw::reg::REG_EXPAND_SZ, QByteArray("%HOME%/x\0", 9)},
    };
    for (const TypedCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        // All cases write the same value V, so from the second one on /f is needed to avoid the
        // overwrite question.
        RunResult r = pwreg({"add", kProduct, "/v", "V", "/t", c.type, "/d", QString::fromUtf8(c.data), "/f"});
        ASSERT_EQ(r.exitCode, 0) << str(r.err);
        EXPECT_EQ(
            stored(HKEY_CURRENT_USER, "Software\\Kestrelby\\Postwarden", "V"), expected(c.storedType, c.storedData));
        // Asked for as "v" but expected back as "V": the lookup ignores letter case and the output
        // shows the stored spelling.
        r = pwreg({"query", kProduct, "/v", "v"});
        EXPECT_EQ(r.exitCode, 0);
        // Type names are accepted in any letter case but shown in capitals, which matters for the
        // "reg_sz" case.
        const QString type = QString::fromLatin1(c.type).toUpper();
        EXPECT_EQ(QString::fromUtf8(r.out), "V\t" + type + "\t" + QString::fromUtf8(c.shown) + "\n");
    }
}

TEST_F(PwregTest, FaultyTypeOrDataChangesNothing)
{
    // Numbers just outside 32 bits (0x100000000 and 4294967296 are both 2 to the power 32), a
    // prefix without digits, an odd count of hex digits, an empty text in the middle of a
    // multi-text, and types that add does not take.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"REG_DWORD", "-1"},
        {"REG_DWORD", "0x100000000"},
        {"REG_DWORD", "4294967296"},
        {"REG_DWORD", "12abc"},
        {"REG_DWORD", "0x"},
        {"REG_BINARY", "abc"},
        {"REG_BINARY", "zz"},
        {"REG_MULTI_SZ", "a\\0\\0b"},
        {"REG_QWORD", "1"},
        {"REG_FOO", "1"},
    };
    for (const auto &[type, data] : cases) {
        SCOPED_TRACE(std::string(type) + " " + data);
        const RunResult r = pwreg({"add", kProduct, "/v", "V", "/t", type, "/d", data, "/f"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith("ERROR: ")) << str(r.err);
        // Not even the parent key may appear, so the data has to be checked before any key is
        // created. Nothing is added beforehand in this test, so a key found here comes from one of
        // the faulty commands.
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby"));
    }
}

TEST_F(PwregTest, KeyAndValueNamesIgnoreLetterCase)
{
    ASSERT_EQ(
        pwreg({"add", "HKCU\\Software\\Kestrelby\\Postwarden\\Profiles", "/v", "TMPstorage3", "/d", "/tmp/a"}).exitCode,
        0);
    // Another spelling of the same value overwrites it and keeps the first spelling.
    ASSERT_EQ(pwreg({"add", "hkey_current_user\\SOFTWARE\\kestrelby\\postwarden\\profiles", "/v", "TMPStorage3", "/d",
                        "/tmp/b", "/f"})
                  .exitCode,
        0);
    const RunResult r = pwreg({"query", "hkcu\\software\\KESTRELBY\\Postwarden\\PROFILES"});
    EXPECT_EQ(r.exitCode, 0);
    // Path and value name come back as first written, although both the second add and this query
    // spell them differently; just the data has changed.
    EXPECT_EQ(str(r.out),
        "HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden\\Profiles\n"
        "TMPstorage3\tREG_SZ\t/tmp/b\n\n");
}

TEST_F(PwregTest, MissingKeyOrValueFails)
{
    // Makes the product key exist, so that the cases asking it for NoSuchValue or /ve fail on the
    // value and not on the key.
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "LastID", "/d", "7"}).exitCode, 0);
    // The /s case searches a whole subtree; finding no match there is an error too, not an empty
    // success.
    const std::vector<QStringList> cases = {
        {"query", "HKCU\\Software\\Nowhere"},
        {"query", kProduct + "\\Flash"},
        {"query", kProduct, "/v", "NoSuchValue"},
        {"query", kProduct, "/ve"},
        {"query", "HKCU\\Software", "/v", "NoSuchValue", "/s"},
        {"delete", "HKCU\\Software\\Nowhere", "/f"},
        {"delete", kProduct, "/v", "NoSuchValue", "/f"},
        {"export", "HKCU\\Software\\Nowhere", file("x.reg")},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const RunResult r = pwreg(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), kNotFound);
        EXPECT_TRUE(r.out.isEmpty()) << str(r.out);
    }
    // The export that failed must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(file("x.reg")));
}

TEST_F(PwregTest, QueryListsValuesThenSubkeysAndRecursesWithS)
{
    // The values and subkeys are added out of order on purpose. The default value must come first
    // and the other names sorted without regard to case: A before b, one before Two.
    const QString key = QStringLiteral("HKCU\\Software\\Tree");
    ASSERT_EQ(pwreg({"add", key, "/ve", "/d", "top"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", key, "/v", "b", "/t", "REG_DWORD", "/d", "5"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", key, "/v", "A", "/d", "x y"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", key + "\\Two", "/v", "A", "/d", "2"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", key + "\\one\\deep"}).exitCode, 0);

    // Without /s the subkeys are merely named after the blank line, and their own values are not
    // shown.
    RunResult r = pwreg({"query", key});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(str(r.out),
        "HKEY_CURRENT_USER\\Software\\Tree\n"
        "(Default)\tREG_SZ\ttop\n"
        "A\tREG_SZ\tx y\n"
        "b\tREG_DWORD\t0x5\n"
        "\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\one\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\Two\n");

    // With /s each key gets its own block closed by a blank line, a parent before its children, so
    // one\deep comes before Two. Keys without values are listed as well.
    r = pwreg({"query", key, "/s"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(str(r.out),
        "HKEY_CURRENT_USER\\Software\\Tree\n"
        "(Default)\tREG_SZ\ttop\n"
        "A\tREG_SZ\tx y\n"
        "b\tREG_DWORD\t0x5\n"
        "\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\one\n"
        "\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\one\\deep\n"
        "\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\Two\n"
        "A\tREG_SZ\t2\n"
        "\n");

    // With /v and /s together, keys that lack the value are left out altogether: one and one\deep
    // do not appear, unlike in the plain /s listing.
    r = pwreg({"query", key, "/v", "a", "/s"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(str(r.out),
        "HKEY_CURRENT_USER\\Software\\Tree\n"
        "A\tREG_SZ\tx y\n"
        "\n"
        "HKEY_CURRENT_USER\\Software\\Tree\\Two\n"
        "A\tREG_SZ\t2\n"
        "\n");

    r = pwreg({"query", key, "/ve"});
    EXPECT_EQ(str(r.out), "(Default)\tREG_SZ\ttop\n");
}

TEST_F(PwregTest, OverwriteAsksWithoutF)
{
    struct Case {
        QByteArray answer;
        bool force;
        const char *after;
        int exitCode;
    };
    // An answer that is neither yes nor no makes the tool read the next line: "maybe" is passed
    // over and "YES" then counts, in any letter case. A "no" or the end of input gives exit code 1
    // and keeps the old data.
    const Case cases[] = {
        {"", false, "old", 1}, // no input is no
        {"n\n", false, "old", 1},
        {"y\n", false, "new", 0},
        {"maybe\nYES\n", false, "new", 0},
        {"", true, "new", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.answer) + (c.force ? " /f" : ""));
        // Puts the old data back for each case, with /f because an earlier case may have left the
        // value there.
        ASSERT_EQ(pwreg({"add", kProduct, "/v", "HomeDir", "/d", "old", "/f"}).exitCode, 0);
        QStringList args{"add", kProduct, "/v", "HomeDir", "/d", "new"};
        // The capital form is used here to show that switches ignore letter case as well.
        if (c.force)
            args << "/F";
        const RunResult r = pwregAnswering(args, c.answer);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The question must appear in every case without /F and must not appear with it.
        EXPECT_EQ(r.out.contains("Value HomeDir exists, overwrite(Yes/No)?"), !c.force);
        EXPECT_EQ(modRegistryAccess::vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, "HomeDir"),
            RegValue::text(c.after));
    }
}

TEST_F(PwregTest, DeleteForms)
{
    const QString key = QStringLiteral("HKCU\\Software\\Kestrelby\\Postwarden");
    // Restores the same starting tree before each form of delete; /f lets it run over values that
    // are still there. An ASSERT in here leaves just the lambda, not the test.
    auto fill = [&] {
        ASSERT_EQ(pwreg({"add", key, "/ve", "/d", "d", "/f"}).exitCode, 0);
        ASSERT_EQ(pwreg({"add", key, "/v", "A", "/d", "a", "/f"}).exitCode, 0);
        ASSERT_EQ(pwreg({"add", key, "/v", "B", "/d", "b", "/f"}).exitCode, 0);
        ASSERT_EQ(pwreg({"add", key + "\\Flash", "/v", "C", "/d", "c", "/f"}).exitCode, 0);
    };
    const QString path = QStringLiteral("Software\\Kestrelby\\Postwarden");

    fill();
    ASSERT_EQ(pwreg({"delete", key, "/ve", "/f"}).exitCode, 0);
    // "missing" rather than "missing key" shows that /ve removed the default value and kept the
    // key.
    EXPECT_EQ(stored(HKEY_CURRENT_USER, path, ""), "missing");
    EXPECT_NE(stored(HKEY_CURRENT_USER, path, "A"), "missing");

    fill();
    ASSERT_EQ(pwreg({"delete", key, "/va", "/f"}).exitCode, 0);
    for (const char *name : {"", "A", "B"})
        EXPECT_EQ(stored(HKEY_CURRENT_USER, path, name), "missing") << name;
    // /va empties the key itself but does not reach into its subkeys.
    EXPECT_NE(stored(HKEY_CURRENT_USER, path + "\\Flash", "C"), "missing");

    // Without /f the key stays unless the answer is yes.
    fill();
    // The empty input counts as no, so the exit code is 1 and the subtree must be untouched, down
    // to the Flash subkey.
    RunResult r = pwregAnswering({"delete", key}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden"
                               " (Yes/No)?"))
        << str(r.out);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, path + "\\Flash"));
    r = pwregAnswering({"delete", key}, "yes\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, path));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, path + "\\Flash"));
    // The whole subtree goes, but the parent stays even though it is now empty.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby"));

    // A root key cannot be deleted, not even with /f, and the attempt must leave its contents
    // alone.
    r = pwreg({"delete", "HKCU", "/f"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby"));
}

TEST_F(PwregTest, ValuesReadBackAsTheProgramsSeeThem)
{
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "AlarmInterval", "/d", "5"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "ConfNumber", "/t", "REG_DWORD", "/d", "5"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "SharedFile", "/d", ""}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "Blob", "/t", "REG_BINARY", "/d", "05"}).exitCode, 0);
    using modRegistryAccess::vntRegQueryValue;
    const QString key = Settings::strProductKey;
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, key, "AlarmInterval"), RegValue::text("5"));
    // Text holding digits still converts to a number, and here too the value name matches in any
    // letter case.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, key, "alarminterval").toNumber(), 5);
    // A REG_DWORD arrives as an integer and not as text, unlike the same digits stored as REG_SZ
    // above.
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, key, "ConfNumber"), RegValue::integer(5));
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, key, "SharedFile"), RegValue::text(""));
    // The value exists, but binary data reads as empty through this function.
    EXPECT_TRUE(vntRegQueryValue(HKEY_CURRENT_USER, key, "Blob").isEmpty());

    // And the other way round: what the programs write, pwreg shows.
    modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, key, "LastID", 42, modRegistryAccess::REG_SZ);
    const RunResult r = pwreg({"query", kProduct, "/v", "LastID"});
    EXPECT_EQ(str(r.out), "LastID\tREG_SZ\t42\n");
}

TEST_F(PwregTest, SyntaxErrorsPrintUsage)
{
    // Covers no operation at all, an unknown one, missing operands, /v without a name, /d without
    // /v, a switch given twice in different letter case, two keys, switches that exclude each
    // other, and switches that belong to another operation.
    const std::vector<QStringList> cases = {
        {},
        {"frob", "HKCU\\X"},
        {"add"},
        {"add", "HKCU\\X", "/v"},
        {"add", "HKCU\\X", "/d", "1"},
        {"add", "HKCU\\X", "/f", "/F"},
        {"add", "HKCU\\X", "HKCU\\Y"},
        {"query", "HKCU\\X", "/v", "a", "/ve"},
        {"query", "HKCU\\X", "/f"},
        {"delete", "HKCU\\X", "/va", "/ve"},
        {"import"},
        {"export", "HKCU\\X"},
        {"export", "HKCU\\X", "a.reg", "/s"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const RunResult r = pwreg(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith("ERROR: Invalid syntax.")) << str(r.err);
        EXPECT_TRUE(r.err.contains("pwreg ")) << str(r.err);
    }
    // Several of the cases are add commands on this key, so its absence shows that the command
    // line is checked in full before anything is written.
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "X"));

    // An unsupported root, a path without a root, and an empty name between two backslashes. These
    // get their own message, without the usage text.
    for (const char *root : {"HKU\\Software", "Software\\X", "HKCU\\a\\\\b"}) {
        const RunResult r = pwreg({"add", root});
        EXPECT_EQ(r.exitCode, 1) << root;
        EXPECT_EQ(str(r.err), "ERROR: Invalid key name.\n");
    }

    // A switch nobody knows is named.
    for (const QStringList &args : std::vector<QStringList>{{"query", "HKCU\\X", "/z"}, {"add", "HKCU\\X", "/Fz"}}) {
        const RunResult bad = pwreg(args);
        EXPECT_EQ(bad.exitCode, 1);
        // The faulty switch is the last argument in both cases. "/Fz" shows that a known switch
        // with more letters behind it is not taken for the known one.
        EXPECT_TRUE(bad.err.contains(("Invalid switch " + args.last()).toUtf8())) << str(bad.err);
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "X"));

    // A registry folder that cannot be made is named.
    {
        // Started by hand because the helpers take no environment. The variable points the tool at
        // a folder below /proc, where no folder can be created.
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("POSTWARDEN_REGISTRY"), QStringLiteral("/proc/no-registry-here"));
        tool.setProcessEnvironment(env);
        tool.start(testing_support::programPath(QStringLiteral("pwreg")),
            {QStringLiteral("add"), QStringLiteral("HKCU\\X"), QStringLiteral("/f")});
        ASSERT_TRUE(tool.waitForFinished(30000));
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_TRUE(tool.readAllStandardError().contains("/proc/no-registry-here"));
    }

    // Help that was asked for goes to standard output with exit code 0, whereas usage after a
    // syntax error goes to standard error with 1.
    RunResult r = pwreg({"/?"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *op : {"pwreg add", "pwreg query", "pwreg delete", "pwreg import", "pwreg export"})
        EXPECT_TRUE(r.out.contains(op)) << op;
    r = pwreg({"query", "/?"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("pwreg query KEY"));
}

TEST_F(PwregTest, HelpSwitchesOfLinuxShowTheHelpAsSlashQuestionMarkDoes)
{
    const RunResult general = pwreg({"/?"});
    const RunResult add = pwreg({"add", "/?"});
    ASSERT_EQ(general.exitCode, 0);
    ASSERT_EQ(add.exitCode, 0);
    const struct {
        QStringList args;
        // A reference to one of the two results above, which must therefore outlive the table.
        const RunResult &same;
    } cases[] = {
        {{"-h"}, general},
        {{"--help"}, general},
        {{"add", "-h"}, add},
        {{"ADD", "--help"}, add},
        {{"add", "HKCU\\X", "/v", "a", "--help"}, add},
        {{"add", "HKCU\\X", "-h", "/f"}, add},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Help wins over the rest of the line: the cases with a key, a value name or /f show the
        // help of add and do not run it. The check after the loop confirms that X was not created.
        const RunResult r = pwreg(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(str(r.out), str(c.same.out));
        EXPECT_EQ(str(r.err), "");
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "X"));
    // Data and value names may still be these words.
    ASSERT_EQ(pwreg({"add", "HKCU\\X", "/v", "-h", "/d", "--help", "/f"}).exitCode, 0);
    EXPECT_EQ(str(pwreg({"query", "HKCU\\X", "/v", "-h"}).out), "-h\tREG_SZ\t--help\n");
}

// One content in each accepted file form.
struct FileForm {
    // Becomes the last part of the test's name, for which GoogleTest allows just letters, digits
    // and underscores.
    const char *label;
    int version;
    bool utf16;
    // Has an effect for UTF-8 alone; a UTF-16 file gets its byte order mark in any case.
    bool bom;
    bool crlf;
};

// Gives the comma-separated form used after "hex:", so the bytes 00 and FF become "00,ff". The
// cast matters where char is signed: without it a byte such as FF would be widened to a negative
// int and printed as ffffffff.
QString hexList(const QByteArray &bytes)
{
    QStringList items;
    for (char b : bytes)
        items << QString::asprintf("%02x", static_cast<unsigned char>(b));
    return items.join(',');
}

// Text data as a file of that version carries it: UTF-16LE in 5.00, the bytes in REGEDIT4.
QString textHex(int version, const QString &text)
{
    // The same letter differs between versions: "ö" is c3,b6 here and f6,00 in the UTF-16LE branch
    // below. The caller has to put the closing NULs into the text, since none are added here.
    if (version == 4)
        return hexList(text.toUtf8());
    QByteArray utf16;
    for (QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    return hexList(utf16);
}

// Builds the file in two steps, first the lines as Unicode text and then the bytes in the asked
// encoding. Just the first line and the hex(2) and hex(7) data depend on the version.
QByteArray sampleFile(const FileForm &form)
{
    // Put together from pieces because a NUL inside a literal would end the text there. The result
    // is "one", NUL, "twö", NUL and a second NUL that closes the list.
    const QString multi = QString("one") + QChar(0) + "twö" + QChar(0) + QChar(0);
    // Beside plain values this has a semicolon inside quotes that is data, one after a value that
    // starts a comment, hex data continued over three lines with blanks before and after, a value
    // deletion and a key deletion. "Ignored" follows the deleted key and must not bring it back.
    // The empty last item gives the file its final line end.
    const QStringList lines = {
        form.version == 5 ? "Windows Registry Editor Version 5.00" : "REGEDIT4",
        "",
        "; written by hand",
        "[HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden]",
        "\"HomeDir\"=\"/usr/share/postwarden/\"",
        "\"Quoted\"=\"say \\\"hi\\\" to C:\\\\dir; not a comment\"",
        "@=\"default ünïcode\"",
        "\"Count\"=dword:0000012c",
        "  \"Blob\" = hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\",
        "  14,15,16,17,18,19, \\",
        "  1a,ff",
        "\"Empty\"=hex:",
        "\"Path\"=hex(2):" + textHex(form.version, QString("%HOME%/mail") + QChar(0)),
        "\"List\"=hex(7):" + textHex(form.version, multi) + " ; two texts",
        "\"Gone\"=-",
        "",
        "[HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden\\Profiles]",
        "\"EServType0\"=\"1\"",
        "[-HKEY_CURRENT_USER\\Software\\Kestrelby\\Old]",
        "\"Ignored\"=\"after a deletion\"",
        "[HKLM\\Software\\Kestrelby\\Postwarden]",
        "\"Version\"=\"1.4\"",
        "",
    };
    const QString text = lines.join(form.crlf ? "\r\n" : "\n");
    QByteArray bytes;
    if (form.utf16) {
        // The byte order mark for little-endian, so each code unit below is written low byte
        // first.
        bytes = "\xFF\xFE";
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xff));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
    } else {
        bytes = (form.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }
    return bytes;
}

class PwregImportTest : public PwregTest, public ::testing::WithParamInterface<FileForm> { };

// Imports the sample, checks each value against its stored bytes, then exports the tree, deletes
// it and imports the export. It runs once per file form, and the expected values are the same in
// all of them, because the encoding of the file must not show in the registry.
TEST_P(PwregImportTest, ImportThenExportAndReimportGivesTheSameValues)
{
    const QString product = QStringLiteral("Software\\Kestrelby\\Postwarden");
    // What the file deletes must exist before.
    ASSERT_EQ(pwreg({"add", "HKCU\\Software\\Kestrelby\\Old\\Sub", "/v", "X", "/d", "1"}).exitCode, 0);
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "Gone", "/d", "1"}).exitCode, 0);

    testing_support::writeFile(file("in.reg"), sampleFile(GetParam()));
    RunResult r = pwreg({"import", file("in.reg")});
    ASSERT_EQ(r.exitCode, 0) << str(r.err);

    using namespace pw::reg;
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "HomeDir"), expected(REG_SZ, szData("/usr/share/postwarden/")));
    EXPECT_EQ(
        stored(HKEY_CURRENT_USER, product, "quoted"), expected(REG_SZ, szData("say \"hi\" to C:\\dir; not a comment")));
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, ""), expected(REG_SZ, szData("default ünïcode")));
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "Count"), expected(REG_DWORD, dwordData(300)));
    // The bytes 00 to 1A and then FF, 28 in all, spread over three lines in the file: 20, 6 and 2.
    // A lost or doubled byte at a line continuation would show up here.
    QByteArray blob;
    for (int i = 0; i <= 0x1a; ++i)
        blob.append(static_cast<char>(i));
    blob.append('\xFF');
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "Blob"), expected(REG_BINARY, blob));
    // Binary data of length zero is a value in its own right and must not be reported as missing.
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "Empty"), expected(REG_BINARY, {}));
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "Path"), expected(REG_EXPAND_SZ, szData("%HOME%/mail")));
    // Ten bytes: three for "one", a NUL, four for "twö" in UTF-8 and two NULs. The UTF-16 data of
    // the 5.00 files has to arrive converted.
    EXPECT_EQ(
        stored(HKEY_CURRENT_USER, product, "List"), expected(REG_MULTI_SZ, QByteArray("one\0tw\xC3\xB6\0\0", 10)));
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product, "Gone"), "missing");
    EXPECT_EQ(stored(HKEY_CURRENT_USER, product + "\\Profiles", "EServType0"), expected(REG_SZ, szData("1")));
    // Its subkey must have gone with it, and the value line after the deletion must not have
    // created the key again.
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby\\Old"));
    EXPECT_EQ(stored(HKEY_LOCAL_MACHINE, product, "Version"), expected(REG_SZ, szData("1.4")));
    EXPECT_EQ(modRegistryAccess::vntRegQueryValue(HKEY_CURRENT_USER, product, "Count"), RegValue::integer(300));

    // Add the values a quoted text cannot carry, then export, wipe, re-import.
    Key key;
    ASSERT_EQ(Key::open(HKEY_CURRENT_USER, product, KEY_ALL, key), 0);
    // Written directly through the key and not with pwreg: a text with a line break, a REG_SZ
    // without even its closing NUL, and a value with a bare type number. Each has to survive
    // export and import byte for byte.
    ASSERT_EQ(key.setValue("Lines", REG_SZ, szData("two\r\nlines")), 0);
    ASSERT_EQ(key.setValue("NoData", REG_SZ, {}), 0);
    ASSERT_EQ(key.setValue("Big", 11, QByteArray("\1\2\3\4\5\6\7\x08", 8)), 0);
    Dump before;
    // Taken after the extra values are set, so that they are part of the comparison.
    dumpTree(HKEY_CURRENT_USER, "Software\\Kestrelby", before);

    r = pwreg({"export", "hkcu\\software\\kestrelby", file("out.reg")});
    ASSERT_EQ(r.exitCode, 0) << str(r.err);
    const QByteArray exported = testing_support::readFile(file("out.reg"));
    // The export uses the 5.00 header whatever form was imported.
    EXPECT_TRUE(exported.startsWith("Windows Registry Editor Version 5.00\r\n"));
    // Equal counts mean that no line feed stands without a carriage return, which includes the
    // line break inside the "Lines" value.
    EXPECT_EQ(exported.count('\n'), exported.count("\r\n"));
    // The key was named in small letters for the export, but the file carries the stored spelling.
    EXPECT_TRUE(exported.contains("[HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden\\Profiles]\r\n"));

    ASSERT_EQ(pwreg({"delete", "HKCU\\Software\\Kestrelby", "/f"}).exitCode, 0);
    // Has to stop the test on failure: if the old tree were still there, the comparison at the end
    // would succeed without the import doing anything.
    ASSERT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Kestrelby"));
    r = pwreg({"import", file("out.reg")});
    ASSERT_EQ(r.exitCode, 0) << str(r.err);
    Dump after;
    dumpTree(HKEY_CURRENT_USER, "Software\\Kestrelby", after);
    EXPECT_EQ(before, after);
}

INSTANTIATE_TEST_SUITE_P(Forms, PwregImportTest,
    ::testing::Values(FileForm{"regedit4_utf8_crlf", 4, false, false, true},
        FileForm{"v5_utf8_bom_lf", 5, false, true, false}, FileForm{"v5_utf8_crlf", 5, false, false, true},
        FileForm{"v5_utf16le_bom_crlf", 5, true, true, true}),
    [](const auto &test) { return std::string(test.param.label); });

TEST_F(PwregTest, FaultyImportChangesNothing)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"
                            "\"a\"=\"1\"\r\n";
    const std::vector<std::pair<QByteArray, const char *>> cases = {
        {head + "\"b\"=dword:xyz\r\n", "line 5"},
        {head + "\"b\"=dword:123456789\r\n", "line 5"},
        {head + "\"b\"=hex:01,0g\r\n", "line 5"},
        {head + "\"b\"=hex:01,,02\r\n", "line 5"},
        {head + "\"b\"=hex(z):01\r\n", "line 5"},
        {head + "\"b\"=hex:01,\\\r\n", "line 5"},
        {head + "\"b\"=\"open\r\n", "line 5"},
        {head + "\"b\"=\"x\" y\r\n", "line 5"},
        {head + "\"b\" \"1\"\r\n", "line 5"},
        {head + "\"b\"=text\r\n", "line 5"},
        {head + "b=\"1\"\r\n", "line 5"},
        {head + "[HKEY_USERS\\X]\r\n", "line 5"},
        {head + "[HKEY_CURRENT_USER\\X\r\n", "line 5"},
        {head + "[-HKEY_CURRENT_USER]\r\n", "line 5"},
        {"REGEDIT5\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n", "line 1"},
        {"Windows Registry Editor Version 5.00\r\n\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n", "line 2"},
        {"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"\xFF\"\r\n", ""},
    };
    // The last case holds a byte that is not valid UTF-8 and gives no line number to look for;
    // there the "ERROR: " prefix and the untouched registry are what counts.
    for (const auto &[content, where] : cases) {
        SCOPED_TRACE(str(content));
        testing_support::writeFile(file("bad.reg"), content);
        const RunResult r = pwreg({"import", file("bad.reg")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.startsWith("ERROR: ")) << str(r.err);
        EXPECT_TRUE(r.err.contains(where)) << str(r.err);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\X"));
        Key root; // keep the cases apart even when one fails
        if (Key::open(HKEY_CURRENT_USER, "", pw::reg::KEY_ALL, root) == 0)
            root.deleteTree("Software\\X");
    }
    const RunResult r = pwreg({"import", file("no-such.reg")});
    EXPECT_EQ(r.exitCode, 1);
}

// A later key of the file is refused (its hive cannot be written: here a folder stands
// at the hive file's name): nothing of the file is applied, also in the hive that would
// have taken it. Before, the keys before the refused one stayed imported.
TEST_F(PwregTest, ImportThatALaterHiveRefusesChangesNothing)
{
    // Replaces the hive's file by a folder of the same name, so that it cannot be opened as a
    // database while the other hive stays writable.
    const QString hklm = pw::reg::hiveFile(HKEY_LOCAL_MACHINE);
    QFile::remove(hklm);
    ASSERT_TRUE(QDir().mkpath(hklm));
    const QByteArray content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"
                               "\"a\"=\"1\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Y]\r\n\"b\"=\"2\"\r\n";
    testing_support::writeFile(file("two.reg"), content);
    const RunResult r = pwreg({"import", file("two.reg")});
    EXPECT_EQ(r.exitCode, 1) << str(r.err);
    EXPECT_TRUE(r.err.contains("line 6")) << str(r.err);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\X"));
    QDir(hklm).removeRecursively();
}

// pwreg import killed at random moments: each hive's part of the file is there whole or
// not at all (a kill between the two hives may leave the first hive's part alone).
// Before, most kills left a part of a hive's keys imported.
TEST_F(PwregTest, ImportKilledAtRandomMomentsLeavesEachHivesPartWholeOrAbsent)
{
    constexpr int kKeys = 20;
    constexpr int kValuesPerKey = 20;
    // 400 values for each hive. Each hive is counted by itself, and any count between 0 and 400
    // means a partly applied import.
    constexpr int kWhole = kKeys * kValuesPerKey;
    const std::pair<pw::reg::HKEY, QByteArray> hives[]
        = {{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}, {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}};
    QByteArray content = "Windows Registry Editor Version 5.00\r\n";
    for (const auto &hive : hives)
        for (int k = 0; k < kKeys; ++k) {
            content += "\r\n[" + hive.second + "\\Software\\Imported\\K" + QByteArray::number(k) + "]\r\n";
            for (int v = 0; v < kValuesPerKey; ++v)
                content += "\"v" + QByteArray::number(v) + "\"=\"data " + QByteArray::number(v) + "\"\r\n";
        }
    testing_support::writeFile(file("many.reg"), content);
    // Counts the values below K0 to K19. Keys that are not there add nothing, so 0 stands for an
    // absent part.
    const auto imported = [&](pw::reg::HKEY root) {
        int count = 0;
        for (int k = 0; k < kKeys; ++k) {
            Key key;
            if (Key::open(root, QStringLiteral("Software\\Imported\\K%1").arg(k), pw::reg::KEY_READ, key) != 0)
                continue;
            std::vector<pw::reg::ValueInfo> values;
            if (key.values(values) == 0)
                count += static_cast<int>(values.size());
        }
        return count;
    };
    // A kill may have left nothing to delete, so the not-found error is accepted beside success.
    // An ASSERT in here leaves just the lambda, which is why the loop checks afterwards that the
    // count is 0.
    const auto clear = [&] {
        for (const char *root : {"HKCU", "HKLM"}) {
            const RunResult r = pwreg({"delete", QStringLiteral("%1\\Software\\Imported").arg(root), "/f"});
            ASSERT_TRUE(r.exitCode == 0 || r.err.contains("unable to find")) << str(r.err);
        }
    };

    // A whole import, timed: the kills fall within about that time.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(pwreg({"import", file("many.reg")}).exitCode, 0);
    // Nanoseconds to microseconds, with at least 2000 so that the delays still spread over a range
    // on a very fast run.
    const qint64 wholeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 2000);
    ASSERT_EQ(imported(HKEY_CURRENT_USER), kWhole);
    ASSERT_EQ(imported(HKEY_LOCAL_MACHINE), kWhole);

    std::mt19937 random(std::random_device{}());
    // Reaches a quarter beyond the measured time: for a whole import of 20000 µs the delays lie
    // between 0 and 25000, so some kills should come after the import is done.
    std::uniform_int_distribution<qint64> delayUs(0, wholeUs + wholeUs / 4);
    int partsSeen = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        clear();
        ASSERT_EQ(imported(HKEY_CURRENT_USER), 0);
        const qint64 delay = delayUs(random);
        SCOPED_TRACE(delay);
        QProcess p;
        p.setProcessEnvironment(testing_support::killedAtAnyMoment());
        p.start(testing_support::programPath("pwreg"), {"import", file("many.reg")});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Sleeping runs no event loop, so QProcess does not notice a child that ends meanwhile. It
        // still counts as running, and waitForFinished() below returns true even if the import was
        // already complete.
        QThread::usleep(static_cast<unsigned long>(delay));
        p.kill();
        // The child must be gone before the hives are read, or it could still be writing while
        // they are counted.
        ASSERT_TRUE(p.waitForFinished(10000));
        for (const auto &hive : hives) {
            const int count = imported(hive.first);
            // Each hive is judged alone, so 400 in one and 0 in the other passes, but 137 in
            // either would fail.
            EXPECT_TRUE(count == 0 || count == kWhole) << hive.second.constData() << ": " << count;
            if (count == kWhole)
                ++partsSeen;
        }
    }
    // Kills fell before, between and after the hives' parts, not all at one end.
    EXPECT_GT(partsSeen, 0);
    // 40 attempts with two hives make 80 parts. Seeing all 80 would mean that no kill came early
    // enough to prevent anything, and the test would have shown nothing.
    EXPECT_LT(partsSeen, 80);
}

TEST_F(PwregTest, ExportAsksBeforeOverwritingAFile)
{
    ASSERT_EQ(pwreg({"add", kProduct, "/v", "A", "/d", "1"}).exitCode, 0);
    // A new export is for its owner only: it may hold enciphered passwords.
    ASSERT_EQ(pwreg({"export", kProduct, file("new.reg")}).exitCode, 0);
    // The word struct is needed because stat is also the name of the function called on the next
    // line.
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(file("new.reg")).constData(), &st), 0);
    // The mask drops the file type bits, leaving read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    testing_support::writeFile(file("out.reg"), "keep me");
    // End of input counts as no here as well: exit code 1, and the existing file keeps its
    // content.
    RunResult r = pwregAnswering({"export", kProduct, file("out.reg")}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(testing_support::readFile(file("out.reg")), "keep me");
    // For export the switch that skips the question is /y, where add and delete take /f.
    r = pwreg({"export", kProduct, file("out.reg"), "/y"});
    EXPECT_EQ(r.exitCode, 0) << str(r.err);
    EXPECT_EQ(testing_support::readFile(file("out.reg")),
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kestrelby\\Postwarden]\r\n\"A\"=\"1\"\r\n");
}

// The registry's own limits: 255 characters a key name, 512 levels below the root.
TEST_F(PwregTest, KeysBeyondTheRegistryLimitsAreRefused)
{
    const QString base = QStringLiteral("HKCU\\Software\\Limits");
    // The base already lies two levels below the root (Software and Limits), so n - 2 names are
    // added: levels(512) appends 510 times "k". The root itself is not counted, and n has to be
    // greater than 2.
    auto levels = [&](int n) {
        QStringList parts(n - 2, QStringLiteral("k"));
        return base + "\\" + parts.join('\\');
    };
    struct Case {
        const char *name;
        QString key;
        int exitCode;
    };
    // Each limit is tested on both sides, the largest size that is accepted and the first one that
    // is refused.
    const std::vector<Case> cases = {
        {"a name of 255 characters", base + "\\" + QString(255, 'n'), 0},
        {"a name of 256 characters", base + "\\" + QString(256, 'n'), 1},
        {"512 levels", levels(512), 0},
        {"513 levels", levels(513), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = pwreg({"add", c.key, "/v", "A", "/d", "1"});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(str(r.err), c.exitCode == 0 ? "" : "ERROR: The parameter is incorrect.\n");
        // Cuts off the five characters of "HKCU\", because keyExists() takes the path below the
        // root.
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, c.key.mid(5)), c.exitCode == 0);
    }

    // A file with such a key changes nothing, not even the keys before it.
    testing_support::writeFile(file("deep.reg"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Before]\r\n\"A\"=\"1\"\r\n\r\n["
            + levels(513).replace("HKCU", "HKEY_CURRENT_USER").toUtf8() + "]\r\n");
    const RunResult r = pwreg({"import", file("deep.reg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("ERROR: " + file("deep.reg").toUtf8()
        + ": line 6: The parameter is incorrect: a key name holds at most 255 "
          "characters and lies at most 512 levels deep.\n"))
        << str(r.err);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Before"));
}

// A hive written before the limits held may be deeper than they allow: walking it
// takes no stack per level.
TEST_F(PwregTest, DeepTreesAreWalkedWithoutRecursion)
{
    constexpr int kLevels = 4000;
    // Makes pwreg create the hive file and its tables, which the SQL below fills directly. The
    // tool itself would refuse a chain of this depth.
    ASSERT_EQ(pwreg({"add", "HKCU\\Software", "/v", "A", "/d", "1"}).exitCode, 0);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(registry.folder() + "/HKEY_CURRENT_USER.db").constData(), &db), SQLITE_OK);
    // A chain of keys "k" below the root, and a value at its end.
    const std::string sql = "BEGIN;"
                            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
        + std::to_string(kLevels)
        + ") INSERT INTO keys(id, parent, name, fold) SELECT 100 + i, CASE i WHEN 1 THEN 0 ELSE 99 + i END, 'k',"
          " substr(replace(hex(zeroblob("
        + std::to_string(kLevels)
        + ")), '00', 'k\\'), 1, 2 * i - 1) FROM c;"
          "INSERT INTO vals(key, fold, name, type, data) VALUES("
        + std::to_string(100 + kLevels) + ", 'end', 'End', 1, CAST('bottom' || char(0) AS BLOB));COMMIT;";
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // Does not stop the test yet, so that the message is freed and the database closed first; the
    // ASSERT after that does. Closing also makes sure that this process holds no lock when pwreg
    // opens the hive.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);

    // A small stack, as a deep recursion would overflow it.
    QProcess p;
    // Runs in the child between fork and exec, so the limit applies to pwreg and not to the test
    // program.
    p.setChildProcessModifier([] {
        // 256 KiB as both soft and hard limit, so the tool cannot raise it again unless it is
        // privileged. With 4000 levels that leaves about 65 bytes per level, too little for a
        // function call at each one.
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_STACK, &limit);
    });
    p.start(testing_support::programPath("pwreg"), {"query", "HKCU\\k", "/s", "/v", "End"});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray out = p.readAllStandardOutput();
    QStringList path(kLevels, QStringLiteral("k"));
    // Just the last key holds "End", so one block is printed, headed by the full path of 4000
    // names.
    EXPECT_EQ(str(out), "HKEY_CURRENT_USER\\" + path.join('\\').toStdString() + "\nEnd\tREG_SZ\tbottom\n\n");
}

// Only a regular file of bounded size is read: a device, a pipe or a folder at the
// name fails at once instead of filling memory or waiting for a writer.
TEST_F(PwregTest, ImportReadsOnlyBoundedRegularFiles)
{
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.reg")).constData(), 0600), 0);
    QDir(files.path()).mkdir("folder.reg");
    QFile big(file("big.reg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte more than the 16777216 that the error message names. Resizing sets the length
    // without the test having to write the data.
    ASSERT_TRUE(big.resize(16 * 1024 * 1024 + 1));
    big.close();
    struct Case {
        QString name;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "not a regular file"},
        {file("pipe.reg"), "not a regular file"},
        {file("folder.reg"), "not a regular file"},
        {file("big.reg"), "larger than 16777216 bytes"},
        {file("missing.reg"), "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A limit of 20 seconds, so that a tool that hangs on the pipe or keeps reading the
        // endless device fails the case instead of blocking the run.
        const RunResult r
            = testing_support::runProgram(testing_support::programPath("pwreg"), {"import", c.name}, 20000);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(str(r.err), "ERROR: Cannot read " + c.name.toStdString() + ": " + c.error + "\n");
    }
}

} // namespace
