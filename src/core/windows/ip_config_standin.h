#pragma once

#include "windows/ip_config.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qrion {

// The IP Helper calls acted out on the stand-ins' Windows machine (the
// state folder $QRION_STANDIN_STATE), as strictly as Windows: a route that
// exists is refused with kAlreadyExists, a missing one with kNotFound, and
// routes and settings over an interface vanish with it (the bridge's
// "wintun" adapter is present only while a bridge runs). Each call is one
// line ["iphlpapi", call, arguments...] in $QRION_STANDIN_LOG, and a test
// can make a call fail with the stand-ins' failure rules (program
// "iphlpapi", "exit" the Win32 error code). Built where there is no Windows.
class IpConfigStandin : public IpConfig {
public:
    IpConfigStandin(QString stateDir, QString logPath);
    static std::unique_ptr<IpConfigStandin> fromEnvironment();

    static constexpr std::uint32_t kLoopbackIndex = 1;
    static constexpr std::uint32_t kWintunIndex = 45;

    std::optional<DefaultRoute> defaultRoute() override;
    std::optional<std::uint32_t> interfaceIndex(const std::string &alias) override;
    std::uint32_t setInterfaceMetric(std::uint32_t interfaceIndex, std::uint32_t metric) override;
    std::uint32_t addAddress(std::uint32_t interfaceIndex, const std::string &address, int prefixLength) override;
    std::uint32_t setDnsServers(std::uint32_t interfaceIndex, const std::vector<std::string> &servers) override;
    std::uint32_t addRoute(const Route &route) override;
    std::uint32_t deleteRoute(const Route &route) override;

private:
    struct Adapter {
        std::uint32_t index = 0;
        QString name;
        bool physical = true;
        int metric = 25;
        QString address;
        QString gateway;
        int gatewayMetric = 0;
    };

    QList<Adapter> adapters() const;
    const Adapter *adapter(const QList<Adapter> &all, std::uint32_t index) const;
    // Logs the call, then gives the error a failure rule sets for it.
    std::optional<std::uint32_t> call(const QStringList &line) const;
    // Changes state.json under the stand-ins' lock, after dropping what an
    // interface that is gone took with it.
    void update(const QList<Adapter> &present, const std::function<void(QJsonObject &)> &change) const;
    std::uint32_t setWintun(std::uint32_t interfaceIndex, const std::function<void(QJsonObject &)> &change);

    QString m_stateDir;
    QString m_logPath;
};

} // namespace qrion
