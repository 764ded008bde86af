// Started by test_process: writes what it received to the file named by its first
// argument: a line "fds" with its open descriptors, then every further argument, each
// ended by a NUL byte. PROBE_SLEEP_MS makes it wait before it ends; PROBE_EXIT_CODE
// is its exit code.
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string fds = "fds";
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(dir)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(dir))
                continue;
            fds += ' ';
            fds += e->d_name;
        }
        closedir(dir);
    }
    QByteArray report = QByteArray::fromStdString(fds) + '\n';
    for (int i = 2; i < argc; ++i)
        report += QByteArray(argv[i]) + '\0';

    if (const char *ms = std::getenv("PROBE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));

    // Written whole at the end, so a reader that sees the file sees all of it.
    const std::string tmp = std::string(argv[1]) + ".part";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return 3;
    std::fwrite(report.constData(), 1, static_cast<size_t>(report.size()), f);
    std::fclose(f);
    std::rename(tmp.c_str(), argv[1]);

    const char *code = std::getenv("PROBE_EXIT_CODE");
    return code ? std::atoi(code) : 0;
}
