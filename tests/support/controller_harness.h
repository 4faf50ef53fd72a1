#pragma once

#include "fake_tunnel.h"
#include "config/app_config.h"
#include "storage/memory_storage.h"
#include "state/vpn_controller.h"

#include <memory>

namespace qrion::testing {

// Durations short enough that no test waits for real seconds, long enough
// that their order is the product's.
Timings shortTimings();

// Runs the event loop until the controller's background work has ended, at
// most 20 s; false when some is still running. Work still running would
// outlive the controller it belongs to.
bool waitForBackgroundWork(const VpnController &controller);

// A controller over in-memory settings and a scripted tunnel. The storage is
// installed before the controller exists, since its store binds at
// construction.
class ControllerHarness {
public:
    // Without a config, every service address refuses at once.
    explicit ControllerHarness(Timings timings = shortTimings(), std::optional<AppConfig> config = std::nullopt);
    ~ControllerHarness();

    // Stored settings and a cached subscription to start from.
    void seed(const QHash<QString, QString> &values);
    // init() to its end.
    void start();

    std::shared_ptr<MemoryStorage> storage;
    FakeTunnel *tunnel;
    std::unique_ptr<VpnController> controller;
};

} // namespace qrion::testing
