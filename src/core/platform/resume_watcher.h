#pragma once

#include <QObject>

#include <memory>

namespace qrion {

// Tells when the machine woke from sleep. The host's own watcher comes from
// `create()`; tests fire `resumed()` themselves.
class ResumeWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The resume broadcast on Windows; on Linux the gap a suspend leaves
    // between the boot clock and the monotonic clock, looked at every ten
    // seconds; a watcher that never fires elsewhere.
    static std::unique_ptr<ResumeWatcher> create();

Q_SIGNALS:
    void resumed();
};

} // namespace qrion
