#include "services/vpn_tunnel_factory.h"

#include <stdexcept>

namespace qrion {
namespace {

// Stands in until the desktop engine is part of the build: it starts
// nothing and says so.
class UnavailableTunnel : public VpnTunnel {
public:
    QCoro::Task<bool> requestPermission() override { co_return true; }
    QCoro::Task<> connect(QString, bool, QStringList) override { co_await unavailable(); }
    QCoro::Task<> connectBalanced(QStringList, bool, QStringList) override { co_await unavailable(); }
    QCoro::Task<> disconnect() override { co_return; }
    QCoro::Task<> applyKillSwitch(bool) override { co_return; }
    QCoro::Task<int> measureDelay(QString) override { co_return -1; }

private:
    static QCoro::Task<> unavailable()
    {
        throw std::runtime_error("Движок туннеля не входит в эту сборку");
        co_return;
    }
};

} // namespace

std::unique_ptr<VpnTunnel> createVpnTunnel()
{
    return std::make_unique<UnavailableTunnel>();
}

} // namespace qrion
