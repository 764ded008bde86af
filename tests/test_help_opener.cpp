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

    ProbeResult probe(const PrivateXServer &x, const QString &file, int id)
    {
        QProcessEnvironment env = x.environment();
        // Only our folder: no xdg-open there but the stand-in, when there is one.
        env.insert("PATH", dir.filePath("bin"));
        for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programPath("help_probe"), {file, QString::number(id)});
        ProbeResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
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
