// What scripts/test.sh, scripts/install.sh and the README's build commands print while
// they build and test: a progress line for every build (the fuzz build too), one line
// per fuzz target, and test.sh's summary line and exit status, which CI reads. The
// scripts run as they are, from a folder laid out as the source folder; a build takes
// minutes, so cmake is a stand-in that prints a build's steps as ninja does (its
// --install is the real one on the build at hand), the fuzz targets are stand-ins that
// end at once, and the tests are two small ones that the real ctest runs.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kBuildDir = QFileInfo(QStringLiteral(PW_BIN_DIR)).absolutePath();

void writeProgram(const QString &path, const QByteArray &text)
{
    writeFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class ScriptProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(src() + "/scripts"));
        // Links, not copies: what runs is the present text of the scripts, found at the path of
        // the laid-out tree.
        for (const char *script : {"build.sh", "fuzz.sh", "install.sh", "progress.sh", "test.sh"})
            ASSERT_TRUE(QFile::link(QStringLiteral(PW_SOURCE_DIR "/scripts/") + script, src() + "/scripts/" + script));
        writeProgram(src() + "/scripts/install-deps.sh", "#!/bin/sh\nexit 0\n"); // nothing to install here
        const QString realCmake = QStandardPaths::findExecutable("cmake");
        ASSERT_FALSE(realCmake.isEmpty());
        // For --install the two shifts drop the option and the build folder the script named;
        // kBuildDir takes its place and the remaining arguments pass through. For --build three
        // steps are printed, or one step and exit status 1 when FAKE_BUILD_FAILS is set, which is
        // why a failed build is expected to stop at "1 of 3". Other calls count as configuring.
        // Both paths go into one arg() call, so a "%2" inside the first would not be replaced.
        writeProgram(dir.filePath("fakebin/cmake"),
            QStringLiteral("#!/bin/sh\n"
                           "case \"$1\" in\n"
                           "  --install) shift; shift; exec '%1' --install '%2' \"$@\" ;;\n"
                           "  --build)\n"
                           "    echo '[1/3] Building CXX object one.o'\n"
                           "    if [ -n \"${FAKE_BUILD_FAILS:-}\" ]; then echo 'FAILED: one.o'; exit 1; fi\n"
                           "    echo '[2/3] Building CXX object two.o'\n"
                           "    echo '[3/3] Linking CXX executable three'\n"
                           "    ;;\n"
                           "  *) echo '-- Configuring done' ;;\n"
                           "esac\n")
                .arg(realCmake, kBuildDir)
                .toUtf8());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", dir.filePath("fakebin") + ':' + env.value("PATH"));
        env.insert("BUILD_DIR", build());
        env.insert("FUZZ_BUILD_DIR", fuzzBuild());
        // The expected lines "fuzz_alpha: 1 s" and "then 1 s each" depend on this value.
        env.insert("FUZZ_SECONDS", "1");
        env.insert("TEST_JOBS", "2");
        // Values inherited from whoever runs the tests would change which steps the scripts print.
        env.remove("SKIP_DEPS");
        env.remove("SKIP_BUILD");
        // The passes as a user starts them: CI's sanitizer pass and its builds with
        // warnings as errors are not theirs to run.
        env.remove("PW_SANITIZE");
        env.remove("PW_WERROR");
        // The fuzz targets: the second finds something when asked to.
        writeProgram(fuzzBuild() + "/fuzz/fuzz_alpha", "#!/bin/sh\necho 'Done 9 runs' >&2\n");
        // With FAKE_FUZZ_FINDS unset or empty the -z test succeeds and the script ends with status
        // 0; otherwise it writes an error to standard error and exits with 1.
        writeProgram(fuzzBuild() + "/fuzz/fuzz_beta",
            "#!/bin/sh\n[ -z \"${FAKE_FUZZ_FINDS:-}\" ] || { echo '==1== ERROR: AddressSanitizer' >&2; exit 1; }\n");
        writeTests(true);
    }

    QString src() const { return dir.filePath("src"); }
    QString build() const { return dir.filePath("src/build"); }
    QString fuzzBuild() const { return dir.filePath("build-fuzz"); }
    QString log() const { return build() + "/test.log"; }

    // Writes by hand the file ctest reads in a build folder, replacing the former one. With false
    // the second test runs /bin/false, so one of two tests passes.
    void writeTests(bool secondPasses)
    {
        writeFile(build() + "/CTestTestfile.cmake",
            QStringLiteral("add_test(first \"/bin/true\")\nadd_test(second \"%1\")\n")
                .arg(secondPasses ? "/bin/true" : "/bin/false")
                .toUtf8());
    }

    // Runs the program in src() with env and collects both streams. If it does not start within 10
    // seconds or end within 60, it is killed and the result is returned unfilled, without the
    // output gathered so far.
    RunResult run(const QString &program, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(src());
        p.start(program, arguments);
        RunResult r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // exitCode() means something only after a normal exit. A program ended by a signal gives
        // -1, which no normal exit status equals.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

TEST_F(ScriptProgressTest, TestShShowsEveryStepAndEndsWithItsSummary)
{
    const QString fuzzHeading
        = "== Fuzz targets: built with clang and the sanitizers into " + fuzzBuild() + ", then 1 s each\n";
    // Standard output is compared whole, standard error only by its end. Output goes to a pipe
    // here, so a phase shows just its last count. A failed build ends the run: no heading for
    // tests or fuzzing follows. A fuzz finding does not stop the count, which still reaches 2 of
    // 2.
    const struct {
        const char *label;
        bool secondTestPasses, fuzzFinds, buildFails;
        int exitCode;
        QString out; // the whole of standard output
        QString errEnd; // how standard error ends; empty: nothing there
    } cases[] = {
        {"everything passes", true, false, false, 0,
            "== Details in " + log() + "\n== Building into " + build() + "\n   build step: 3 of 3\n== Tests\n"
                + "   test: 2 of 2\n" + fuzzHeading
                + "   fuzz build step: 3 of 3\n   fuzz_alpha: 1 s (1 of 2)\n   fuzz_beta: 1 s (2 of 2)\n"
                + "test.sh: PASSED: 2 of 2 tests passed, 0 failed; 2 fuzz targets clean. Details: " + log() + "\n",
            ""},
        {"a test fails", false, false, false, 1,
            "== Details in " + log() + "\n== Building into " + build() + "\n   build step: 3 of 3\n== Tests\n"
                + "   test: 2 of 2\n" + fuzzHeading
                + "   fuzz build step: 3 of 3\n   fuzz_alpha: 1 s (1 of 2)\n   fuzz_beta: 1 s (2 of 2)\n",
            "test.sh: FAILED: 1 of 2 tests passed, 1 failed; 2 fuzz targets clean. Details: " + log() + "\n"},
        {"a fuzz target finds something", true, true, false, 1,
            "== Details in " + log() + "\n== Building into " + build() + "\n   build step: 3 of 3\n== Tests\n"
                + "   test: 2 of 2\n" + fuzzHeading
                + "   fuzz build step: 3 of 3\n   fuzz_alpha: 1 s (1 of 2)\n   fuzz_beta: 1 s (2 of 2)\n"
                + "   fuzz_beta: FAILED\n",
            "test.sh: FAILED: 2 of 2 tests passed, 0 failed; fuzzing FAILED (1 of 2 targets with findings). Details: "
                + log() + "\n"},
        {"the build fails", true, false, true, 1,
            "== Details in " + log() + "\n== Building into " + build() + "\n   build step: 1 of 3\n",
            "test.sh: FAILED: the build failed (details: " + log() + ")\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        writeTests(c.secondTestPasses);
        // env outlives the round, so a switch set by the case before must be taken out first.
        env.remove("FAKE_FUZZ_FINDS");
        env.remove("FAKE_BUILD_FAILS");
        if (c.fuzzFinds)
            env.insert("FAKE_FUZZ_FINDS", "1");
        if (c.buildFails)
            env.insert("FAKE_BUILD_FAILS", "1");
        const RunResult r = run(src() + "/scripts/test.sh", {});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.constData();
        EXPECT_EQ(QString::fromUtf8(r.out), c.out);
        if (c.errEnd.isEmpty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_TRUE(QString::fromUtf8(r.err).endsWith(c.errEnd)) << r.err.constData();
        // The log keeps the details the lines leave out.
        const QByteArray details = readFile(log());
        // A failed build stops after step 1, so step 3 cannot be in its log.
        EXPECT_TRUE(details.contains("[3/3] Linking CXX executable three") || c.buildFails) << details.constData();
        // Checked both ways. The build-failure case follows the one with a finding and uses the
        // same log path, so this also requires that a run does not keep the former run's log text.
        EXPECT_EQ(details.contains("ERROR: AddressSanitizer"), c.fuzzFinds) << details.constData();
    }
}

TEST_F(ScriptProgressTest, OnATerminalTheCountIsRewrittenInPlace)
{
    // script(1) gives test.sh a terminal, as a user's.
    const QString script = QStandardPaths::findExecutable("script");
    ASSERT_FALSE(script.isEmpty());
    // The e option makes script return the status of test.sh, q drops its own start and end
    // messages, and the typescript goes to /dev/null. Both streams of test.sh come back through
    // the terminal as standard output.
    const RunResult r = run(script, {"-qec", src() + "/scripts/test.sh", "/dev/null"});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // The terminal turns a line feed into "\r\n". Undoing that leaves the lone carriage returns,
    // which are the rewriting this test looks for.
    const QByteArray out = QByteArray(r.out).replace("\r\n", "\n");
    for (const char *step : {"\r   build step: 1 of 3 \r   build step: 2 of 3 \r   build step: 3 of 3 \n",
             "\r   test: 2 of 2 \n", "\r   fuzz build step: 3 of 3 \n   fuzz_alpha: 1 s (1 of 2)\n"})
        EXPECT_TRUE(out.contains(step)) << step << "\n" << out.constData();
    EXPECT_TRUE(out.contains("test.sh: PASSED: 2 of 2 tests passed, 0 failed; 2 fuzz targets clean."))
        << out.constData();
}

TEST_F(ScriptProgressTest, InstallShShowsTheBuildProgress)
{
    TempRegistry registry;
    const QString prefix = dir.filePath("prefix");
    const RunResult r = run(src() + "/scripts/install.sh", {prefix});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData() << r.out.constData();
    const QString buildLog = build() + "/install-build.log";
    // Only the start is compared, because the real install prints its own lines afterwards.
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith("== Building into " + build()
        + " (the first build takes a few minutes; log: " + buildLog + ")\n   build step: 3 of 3\n== Installing into "
        + prefix + "\n"))
        << r.out.constData();
    EXPECT_TRUE(readFile(buildLog).contains("[2/3] Building CXX object two.o"));
    EXPECT_TRUE(QFileInfo(prefix + "/bin/pwreg").isExecutable());

    // A failed build: its last lines and the log's name, nothing installed.
    env.insert("FAKE_BUILD_FAILS", "1");
    // A fresh prefix: the first already has a bin folder, so it could not show that nothing was
    // installed.
    const QString other = dir.filePath("other");
    const RunResult failed = run(src() + "/scripts/install.sh", {other});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.contains("   build step: 1 of 3\n")) << failed.out.constData();
    EXPECT_TRUE(failed.err.contains("FAILED: one.o")) << failed.err.constData();
    EXPECT_TRUE(failed.err.endsWith("install.sh: the build failed; the whole log is " + buildLog.toUtf8() + "\n"))
        << failed.err.constData();
    EXPECT_FALSE(QFileInfo::exists(other + "/bin"));
}

TEST_F(ScriptProgressTest, BuildingRecipeOfTheReadmeRunsAsShown)
{
    const QStringList lines = QString::fromUtf8(readFile(QStringLiteral(PW_SOURCE_DIR "/README.md"))).split('\n');
    const qsizetype heading = lines.indexOf(QStringLiteral("## Building"));
    ASSERT_GE(heading, 0);
    const qsizetype start = lines.indexOf(QStringLiteral("```sh"), heading);
    const qsizetype end = lines.indexOf(QStringLiteral("```"), start);
    ASSERT_GT(end, start + 1);
    const QString recipe = lines.mid(start + 1, end - start - 1).join('\n');
    ASSERT_TRUE(recipe.contains("./scripts/build.sh")) << recipe.toStdString();
    // Relative to src(), the working folder, this is the same folder as build(), where SetUp put
    // the CTest file.
    env.remove("BUILD_DIR"); // as shown: ./build
    // With these options a failing command, an unset variable or a failure inside a pipe ends the
    // recipe with an error; otherwise the last command's status alone would decide.
    const RunResult r = run("bash", {"-euo", "pipefail", "-c", recipe});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.contains("[3/3] Linking CXX executable three")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("100% tests passed, 0 tests failed out of 2")) << r.out.constData();
}

} // namespace
