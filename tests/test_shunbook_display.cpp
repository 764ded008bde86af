// The black-list editor on a real display (a private Xvfb server): the record dialog
// takes the focus in its keywords box and the window leaves the topmost band while it is
// open, and an end signal while the dialog waits still saves and ends the program.
// Skipped where Xvfb is not installed.
#include "support/PrivateXServer.h"
#include "test_shunbook_fixture.h"

using namespace shunbook_test;

namespace {

class DisplayTest : public ShunbookFixture { };

TEST_F(DisplayTest, DialogFocusAndAnEndSignalWhileItWaits)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    writeFile(sharedPath(),
        "hand-made banner\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nEMail9=\"z.example\"\r\nSubject9=\"\"\r\n"
        "EMail4=\"b.example\"\r\nSubject4=\"x\"\r\n");
    useSharedFile(sharedPath());

    QProcess editor;
    editor.setProcessEnvironment(x.environment());
    editor.start(programPath("shunbook_driver"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    auto report = [&] { return testing_support::nextLine(editor); };
    ASSERT_EQ(report(), "loaded readonly=0 shared=2") << editor.readAllStandardError().constData();
    editor.write("dialog\n");
    EXPECT_EQ(report(), "dialog focus=txtSubject topmost=0");
    editor.terminate();
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().constData();
    EXPECT_EQ(report(), "dialog-closed readonly=0 shared=2");
    // The close rewrote the file in its own form, the unanswered dialog added nothing.
    EXPECT_EQ(readFile(sharedPath()),
        kBanner + "EMail1=\"b.example\"\r\nSubject1=\"x\"\r\nEMail2=\"z.example\"\r\nSubject2=\"\"\r\n");
    EXPECT_EQ(product(Settings::UseSharedList), "1");
}

// A double click on a record without moving the pointer opens the record dialog: the
// 1 x 1 drag label that every press puts under the pointer lets the second click through
// to the list. Real clicks from xdotool on the program's window.
TEST_F(DisplayTest, DoubleClickWithoutMovementEditsTheRecord)
{
    PrivateXServer x;
    if (const std::string missing = x.inputMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    setLocalRecords({{"clicked.example", "twice"}});
    setProduct(Settings::UseBlackList, "1");

    QProcess editor;
    editor.setProcessEnvironment(x.environment());
    editor.start(programPath("shunbook_driver"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    auto report = [&] { return testing_support::nextLine(editor); };
    ASSERT_EQ(report(), "loaded readonly=0 shared=0") << editor.readAllStandardError().constData();
    ASSERT_TRUE(waitFor([&] { return x.windowMapped("Black list editor"); }, 10000));
    editor.write("where\n");
    const QList<QByteArray> where = report().split(' ');
    ASSERT_EQ(where.size(), 3);

    QProcess click;
    click.setProcessEnvironment(x.environment());
    click.start("xdotool",
        {"mousemove", "--sync", QString::fromLatin1(where[1]), QString::fromLatin1(where[2]), "click", "--repeat", "2",
            "--delay", "80", "1"});
    ASSERT_TRUE(click.waitForFinished(10000));
    ASSERT_EQ(click.exitCode(), 0) << click.readAllStandardError().constData();
    // The edit dialog of the local list.
    EXPECT_TRUE(waitFor([&] { return x.windowMapped("Add record to local 'black list'"); }, 10000))
        << x.windowTree().constData();

    editor.terminate();
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().constData();
    EXPECT_EQ(localRecords(), QStringList({"clicked.example|twice"}));
}

} // namespace
