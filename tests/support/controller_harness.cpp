/*
 * Builds a controller over in-memory settings and a scripted tunnel, and takes it down again.
 * Construction installs the global config and the shared storage before it creates the controller.
 * Destruction goes the other way: it waits for background work, destroys the controller, then
 * withdraws the storage.
 */
#include "controller_harness.h"

#include "run_task.h"

#include "scoped_app_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace qrion::testing {

Timings shortTimings()
{
    Timings t;
    t.confirmation = 300ms;
    t.confirmationRepeat = 20ms;
    t.permissionRetryPause = 10ms;
    t.startupPoll = 10ms;
    t.stableConnection = 400ms;
    t.failoverPause = 30ms;
    t.exitFirstCheck = 50ms;
    t.exitCheckPeriod = 80ms;
    t.telemetryInterval = 500ms;
    t.registration = 500ms;
    return t;
}

ControllerHarness::ControllerHarness(Timings timings, std::optional<AppConfig> config)
    : storage(std::make_shared<MemoryStorage>()),
      tunnel(new FakeTunnel)
{
    AppConfig::setInstance(config.value_or(ScopedAppConfig::closedServices()));
    SecureStorage::setShared(storage);
    // The lambda shares ownership of the storage and looks the value up on each call, so a setting
    // changed during a test counts from the next start.
    tunnel->killSwitchSetting = [values = storage] { return values->values.value("kill_switch") == "1"; };
    controller = std::make_unique<VpnController>(std::unique_ptr<VpnTunnel>(tunnel), timings);
}

bool waitForBackgroundWork(const VpnController &controller)
{
    QElapsedTimer waited;
    waited.start();
    while (controller.backgroundTasks() > 0 && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return controller.backgroundTasks() == 0;
}

ControllerHarness::~ControllerHarness()
{
    if (!waitForBackgroundWork(*controller))
        qFatal("controller work still running at the end of a test");
    // Destroyed by hand because members would otherwise go only after this body, when the shared
    // storage is already withdrawn.
    controller.reset();
    SecureStorage::setShared(nullptr);
}

void ControllerHarness::seed(const QHash<QString, QString> &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        storage->values.insert(it.key(), it.value());
}

void ControllerHarness::start()
{
    runTask(controller->init());
}

} // namespace qrion::testing
