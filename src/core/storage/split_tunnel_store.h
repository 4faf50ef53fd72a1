#pragma once

#include "storage/secure_store.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

namespace qrion {

// The applications that should bypass the tunnel, stored under
// "bypass_apps" (entries joined with commas), with a built-in default set.
class SplitTunnelStore {
public:
    explicit SplitTunnelStore(SecureStore store = SecureStore());

    // Absent: the default set; stored but empty: the empty set.
    QCoro::Task<QSet<QString>> bypassPackages();

    // The built-in identifiers (AppConfig::defaultBypassApps).
    static QSet<QString> defaultBypass();

private:
    SecureStore m_store;
};

} // namespace qrion
