// Test entry: a QApplication on the offscreen platform, created in a gtest
// environment so that listing the tests needs no display.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

int g_argc = 1;
char g_arg0[] = "postwarden-test";
char *g_argv[] = {g_arg0, nullptr};

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A registry of the test process's own: no test reaches the user's, and the lock
        // files that live beside the hives never meet another test process's.
        qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(m_runtime->path() + QStringLiteral("/registry")));
        m_app = std::make_unique<QApplication>(g_argc, g_argv);
        QCoreApplication::setApplicationName(QStringLiteral("postwarden-test"));
    }
    void TearDown() override
    {
        m_app.reset();
        m_runtime.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QApplication> m_app;
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen, unless a test runs itself again on a private X server (PW_TEST_PLATFORM).
    const QByteArray platform = qgetenv("PW_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtEnvironment); // gtest owns it
    return RUN_ALL_TESTS();
}
