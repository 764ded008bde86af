// Files opened by a name from the settings: what another user can plant at such a name
// in the temporary folder (a link, a FIFO, a device, a folder, a file of theirs, a huge
// file) is refused without blocking, and the file the name points to stays untouched.
#include "common/SequentialInput.h"
#include "common/modKnownIDs.h"
#include "common/modTMPStore.h"
#include "platform/files/FileLock.h"
#include "platform/files/NamedFile.h"
#include "platform/core/RuntimeError.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Opens the FIFO's other end after a while, so that an open that blocks on it comes
// back and the test can report the block instead of hanging.
class FifoRescue {
public:
    explicit FifoRescue(const QString &fifo)
        : m_thread([this, name = QFile::encodeName(fifo)] {
              for (int i = 0; i < 300 && !m_done; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (m_done)
                  return;
              const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
              if (fd >= 0) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                  ::close(fd);
              }
          })
    {
    }
    ~FifoRescue()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class NamedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        target = path("target");
        writeFile(target, "the user's own file\r\n");
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path("link")).constData()), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path("zero")).constData()), 0);
    }
    QString path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // A name of the folder, or an absolute name as it stands.
    QString at(const char *name) const { return name[0] == '/' ? QString::fromLatin1(name) : path(name); }

    QTemporaryDir dir;
    QString target;
};

// Every way the suite writes a named file; raises tells whether it reports a refusal.
struct Writer {
    const char *what;
    bool raises;
    std::function<void(const QString &)> write;
};
const Writer kWriters[] = {
    {"store opened for a check", true,
        [](const QString &f) { modTMPStore::openStoreForCheck(f).writeLine(QByteArray("x")); }},
    {"store line appended", true,
        [](const QString &f) { modTMPStore::vWriteTMPRecord(f, modTMPStore::TMPRecord{}, nullptr); }},
    {"known-ID save", false,
        [](const QString &f) {
            modKnownIDs::KnownIDList list(modKnownIDs::KnownIDRules::popsentry());
            list.vSaveKnownIDs(f);
        }},
    {"known-ID append", true,
        [](const QString &f) {
            if (!modKnownIDs::bAppendKnownIDs(f, {QStringLiteral("id")}))
                throw pw::RuntimeError(75, QStringLiteral("append refused"));
        }},
};

TEST_F(NamedFileTest, WritersRefuseWhatIsPlantedAtTheName)
{
    const QString planted[] = {path("link"), path("fifo"), path("zero"), QStringLiteral("/dev/null"), dir.path()};
    for (const Writer &w : kWriters) {
        for (const QString &at : planted) {
            SCOPED_TRACE(std::string(w.what) + " at " + at.toStdString());
            FifoRescue rescue(path("fifo"));
            QElapsedTimer clock;
            clock.start();
            if (w.raises)
                EXPECT_THROW(w.write(at), pw::RuntimeError);
            else
                EXPECT_NO_THROW(w.write(at));
            EXPECT_LT(clock.elapsed(), 2000) << "blocked on the open";
            EXPECT_EQ(readFile(target), "the user's own file\r\n");
            EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
        }
    }
}

TEST_F(NamedFileTest, ReadersRefuseWhatIsPlantedAtTheName)
{
    struct Case {
        const char *name;
        long number;
    };
    const Case cases[] = {{"link", 75}, {"fifo", 75}, {"zero", 75}, {"/dev/zero", 75}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FifoRescue rescue(path("fifo"));
        QElapsedTimer clock;
        clock.start();
        try {
            (void)SequentialInput::readItems(at(c.name));
            ADD_FAILURE() << "read";
        } catch (const pw::RuntimeError &e) {
            EXPECT_EQ(e.number(), c.number);
        }
        EXPECT_THROW((void)modTMPStore::astrReadStoreLines(at(c.name)), pw::RuntimeError);
        modKnownIDs::KnownIDList list(modKnownIDs::KnownIDRules::cdosentry());
        EXPECT_THROW(list.vLoadKnownIDs(at(c.name)), pw::RuntimeError);
        EXPECT_LT(clock.elapsed(), 2000) << "blocked on the open";
    }
    // Installed and shared files may be reached through a link; a device never.
    EXPECT_EQ(pw::readNamedFile(path("link"), pw::FileOwner::Anyone), "the user's own file\r\n");
    EXPECT_THROW(pw::readNamedFile(path("zero"), pw::FileOwner::Anyone), pw::RuntimeError);
    EXPECT_EQ(pw::readNamedFile(target, pw::FileOwner::User), "the user's own file\r\n");
}

TEST_F(NamedFileTest, ReadsAreBounded)
{
    const QString big = path("big");
    writeFile(big, "");
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), pw::kMaxNamedFileBytes + 1), 0);
    try {
        (void)SequentialInput::readFile(big);
        ADD_FAILURE() << "a file beyond the bound was read";
    } catch (const pw::RuntimeError &e) {
        EXPECT_EQ(e.number(), 7);
    }
    writeFile(big, QByteArray(100, 'a'));
    EXPECT_EQ(pw::readNamedFile(big, pw::FileOwner::User, 100).size(), 100);
    EXPECT_THROW(pw::readNamedFile(big, pw::FileOwner::User, 99), pw::RuntimeError);
}

TEST_F(NamedFileTest, AnotherUsersFileIsNotTaken)
{
    if (::geteuid() != 0)
        PW_SKIP_FOR_MACHINE() << "only root can give a file away";
    const QString theirs = path("theirs");
    writeFile(theirs, "\"planted\"\r\n");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    EXPECT_THROW(modTMPStore::openStoreForCheck(theirs), pw::RuntimeError);
    EXPECT_THROW((void)SequentialInput::readItems(theirs), pw::RuntimeError);
    EXPECT_EQ(readFile(theirs), "\"planted\"\r\n");
    // A shared file belongs to whoever made it.
    EXPECT_EQ(pw::readNamedFile(theirs, pw::FileOwner::Anyone), "\"planted\"\r\n");
    pw::LockedFile shared(theirs, pw::LockedFile::Mode::Append, 0, pw::kSharedFileMode);
    EXPECT_TRUE(shared.isOpen());
}

TEST_F(NamedFileTest, OwnRegularFilesStillWork)
{
    const QString store = path("store");
    {
        pw::LockedFile file = modTMPStore::openStoreForCheck(store);
        file.writeLine(QByteArray("1834E3A00"));
    }
    EXPECT_EQ(readFile(store), "1834E3A00\r\n");
    EXPECT_EQ(modTMPStore::astrReadStoreLines(store), QStringList{"1834E3A00"});
    // Blocking again once open: a write of several megabytes goes out whole.
    {
        pw::LockedFile file(store, pw::LockedFile::Mode::Truncate, 0, pw::kPrivateFileMode);
        file.write(QByteArray(8 * 1024 * 1024, 'b'));
    }
    EXPECT_EQ(readFile(store).size(), 8 * 1024 * 1024);
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(path("new")).constData(), &st), -1);
    modTMPStore::openStoreForCheck(path("new")).close();
    ASSERT_EQ(::stat(QFile::encodeName(path("new")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
