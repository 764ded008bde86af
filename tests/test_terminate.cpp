// An error that nothing traps ends a program with its text on standard error and a
// status that is not 0, instead of an abort without a word.
#include "platform/core/TerminateHandler.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(UntrappedError, EndsWithItsTextOnStandardErrorAndAStatusOfItsOwn)
{
    struct {
        const char *kind;
        const char *text; // empty: a clean end
    } const cases[] = {
        {"runtime", "terminate_probe: run-time error 70: Permission denied (modRegistryAccess)\n"},
        {"std", "terminate_probe: run-time error 51: Internal error: a broken promise\n"},
        {"other", "terminate_probe: an error of unknown kind\n"},
        {"none", ""},
    };
    for (const auto &c : cases) {
        QProcess p;
        p.start(testing_support::programPath(QStringLiteral("terminate_probe")), {QString::fromLatin1(c.kind)});
        ASSERT_TRUE(p.waitForFinished(15000)) << c.kind;
        // Ended by its own exit, not by SIGABRT.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.kind;
        EXPECT_EQ(p.exitCode(), *c.text ? pw::kUntrappedErrorExit : 0) << c.kind;
        EXPECT_EQ(p.readAllStandardError(), QByteArray(c.text)) << c.kind;
    }
}

} // namespace
