/*
 * Forwards the start-with-system switch to two functions kept in one process-wide Backend. Until
 * setBackend() is called both are empty and calling them would throw, hence the test before each
 * use. A change ends with a fresh read, so its result is the state found and not the value asked
 * for.
 */
#include "autostart_setting.h"

#include "tunnel/tunnel_failure.h"

#include <QDebug>
#include <QLoggingCategory>

#include <exception>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcAutostart, "qrion.autostart")

AutostartSetting::Backend &backend()
{
    // Built at first use, so it exists however early setBackend() is called.
    static AutostartSetting::Backend value;
    return value;
}

} // namespace

void AutostartSetting::setBackend(Backend value)
{
    backend() = std::move(value);
}

QCoro::Task<bool> AutostartSetting::isEnabled()
{
    if (!backend().isEnabled)
        co_return false;
    try {
        const bool enabled = co_await backend().isEnabled();
        co_return enabled;
    } catch (const std::exception &e) {
        qCWarning(lcAutostart) << "cannot read the start-with-system state:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> AutostartSetting::setEnabled(bool value)
{
    if (backend().setEnabled) {
        try {
            co_await backend().setEnabled(value);
        } catch (const TunnelFailure &) {
            // A reason the user is told: the switch shows it and goes back.
            throw;
        } catch (const std::exception &e) {
            // Logged and not passed on: the read below still runs and gives the caller the state
            // that is really in force.
            qCWarning(lcAutostart) << "cannot change the start-with-system state:" << e.what();
        }
    }
    const bool enabled = co_await isEnabled();
    co_return enabled;
}

QmlOperation AutostartSetting::runIsEnabled()
{
    return isEnabled();
}

QmlOperation AutostartSetting::runSetEnabled(bool value)
{
    return setEnabled(value);
}

} // namespace qrion
