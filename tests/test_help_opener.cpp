// The windows' help: the desktop's opener hands the page to xdg-open and, when the page
// is missing or nothing can show it, says so in a box that names the page. The opener is
// run in a program of its own on a private X server, where Qt's desktop services look
// for xdg-open as on a user's desktop (offscreen has no such services). The xdg-open
// found there is a stand-in that notes its arguments: the real one would start a browser.
#include "support/PrivateXServer.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"
#include "widgets/HelpOpener.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct ProbeResult {
    QStringList boxes;
    bool done = false;
    QByteArray err;
    QList<QByteArray> lines; // in their order
};

class HelpOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("home dir")));
        writeFile(page(), "<html><body><a id=\"21230\">Mailbox contents</a></body></html>\n");
    }

    QString page() const { return dir.filePath("home dir/English.html"); }
    QString opened() const { return dir.filePath("opened"); }

    void installOpener()
    {
        const QString opener = dir.filePath("bin/xdg-open");
        writeFile(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'%1'\n").arg(opened()).toUtf8());
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ProbeResult probe(const PrivateXServer &x, const QString &file, int id, const QString &path = {}, int waitMs = -1)
    {
        QProcessEnvironment env = x.environment();
        // Only our folder: no xdg-open there but the stand-in, when there is one.
        env.insert("PATH", path.isEmpty() ? dir.filePath("bin") : path);
        // A desktop with no handler: no folder of desktop entries or settings of its own.
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            env.insert(QString::fromLatin1(name), dir.filePath("empty"));
        env.insert("HOME", dir.filePath("empty"));
        for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        QStringList arguments{file, QString::number(id)};
        if (waitMs >= 0)
            arguments << QString::number(waitMs);
        p.start(programPath("help_probe"), arguments);
        ProbeResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            r.lines << line;
            if (line.startsWith("box: "))
                r.boxes << QString::fromUtf8(line.mid(5));
            r.done = r.done || line == "done";
        }
        r.err = p.readAllStandardError();
        return r;
    }

    QTemporaryDir dir;
};

TEST_F(HelpOpenerTest, OnADisplayThePageGoesToXdgOpenOrABoxNamesIt)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    const QString chm = dir.filePath("home dir/English.chm");
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(page()).toEncoded()); // "home%20dir"
    const QString cannot
        = "The help page " + page() + " could not be opened: no program to show it was found (xdg-open, of xdg-utils).";
    const struct {
        const char *label;
        bool opener;
        QString file;
        int id;
        QString expectedUrl; // what xdg-open got; empty: not started
        QStringList boxes;
    } cases[] = {
        {"the missing .chm's page at the window's topic", true, chm, 21230, url + "#21230", {}},
        {"the page itself for topic 0", true, page(), 0, url, {}},
        {"no xdg-open", false, chm, 21230, {}, {cannot}},
        {"no page", true, dir.filePath("home dir/Other.chm"), 7, {},
            {"The help page " + dir.filePath("home dir/Other.chm") + " does not exist."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(opened());
        QFile::remove(dir.filePath("bin/xdg-open"));
        if (c.opener)
            installOpener();
        const ProbeResult r = probe(x, c.file, c.id);
        ASSERT_TRUE(r.done) << r.err.constData();
        EXPECT_EQ(r.boxes, c.boxes) << r.err.constData();
        if (c.expectedUrl.isEmpty()) {
            EXPECT_FALSE(QFile::exists(opened()));
        } else {
            // The desktop's services start xdg-open detached: it may still be writing.
            ASSERT_TRUE(waitFor([&] { return readFile(opened()).endsWith('\n'); }, 10000));
            EXPECT_EQ(QString::fromUtf8(readFile(opened())), c.expectedUrl + '\n');
        }
    }
}

// xdg-open that fails tells only its own stderr: its end is waited for, without holding
// the window (its event loop runs on meanwhile), and the box names the page. The real
// xdg-open of xdg-utils on a desktop without any handler, and one that fails after a while.
TEST_F(HelpOpenerTest, OnADisplayAFailingXdgOpenEndsInABoxNamingThePage)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    if (!QFile::exists("/usr/bin/xdg-open"))
        GTEST_SKIP() << "xdg-open (xdg-utils) is not installed";
    // The browsers xdg-open tries where a desktop has no handler.
    for (const char *browser : {"x-www-browser", "www-browser", "firefox", "chromium", "lynx", "w3m", "links", "elinks",
             "links2", "epiphany", "konqueror", "google-chrome", "run-mailcap", "mimeopen"})
        for (const char *folder : {"/usr/bin/", "/bin/"})
            if (QFile::exists(QString::fromLatin1(folder) + browser))
                PW_SKIP_FOR_MACHINE() << browser << " is installed: xdg-open would show the page with it";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("empty")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("slow")));
    const QString slow = dir.filePath("slow/xdg-open");
    writeFile(slow, "#!/bin/sh\nsleep 1\nexit 4\n");
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString prefix = "The help page " + page() + " could not be opened: ";
    const struct {
        const char *label;
        QString path;
        QString box;
    } cases[] = {
        {"the real xdg-open, no handler", "/usr/bin:/bin", prefix + "xdg-open found no program to show it."},
        {"an opener that fails after a second", dir.filePath("slow") + ":/usr/bin:/bin",
            prefix + "xdg-open ended with exit status 4."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const ProbeResult r = probe(x, dir.filePath("home dir/English.chm"), 21230, c.path, 15000);
        ASSERT_TRUE(r.done) << r.err.constData();
        EXPECT_EQ(r.boxes, QStringList{c.box}) << r.err.constData();
        // The opener returned at once, and the event loop ran while xdg-open did.
        const qsizetype returned = r.lines.indexOf("returned");
        const qsizetype box = r.lines.indexOf(("box: " + c.box).toUtf8());
        ASSERT_GE(returned, 0);
        ASSERT_GT(box, returned);
        if (QString(c.label).contains("second")) {
            EXPECT_GE(r.lines.mid(returned, box - returned).count("tick"), 5);
        }
    }
}

TEST_F(HelpOpenerTest, WithoutADisplayServiceTheBoxNamesThePage)
{
    // The offscreen platform has nothing to open pages with, as a desktop without a handler.
    RecordedBoxes boxes;
    const pw::HelpOpener bound = pw::setHelpOpener(nullptr);
    pw::openHelp(page(), 21230);
    pw::setHelpOpener(bound);
    ASSERT_EQ(boxes.prompts().size(), 1);
    EXPECT_TRUE(boxes.prompts()[0].startsWith("The help page " + page() + " could not be opened"))
        << boxes.prompts()[0].toStdString();
    EXPECT_EQ(boxes.styles(), std::vector<int>{pw::vbExclamation | pw::vbOKOnly});
}

} // namespace
