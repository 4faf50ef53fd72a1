#include "models/location_latency.h"

namespace qrion {

QString LocationLatency::probingText()
{
    return QStringLiteral("Проверка…");
}

QString LocationLatency::millisecondsText(qint64 milliseconds)
{
    return QString::number(milliseconds) + QStringLiteral(" мс");
}

QString LocationLatency::notMeasuredText()
{
    return QStringLiteral("Пинг не измерен");
}

} // namespace qrion
