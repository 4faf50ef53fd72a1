#pragma once

#include <QObject>

#include <utility>

namespace qrion {

// Stores `now` as the value shown and sends the property's signal when it
// differs from the one announced before: listeners hear real changes only.
template <typename Owner, typename T>
void announceChange(Owner *owner, T &shown, T now, void (Owner::*signal)())
{
    if (shown == now)
        return;
    shown = std::move(now);
    Q_EMIT(owner->*signal)();
}

} // namespace qrion
