#include "common/Misc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

namespace Misc {

void vPauseSeconds(double dSeconds)
{
    QElapsedTimer clock; // monotonic: unaffected by midnight or clock changes
    clock.start();
    const qint64 total = static_cast<qint64>(dSeconds * 1000.0);
    QCoreApplication *app = QCoreApplication::instance();
    const bool bPumpEvents = app && app->thread() == QThread::currentThread();
    // Wakes the event wait at least this often, so the pause ends on time.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const qint64 remaining = total - clock.elapsed();
        if (remaining <= 0)
            break;
        const int slice = static_cast<int>(std::min<qint64>(remaining, 50));
        if (bPumpEvents) {
            wake.start(slice);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 10)));
        }
    }
}

} // namespace Misc
