#include "util/pause.h"

#include <QCoroTimer>
#include <QTimer>

namespace qrion {

QCoro::Task<> pauseFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace qrion
