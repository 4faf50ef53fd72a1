#pragma once

#include <QString>

namespace qrion {

// The form of a Russian noun that agrees with a count: `one` for 1, 21, 101
// ("день"), `few` for 2–4, 22–24 ("дня"), `many` for 0, 5–20, 11–14 of every
// hundred and the rest ("дней"). Negative counts agree as their magnitude.
QString russianPlural(qint64 count, const QString &one, const QString &few, const QString &many);

// The count followed by the agreeing noun: "21 день", "3 дня", "11 дней".
QString russianCount(qint64 count, const QString &one, const QString &few, const QString &many);

} // namespace qrion
