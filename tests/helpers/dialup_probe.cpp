// Builds a set of tun devices in a private network namespace of its own and reports
// what the dial-up test says about them. Started by test_dialup (needs root).
//
//   dialup_probe [--many N] NAME:STATE...    STATE = down | up | running
//
// Devices are made in the order given (so their interface indexes rise in that order);
// --many adds N more devices, all down, after them. Prints one line per message box
// ("box<TAB>style<TAB>title<TAB>text") and then "result<TAB>0|1".
// Exit 77: the namespace or a device could not be made (the caller skips).
#include "common/modRASDetect95.h"
#include "platform/boxes/MessageBox.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exitCannotSetUp = 77;

[[noreturn]] void cannotSetUp(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    std::exit(exitCannotSetUp);
}

struct Device {
    QByteArray name;
    QByteArray state;
};

void runIp(const QStringList &arguments)
{
    static const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty())
        cannotSetUp(QStringLiteral("the ip program is missing"));
    const pw::process::RunResult r = pw::process::run(ip, arguments);
    if (!r.started || r.exitCode != 0)
        cannotSetUp(QStringLiteral("ip %1 failed").arg(arguments.join(QLatin1Char(' '))));
}

int interfaceFlags(int sock, const QByteArray &name)
{
    ifreq request{};
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    if (ioctl(sock, SIOCGIFFLAGS, &request) != 0)
        return -1;
    return request.ifr_flags;
}

bool settled(int sock, const std::vector<Device> &devices)
{
    for (const Device &d : devices) {
        const int flags = interfaceFlags(sock, d.name);
        if (flags < 0)
            return false;
        const bool up = flags & IFF_UP, running = flags & IFF_RUNNING;
        const bool wantUp = d.state != "down", wantRunning = d.state == "running";
        if (up != wantUp || running != wantRunning)
            return false;
    }
    return true;
}

class BoxPrinter : public pw::MessageBoxPresenter {
public:
    int show(const QString &prompt, int style, const QString &title) override
    {
        std::printf("box\t%d\t%s\t%s\n", style, title.toUtf8().constData(), prompt.toUtf8().constData());
        return pw::defaultAnswer(style);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dialup_probe"));

    std::vector<Device> devices;
    int many = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--many" && i + 1 < argc) {
            many = std::atoi(argv[++i]);
            continue;
        }
        const qsizetype colon = arg.indexOf(':');
        if (colon <= 0) {
            std::fprintf(stderr, "bad argument: %s\n", argv[i]);
            return 2;
        }
        devices.push_back({arg.left(colon), arg.mid(colon + 1)});
    }

    if (unshare(CLONE_NEWNET) != 0)
        cannotSetUp(QStringLiteral("cannot make a network namespace: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});

    for (const Device &d : devices)
        runIp({QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), QString::fromLatin1(d.name),
            QStringLiteral("mode"), QStringLiteral("tun")});
    if (many > 0) {
        QTemporaryFile batch;
        if (!batch.open())
            cannotSetUp(QStringLiteral("cannot write a batch file"));
        for (int i = 0; i < many; ++i)
            batch.write(QByteArray("tuntap add dev ppmany") + QByteArray::number(i) + " mode tun\n");
        batch.flush();
        runIp({QStringLiteral("-batch"), batch.fileName()});
    }

    // A tun device runs while a process holds it open.
    std::vector<int> holders;
    for (const Device &d : devices) {
        if (d.state != "running")
            continue;
        const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request{};
        std::strncpy(request.ifr_name, d.name.constData(), IFNAMSIZ - 1);
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        if (fd < 0 || ioctl(fd, TUNSETIFF, &request) != 0)
            cannotSetUp(QStringLiteral("cannot attach to %1: %2")
                            .arg(QString::fromLatin1(d.name), QString::fromLocal8Bit(strerror(errno))));
        holders.push_back(fd);
    }
    for (const Device &d : devices)
        if (d.state != "down")
            runIp({QStringLiteral("link"), QStringLiteral("set"), QString::fromLatin1(d.name), QStringLiteral("up")});

    // The kernel reports a new carrier a moment later; wait for it (bounded).
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!settled(sock, devices)) {
        if (std::chrono::steady_clock::now() > deadline)
            cannotSetUp(QStringLiteral("the devices did not reach their states"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(sock);

    pw::setMessageBoxPresenter(std::make_unique<BoxPrinter>());
    const bool connected = modRASDetect95::bIsRASConnected();
    std::printf("result\t%d\n", connected ? 1 : 0);
    std::fflush(stdout);
    for (int fd : holders)
        close(fd);
    return 0;
}
