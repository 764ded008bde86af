// Time of one settings read (vntRegQueryValue) and one settings write (vRegSetKeyValue)
// on a hive of 1,000 values, alone and while 4 other processes write to the same hive.
// Goals: a read under 50 microseconds, a write under 1 millisecond alone.
//   bench_registry [--reads N] [--writes N]
// The writers are copies of this program: bench_registry --writer ID SECONDS
#include "common/modRegistryAccess.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times single registry reads and writes on a temporary hive, first with no other process writing
// and then with four writers at work. The same program plays both parts: main fills the hive,
// warms up and measures, and copies started with --writer run the write loop. The copies find the
// hive through the environment passed on at the spawn, so the variable must be set before they
// start. Each copy reports its number of writes through a pipe once it is told to stop.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace modRegistryAccess;

const QString kKey = QStringLiteral("Software\\Kestrelby\\Postwarden\\Bench");
// A key apart from the measured one, so the writers compete for the hive without changing the
// values being read.
const QString kWriterKey = QStringLiteral("Software\\Kestrelby\\Postwarden\\Writers");
constexpr int kValues = 1000;
constexpr int kWriters = 4;

// A volatile sig_atomic_t is a type that a signal handler may portably write while the main loop
// reads it.
volatile std::sig_atomic_t g_stop = 0;

void onTerm(int)
{
    g_stop = 1;
}

// Writes until told to stop, or at the latest after the given time.
int runWriter(int id, int seconds)
{
    // Installed before the loop so that SIGTERM ends it normally. The default action would kill
    // the process before it printed its count.
    std::signal(SIGTERM, onTerm);
    // The parent's ID changes when the benchmark dies, and the loop then ends instead of writing
    // on until the deadline.
    const pid_t parent = getppid();
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    long n = 0;
    while (!g_stop && Clock::now() < deadline && getppid() == parent) {
        // Each writer reuses 100 names, which bounds the growth of the hive: write 250 of writer 2
        // sets W2_50 to 250.
        vRegSetKeyValue(HKEY_CURRENT_USER, kWriterKey, QStringLiteral("W%1_%2").arg(id).arg(n % 100),
            static_cast<long long>(n), REG_SZ);
        ++n;
    }
    std::printf("%ld\n", n);
    return 0;
}

struct Stats {
    double median = 0;
    double p99 = 0;
};

// Sorts the caller's samples in place and picks by index. For 20,000 samples the median is element
// 10,000 and p99 element 19,800. There must be at least one sample, which the minimum of 1 in main
// ensures.
Stats stats(std::vector<double> &micros)
{
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

struct Phase {
    Stats read;
    Stats write;
};

// Times each call on its own, reads first and then writes, and keeps one sample per call. Names
// and texts are made outside the two clock readings, so they do not count.
Phase measure(int reads, int writes, const std::vector<QString> &names)
{
    Phase phase;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(std::max(reads, writes)));
    long checksum = 0;
    for (int i = 0; i < reads; ++i) {
        const auto t0 = Clock::now();
        const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, kKey, names[static_cast<std::size_t>(i % kValues)]);
        const auto t1 = Clock::now();
        // The text lengths are added up to show that the reads found something. A sum of zero
        // means every value came back empty, and the figures would describe failed look-ups.
        checksum += v.rawText().size();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (checksum == 0)
        std::fputs("warning: the reads found nothing\n", stderr);
    phase.read = stats(times);

    times.clear();
    for (int i = 0; i < writes; ++i) {
        const QString text = QStringLiteral("value written in round %1").arg(i);
        const auto t0 = Clock::now();
        // Stepping by 7 spreads the writes over the hive. As 7 and 1000 share no factor, 1,000
        // writes reach every value once: i = 142 goes to 994 and i = 143 wraps to 1.
        vRegSetKeyValue(HKEY_CURRENT_USER, kKey, names[static_cast<std::size_t>((i * 7) % kValues)], text, REG_SZ);
        const auto t1 = Clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    phase.write = stats(times);
    return phase;
}

// The defaults mark a writer that did not start, which stopWriter tells by the pid.
struct Writer {
    pid_t pid = -1;
    int out = -1; // its standard output: the number of writes it made
};

// Starts a copy of this program with its standard output tied to a pipe, and keeps the reading end
// for stopWriter.
Writer startWriter(int id)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string idText = std::to_string(id);
    // On Linux this link leads to the running program. The arguments are local arrays because argv
    // needs writable char pointers, and together they give the four that main checks for.
    char exe[] = "/proc/self/exe";
    char flag[] = "--writer";
    // An upper limit for a writer. It has to outlast the busy phase, or the last samples would be
    // taken with no competition.
    char seconds[] = "120";
    std::vector<char> idArg(idText.begin(), idText.end());
    idArg.push_back('\0');
    char *argv[] = {exe, flag, idArg.data(), seconds, nullptr};
    Writer w;
    if (posix_spawn(&w.pid, exe, &actions, nullptr, argv, environ) != 0)
        w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its writing end, so a read on the pipe meets end of file once the child
    // has gone.
    close(fds[1]);
    w.out = fds[0];
    return w;
}

