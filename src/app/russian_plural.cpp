#include "russian_plural.h"

namespace qrion {

QString russianPlural(qint64 count, const QString &one, const QString &few, const QString &many)
{
    // Remainders of the magnitude; taking it through unsigned keeps the
    // smallest qint64 defined.
    const quint64 magnitude = count < 0 ? 0 - quint64(count) : quint64(count);
    const quint64 mod100 = magnitude % 100;
    const quint64 mod10 = magnitude % 10;
    if (mod100 >= 11 && mod100 <= 14)
        return many;
    if (mod10 == 1)
        return one;
    if (mod10 >= 2 && mod10 <= 4)
        return few;
    return many;
}

QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many)
{
    return QString::number(count) + u' ' + russianPlural(count, one, few, many);
}

} // namespace qrion
