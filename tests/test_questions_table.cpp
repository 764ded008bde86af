// The table of the suite's questions is complete: every box with more than one button
// that a program's source asks, directly or through a procedure that asks it, stands in
// the table with the code that asks it; and the presenter used without a display gives
// the ended answer to every question, never the default button.
#include "platform/boxes/MessageBox.h"
#include "support/QuestionTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testing_support::Question;
using testing_support::suiteQuestions;

namespace {

const QString kSource = QStringLiteral(PW_SOURCE_DIR);

// The text of the call that begins at the opening parenthesis at open.
QString callText(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('('))
            ++depth;
        else if (text[i] == QLatin1Char(')') && --depth == 0)
            return text.mid(open, i - open + 1);
    }
    return text.mid(open);
}

// The name of the procedure whose body holds position at (the last definition before it).
QString enclosingProcedure(const QString &text, qsizetype at)
{
    static const QRegularExpression definition(
        QStringLiteral("\\n[A-Za-z][^\\n;]*?::(\\w+)\\([^;{]*\\)\\s*(const)?\\s*\\n\\{"));
    QString name;
    for (auto it = definition.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedStart() > at)
            break;
        name = m.captured(1);
    }
    return name;
}

bool isQuestion(const QString &call)
{
    static const QRegularExpression styles(
        QStringLiteral("vb(YesNo|YesNoCancel|OKCancel|RetryCancel|AbortRetryIgnore)\\b"));
    return styles.match(call).hasMatch();
}

struct Site {
    QString file;
    QString code;
};

// Every place that asks a question: a direct call, or a call of a procedure that
// passes its prompt on to one.
std::vector<Site> questionSites()
{
    std::vector<Site> sites;
    const QStringList folders = {"common", "config", "browser", "blacklist", "popup", "loader", "checkers", "notifier",
        "platform", "widgets", "tools"};
    static const QRegularExpression msgBox(QStringLiteral("\\bMsgBox\\("));
    for (const QString &folder : folders) {
        QDirIterator files(kSource + "/" + folder, {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            const QString file = QDir(kSource).relativeFilePath(path);
            for (auto it = msgBox.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                const QString call = callText(text, m.capturedEnd() - 1);
                if (!isQuestion(call))
                    continue;
                const QString procedure = enclosingProcedure(text, m.capturedStart());
                // A procedure whose prompt is its parameter: its callers ask.
                static const QRegularExpression fromParameter(QStringLiteral("^\\(\\s*\\w+\\(\\s*str\\w+"));
                if (fromParameter.match(call).hasMatch() && !procedure.isEmpty()) {
                    const QRegularExpression caller("\\b" + procedure + "\\(");
                    for (auto c = caller.globalMatch(text); c.hasNext();) {
                        const auto cm = c.next();
                        const QString site = callText(text, cm.capturedEnd() - 1);
                        if (!text.mid(cm.capturedStart() - 30, 30).contains("::"))
                            sites.push_back({file, site});
                    }
                } else
                    sites.push_back({file, call});
            }
        }
    }
    return sites;
}

TEST(QuestionTable, EveryQuestionOfTheSourcesIsListed)
{
    const std::vector<Site> sites = questionSites();
    // Two in setupdesk, one in boxglance, three places in shunbook (one through iAsk
    // for the record to delete, one for the dropped record, and the shared file's).
    ASSERT_EQ(sites.size(), 6u) << "the sources were not found under " << kSource.toStdString();
    std::set<std::pair<std::string, std::string>> named;
    for (const Site &site : sites) {
        bool listed = false;
        for (const Question &q : suiteQuestions()) {
            if (site.file != QLatin1String(q.file))
                continue;
            // A site names its question's key, or takes it from a variable set to them.
            if (site.code.contains(QLatin1String(q.asker)) || site.code.contains(QLatin1String("text(question)"))) {
                listed = true;
                named.insert({q.file, q.asker});
            }
        }
        EXPECT_TRUE(listed) << "a question that the table lacks, in " << site.file.toStdString() << ": "
                            << site.code.toStdString();
    }
    // And each row names a question its file asks.
    for (const Question &q : suiteQuestions()) {
        QFile f(kSource + "/" + q.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << q.file;
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QLatin1String(q.asker))) << q.file << " " << q.asker;
        EXPECT_EQ(named.count({q.file, q.asker}), 1u) << "no question of the sources is " << q.file << " " << q.asker;
    }
}

TEST(QuestionTable, WithoutADisplayAQuestionGetsTheEndedAnswer)
{
    struct Case {
        int style;
        int answer;
    };
    const Case cases[] = {
        {pw::vbOKOnly | pw::vbCritical, pw::vbOK},
        {pw::vbOKOnly | pw::vbSystemModal, pw::vbOK},
        {pw::vbYesNo | pw::vbQuestion, pw::vbEnded},
        {pw::vbYesNo | pw::vbExclamation | pw::vbDefaultButton2, pw::vbEnded},
        {pw::vbYesNoCancel, pw::vbEnded},
        {pw::vbOKCancel, pw::vbEnded},
        {pw::vbRetryCancel, pw::vbEnded},
        {pw::vbAbortRetryIgnore | pw::vbDefaultButton3, pw::vbEnded},
    };
    pw::HeadlessMessageBoxPresenter headless;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(headless.show(QStringLiteral("Question?"), c.style, QStringLiteral("test")), c.answer);
        EXPECT_EQ(pw::endedAnswer(c.style), c.answer);
    }
    // Unlike the default button, which is an answer that changes something.
    EXPECT_EQ(pw::defaultAnswer(pw::vbYesNo), pw::vbYes);
}

} // namespace
