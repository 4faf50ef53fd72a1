#pragma once

#include <QObject>

#include <memory>

namespace qrion {

// Tells when the host's network changed: an interface, an address or the
// default route. The host's own watcher comes from `create()`; tests fire
// `changed()` themselves.
class NetworkChangeWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // IP Helper notifications on Windows, a route netlink socket on Linux,
    // and a watcher that never fires elsewhere or when neither can be had.
    static std::unique_ptr<NetworkChangeWatcher> create();

Q_SIGNALS:
    // One change may come as a burst of these.
    void changed();
};

} // namespace qrion