// Ends a writer and returns its count, or -1 when it did not start or sent nothing. Waiting before
// reading cannot block the child, because a short number fits in the pipe's buffer.
long stopWriter(const Writer &w)
{
    if (w.pid <= 0)
        return -1;
    kill(w.pid, SIGTERM);
    int status = 0;
    waitpid(w.pid, &status, 0);
    char buffer[64] = {};
    // One byte is left unread in the zeroed buffer, so the text stays terminated for atol.
    const ssize_t n = read(w.out, buffer, sizeof buffer - 1);
    close(w.out);
    return n > 0 ? std::atol(buffer) : -1;
}

void printPhase(const char *label, const Phase &p)
{
    std::printf("%-26s %12.1f %12.1f %14.1f %12.1f\n", label, p.read.median, p.read.p99, p.write.median, p.write.p99);
}

} // namespace

int main(int argc, char **argv)
{
    // Four arguments cannot be a complete set of benchmark options, which come in pairs and make
    // three or five.
    if (argc == 4 && std::strcmp(argv[1], "--writer") == 0)
        return runWriter(std::atoi(argv[2]), std::atoi(argv[3]));
    int reads = 20000;
    int writes = 2000;
    // Takes options in pairs. An unknown name is skipped with its value, and a last name without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--reads") == 0)
            reads = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--writes") == 0)
            writes = std::max(1, std::atoi(argv[i + 1]));
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + QStringLiteral("/registry")));

    vRegCreateKey(HKEY_CURRENT_USER, kKey);
    vRegCreateKey(HKEY_CURRENT_USER, kWriterKey);
    std::vector<QString> names;
    for (int i = 0; i < kValues; ++i) {
        names.push_back(QStringLiteral("Value%1").arg(i));
        vRegSetKeyValue(HKEY_CURRENT_USER, kKey, names.back(), QStringLiteral("initial text %1").arg(i), REG_SZ);
    }
    // Warm up: open the hive and fill the page cache.
    measure(1000, 100, names);

    // Must run before the writers start, as the goals below are judged on this phase.
    const Phase alone = measure(reads, writes, names);

    std::vector<Writer> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.push_back(startWriter(i));
    usleep(300000); // let them get going
    const auto busyStart = Clock::now();
    const Phase busy = measure(reads, writes, names);
    // The 0.3 is the pause above: the writers were already counting then, so the rate has to
    // include it.
    const double busySeconds = std::chrono::duration<double>(Clock::now() - busyStart).count() + 0.3;
    long writerTotal = 0;
    // A writer that failed gives -1, which counts as 0 here.
    for (const Writer &w : writers)
        writerTotal += std::max(0L, stopWriter(w));

    std::printf("registry benchmark: hive of %d values, %d reads and %d writes per phase (microseconds)\n", kValues,
        reads, writes);
    std::printf("%-26s %12s %12s %14s %12s\n", "phase", "read median", "read p99", "write median", "write p99");
    printPhase("alone", alone);
    printPhase("with 4 writing processes", busy);
    std::printf("the 4 writers made %ld writes (%.0f per second together)\n", writerTotal,
        static_cast<double>(writerTotal) / busySeconds);
    const bool readOk = alone.read.median < 50.0;
    const bool writeOk = alone.write.median < 1000.0;
    std::printf("goal read < 50 us alone: %s; goal write < 1000 us alone: %s\n", readOk ? "met" : "MISSED",
        writeOk ? "met" : "MISSED");
    return 0;
}
