// The cipher-key build setting is checked when the build is configured: only 23 ASCII
// letters and digits pass, and a refused key is not echoed.
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::RunResult;

RunResult configure(const QString &buildDir, const QString &key)
{
    return testing_support::runProgram(QStringLiteral("cmake"),
        {"-S", PW_SOURCE_DIR, "-B", buildDir, "-G", "Ninja", "-DPOSTWARDEN_BUILD_TESTS=OFF",
            "-DPOSTWARDEN_CIPHER_KEY=" + key},
        300000);
}

TEST(CipherKeySetting, OnlyTwentyThreeLettersAndDigitsPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray refused = "POSTWARDEN_CIPHER_KEY must be 23 ASCII letters and digits";
    struct Case {
        const char *name;
        QString key;
    };
    const Case bad[] = {
        {"empty", ""},
        {"22 characters", "Tq8wLm5Nz7Xc0Rb9Yv6Hd1"},
        {"24 characters", "Tq8wLm5Nz7Xc0Rb9Yv6Hd1EE"},
        {"a quote", "Tq8wLm5Nz7Xc0Rb9Yv6Hd1\""},
        {"a backslash", "Tq8wLm5Nz7Xc0Rb9Yv6Hd1\\"},
        {"a blank", "Tq8wLm5Nz7Xc0Rb9Yv6 Hd1"},
        {"a letter outside ASCII", QStringLiteral("Tq8wLm5Nz7Xc0Rb9Yv6Hd1\u00e9")},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        const RunResult r = configure(dir.filePath("build"), c.key);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(refused)) << r.err.toStdString();
        if (!c.key.isEmpty()) {
            EXPECT_FALSE((r.out + r.err).contains(c.key.toUtf8())) << r.err.toStdString();
        }
    }
    // Another key of the right form configures the build.
    const RunResult r = configure(dir.filePath("other"), "Zx4Kq9Wm2Lp7Rt5Vb8Nc3Hs");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(refused));
}

} // namespace
