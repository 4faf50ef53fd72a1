#include "util/jitter.h"

#include <QRandomGenerator>

namespace qrion {

std::chrono::milliseconds jittered(std::chrono::milliseconds duration, int percent)
{
    const qint64 spread = duration.count() * percent / 100;
    if (spread <= 0)
        return duration;
    return std::chrono::milliseconds(duration.count() - spread
                                     + QRandomGenerator::global()->bounded(2 * spread + 1));
}

} // namespace qrion
