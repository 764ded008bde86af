// Started by test_terminate: installs the handler for errors nothing traps, then throws
// the kind of error its argument names from inside a Qt event loop, as a slot would.
#include "platform/core/RuntimeError.h"
#include "platform/core/TerminateHandler.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstring>
#include <stdexcept>

int main(int argc, char **argv)
{
    pw::installTerminateHandler();
    QCoreApplication app(argc, argv);
    const char *kind = argc > 1 ? argv[1] : "";
    QTimer::singleShot(0, [kind] {
        if (std::strcmp(kind, "runtime") == 0)
            throw pw::RuntimeError(70, QStringLiteral("Permission denied"), QStringLiteral("modRegistryAccess"));
        if (std::strcmp(kind, "std") == 0)
            throw std::logic_error("a broken promise");
        if (std::strcmp(kind, "other") == 0)
            throw 42;
        QCoreApplication::exit(0);
    });
    return app.exec();
}
