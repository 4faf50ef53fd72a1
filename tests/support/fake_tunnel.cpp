/*
 * Plays the tunnel engine for a test: calls are logged in `calls`, and statuses come from onStart
 * or stop() instead of a network. A start logs itself, updates the block and the last arguments,
 * then runs onStart, so a script sees them already set. Both kinds of stop share stop() and differ
 * in whether the block is lifted first.
 */
#include "fake_tunnel.h"

#include <QCoroTimer>

namespace qrion::testing {

QCoro::Task<bool> FakeTunnel::requestPermission()
{
    calls << QStringLiteral("requestPermission");
    // Rethrown inside the coroutine, so the caller meets the failure when it awaits the task.
    if (permissionFailure)
        std::rethrow_exception(permissionFailure);
    co_return permission;
}

QCoro::Task<> FakeTunnel::connect(QString link, bool ruRouting, QStringList domains)
{
    calls << QStringLiteral("connect ") + link;
    // A block already held survives a start even if the setting is now off; only disconnect() and
    // applyKillSwitch(false) lift it here.
    blockEngaged = blockEngaged || killSwitchSetting();
    lastRuRouting = ruRouting;
    lastDomains = domains;
    onStart(*this, {link});
    if (startDuration.count() > 0)
        co_await QCoro::sleepFor(startDuration);
}

QCoro::Task<> FakeTunnel::connectBalanced(QStringList links, bool ruRouting, QStringList domains)
{
    calls << QStringLiteral("connectBalanced ") + links.join(QLatin1Char(' '));
    blockEngaged = blockEngaged || killSwitchSetting();
    lastRuRouting = ruRouting;
    lastDomains = domains;
    onStart(*this, links);
    if (startDuration.count() > 0)
        co_await QCoro::sleepFor(startDuration);
}

QCoro::Task<> FakeTunnel::disconnect()
{
    calls << QStringLiteral("disconnect");
    blockEngaged = false;
    co_await stop();
}

QCoro::Task<> FakeTunnel::stopKeepingKillSwitch()
{
    calls << QStringLiteral("stopKeepingKillSwitch");
    co_await stop();
}

QCoro::Task<> FakeTunnel::stop()
{
    report(VpnStatus::disconnecting);
    if (stopDuration.count() > 0)
        co_await QCoro::sleepFor(stopDuration);
    report(VpnStatus::disconnected);
}

QCoro::Task<bool> FakeTunnel::checkHealth()
{
    // With no tunnel up, `healthy` is ignored and the answer is true, so an idle tunnel never
    // counts as failed.
    if (currentStatus() != VpnStatus::connected)
        co_return true;
    calls << QStringLiteral("checkHealth");
    co_return healthy;
}

QCoro::Task<bool> FakeTunnel::checkThroughput()
{
    if (currentStatus() != VpnStatus::connected)
        co_return true;
    calls << QStringLiteral("checkThroughput");
    co_return carriesBulk;
}

QCoro::Task<bool> FakeTunnel::repinRoutes()
{
    if (currentStatus() == VpnStatus::connected)
        calls << QStringLiteral("repinRoutes");
    co_return false;
}

QCoro::Task<> FakeTunnel::applyKillSwitch(bool enabled)
{
    calls << QStringLiteral("applyKillSwitch ") + (enabled ? QStringLiteral("1") : QStringLiteral("0"));
    if (!enabled)
        blockEngaged = false;
    else if (currentStatus() == VpnStatus::connected)
        blockEngaged = true;
    co_return;
}

QCoro::Task<int> FakeTunnel::measureDelay(QString link)
{
    calls << QStringLiteral("measureDelay ") + link;
    co_return delayFor(link);
}

} // namespace qrion::testing
