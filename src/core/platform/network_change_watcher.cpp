#include "platform/network_change_watcher.h"

#include <QLoggingCategory>
#include <QMetaObject>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
#elif defined(Q_OS_LINUX)
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcNetwork, "qrion.network", QtInfoMsg)

#if defined(Q_OS_WIN)

// Interface and route notifications arrive on a system thread; the signal
// goes out on the watcher's own.
class HostNetworkWatcher : public NetworkChangeWatcher {
public:
    HostNetworkWatcher()
    {
        if (NotifyIpInterfaceChange(AF_UNSPEC, &onInterface, this, FALSE, &m_interfaces) != NO_ERROR)
            qCWarning(lcNetwork) << "interface notifications unavailable";
        if (NotifyRouteChange2(AF_INET, &onRoute, this, FALSE, &m_routes) != NO_ERROR)
            qCWarning(lcNetwork) << "route notifications unavailable";
    }

    ~HostNetworkWatcher() override
    {
        // Returns once no callback runs any more.
        if (m_interfaces)
            CancelMibChangeNotify2(m_interfaces);
        if (m_routes)
            CancelMibChangeNotify2(m_routes);
    }

private:
    static void post(void *context)
    {
        auto *self = static_cast<HostNetworkWatcher *>(context);
        QMetaObject::invokeMethod(self, [self] { Q_EMIT self->changed(); }, Qt::QueuedConnection);
    }
    static void WINAPI onInterface(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) { post(context); }
    static void WINAPI onRoute(PVOID context, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) { post(context); }

    HANDLE m_interfaces = nullptr;
    HANDLE m_routes = nullptr;
};

#elif defined(Q_OS_LINUX)

// The kernel's route netlink groups for links, addresses and routes; the
// messages themselves are not read, only that they came.
class HostNetworkWatcher : public NetworkChangeWatcher {
public:
    HostNetworkWatcher()
    {
        m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_socket < 0) {
            qCWarning(lcNetwork) << "netlink socket unavailable";
            return;
        }
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            qCWarning(lcNetwork) << "netlink groups unavailable";
            ::close(m_socket);
            m_socket = -1;
            return;
        }
        auto *notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    ~HostNetworkWatcher() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

private:
    void drain()
    {
        char buffer[8192];
        bool any = false;
        while (::recv(m_socket, buffer, sizeof buffer, 0) > 0)
            any = true;
        if (any)
            Q_EMIT changed();
    }

    int m_socket = -1;
};

#else

class HostNetworkWatcher : public NetworkChangeWatcher {};

#endif

} // namespace

std::unique_ptr<NetworkChangeWatcher> NetworkChangeWatcher::create()
{
    return std::make_unique<HostNetworkWatcher>();
}

} // namespace qrion
