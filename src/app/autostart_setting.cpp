#include "autostart_setting.h"

#include <QDebug>
#include <QLoggingCategory>

#include <exception>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcAutostart, "qrion.autostart")

AutostartSetting::Backend &backend()
{
    static AutostartSetting::Backend value;
    return value;
}

} // namespace

void AutostartSetting::setBackend(Backend value)
{
    backend() = std::move(value);
}

bool AutostartSetting::isEnabled() const
{
    try {
        return backend().isEnabled && backend().isEnabled();
    } catch (const std::exception &e) {
        qCWarning(lcAutostart) << "cannot read the start-with-system state:" << e.what();
        return false;
    }
}

void AutostartSetting::setEnabled(bool value)
{
    try {
        if (backend().setEnabled)
            backend().setEnabled(value);
    } catch (const std::exception &e) {
        qCWarning(lcAutostart) << "cannot change the start-with-system state:" << e.what();
    }
}

} // namespace qrion
