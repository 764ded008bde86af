// The open-file dialog that the profile editor and the black-list editor share: the
// classic "description|patterns" filter in Qt's form, the real dialog on a private X
// server, and no dialog without a display.
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "widgets/FilePicker.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The patterns QFileDialog takes from a name filter: those in its last parentheses.
QStringList patternsOf(const QString &nameFilter)
{
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !nameFilter.endsWith(QLatin1Char(')')))
        return {};
    return nameFilter.mid(open + 1, nameFilter.size() - open - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(FileFilter, ClassicFormToQt)
{
    struct Case {
        QString classic;
        QStringList qt;
    };
    const Case cases[] = {
        // The description stays as the language file words it; the dialog hides ours.
        {"All files (*.*)|*.*", {"All files (*.*) (*)"}},
        {"Lists (*.lst)|*.lst|All files|*.*", {"Lists (*.lst) (*.[lL][sS][tT])", "All files (*)"}},
        {"Text and lists|*.txt;*.lst", {"Text and lists (*.[tT][xX][tT] *.[lL][sS][tT])"}},
        // Nothing to filter by: the dialog lists every file.
        {"no pattern at all", {}},
        {"Programs |*.exe;*.com|All files (*.*)|*.*",
            {"Programs (*.[eE][xX][eE] *.[cC][oO][mM] *)", "All files (*.*) (*)"}},
        {"Audio file |*.wav;|All files (*.*)|*.*", {"Audio file (*.[wW][aA][vV])", "All files (*.*) (*)"}},
        {" Logs | *.log ; *.txt |", {"Logs (*.[lL][oO][gG] *.[tT][xX][tT])"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pw::nameFilters(c.classic), c.qt) << c.classic.toStdString();
}

// Names are matched as a file system that tells letter cases apart would: a file
// named in capitals is listed as well.
TEST(FileFilter, PatternsMatchInAnyLetterCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.wav", "b.WAV", "c.Wav", "d.wave", "e.txt", "f.lst", "G.LST", "program"})
        writeFile(dir.filePath(name), "x");
    struct Case {
        QString classic;
        QStringList listed;
    };
    const Case cases[] = {
        {"Audio file |*.wav;", {"a.wav", "b.WAV", "c.Wav"}},
        {"Lists (*.lst)|*.lst", {"G.LST", "f.lst"}},
        {"Text and lists|*.txt;*.LST", {"G.LST", "e.txt", "f.lst"}},
        {"All files (*.*)|*.*", {"G.LST", "a.wav", "b.WAV", "c.Wav", "d.wave", "e.txt", "f.lst", "program"}},
    };
    for (const Case &c : cases) {
        const QStringList filters = pw::nameFilters(c.classic);
        ASSERT_EQ(filters.size(), 1) << c.classic.toStdString();
        QStringList listed = QDir(dir.path()).entryList(patternsOf(filters[0]), QDir::Files | QDir::CaseSensitive);
        listed.sort();
        EXPECT_EQ(listed, c.listed) << c.classic.toStdString();
    }
}

// Without a display nobody could answer the dialog: it is not shown, and the answer is
// that of a cancelled one, whichever files it would take.
TEST(FilePicker, WithoutADisplayAnswersCancelledUnshown)
{
    for (const pw::FileChoice choice : {pw::FileChoice::Existing, pw::FileChoice::AnyName}) {
        const auto picker = pw::makeQtFilePicker(choice);
        EXPECT_FALSE(picker->canShow());
        EXPECT_EQ(picker->openFile(nullptr, "Please, select audio file", "Audio file |*.wav;"), QString());
    }
}

// The dialog itself, answered by a user in a program of its own (file_picker_probe): it
// lists the files of the type in any letter case and shows each type as the language
// file words it; the profile editor's picker takes only a file that is there, the
// black-list editor's also the name of a shared list still to be made.
TEST(FilePicker, OnADisplayTheDialogListsAnyLetterCaseAndTakesWhatItsCallerMayUse)
{
    PrivateXServer x;
    if (!x.running())
        GTEST_SKIP() << "no Xvfb here";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"a.wav", "B.WAV", "c.Wav", "d.txt", "old.lst"})
        writeFile(dir.filePath(name), "x");
    const QString audio = "Audio file |*.wav;|All files (*.*)|*.*";
    const QString lists = "Lists (*.lst)|*.lst|All files (*.*)|*.*";
    const struct {
        const char *choice;
        QString name, filter;
        QStringList out;
    } cases[] = {
        {"existing", "B.WAV", audio,
            {"types: Audio file|All files (*.*)", "listed: B.WAV a.wav c.Wav", "chose: " + dir.filePath("B.WAV"),
                "done"}},
        {"existing", "new.lst", lists,
            {"types: Lists (*.lst)|All files (*.*)", "listed: old.lst", "refused", "chose: ", "done"}},
        {"any", "new.lst", lists,
            {"types: Lists (*.lst)|All files (*.*)", "listed: old.lst", "chose: " + dir.filePath("new.lst"), "done"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice << " " << c.name.toStdString());
        QProcessEnvironment env = x.environment();
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME"})
            env.remove(QString::fromLatin1(name));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(programPath("file_picker_probe"), {c.choice, dir.path(), c.name, c.filter});
        ASSERT_TRUE(p.waitForStarted(10000));
        if (!p.waitForFinished(8000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(out, c.out) << p.readAllStandardError().constData();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("new.lst")));
    }
}

} // namespace
