#include "windows/local_port_chooser.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QUdpSocket>

#include <optional>

using namespace qrion;

namespace {

// A machine where `taken` ports refuse a bind, `udpTaken` ones a UDP bind,
// and the system offers `offers` in turn for port 0 (nothing once they run
// out).
struct Machine {
    QList<quint16> taken;
    QList<quint16> offers;
    QList<quint16> udpTaken = {};

    LocalPortChooser::Probe probe()
    {
        return [this](quint16 port, bool withUdp) -> std::optional<quint16> {
            if (port == 0)
                port = offers.isEmpty() ? 0 : offers.takeFirst();
            if (port == 0 || taken.contains(port) || (withUdp && udpTaken.contains(port)))
                return std::nullopt;
            return port;
        };
    }
};

} // namespace

TEST(LocalPortChooser, KeepsFreeDefaultsAndReplacesTakenOnesWithPortsNoneOfTheOthersUses)
{
    struct Case {
        const char *name;
        Machine machine;
        std::optional<LocalPorts> expected;
    };
    const Case cases[] = {
        {"all free", {{}, {40000}}, LocalPorts{10808, 10809, 10810}},
        {"socks held by another client", {{10808}, {40000}}, LocalPorts{40000, 10809, 10810}},
        {"api in a reserved range", {{10810}, {40000}}, LocalPorts{10808, 10809, 40000}},
        {"all three held", {{10808, 10809, 10810}, {40000, 40001, 40002}}, LocalPorts{40000, 40001, 40002}},
        // An offer that another port already has or still wants is asked again.
        {"offer of a later default", {{10808}, {10810, 40000}}, LocalPorts{40000, 10809, 10810}},
        {"offer of an earlier pick", {{10808, 10809}, {40000, 40000, 40001}}, LocalPorts{40000, 40001, 10810}},
        {"taken, nothing offered", {{10809}, {}}, std::nullopt},
        // Hyper-V and WinNAT reserve UDP ranges apart from TCP ones.
        {"socks UDP reserved", {{}, {40000}, {10808}}, LocalPorts{40000, 10809, 10810}},
        {"an offer whose UDP is reserved", {{}, {40000, 40001}, {10808, 40000}}, LocalPorts{40001, 10809, 10810}},
        {"UDP of the other ports does not matter", {{}, {40000}, {10809, 10810}}, LocalPorts{10808, 10809, 10810}},
        {"all taken, one port offered over and over", {{10808, 10809, 10810}, QList<quint16>(20, 40000)}, std::nullopt},
    };
    for (const Case &c : cases) {
        Machine machine = c.machine;
        const std::optional<LocalPorts> chosen = LocalPortChooser::choose(machine.probe());
        EXPECT_EQ(chosen, c.expected)
            << c.name << ": "
            << (chosen ? QStringLiteral("%1 %2 %3").arg(chosen->socks).arg(chosen->http).arg(chosen->api)
                       : QStringLiteral("none"))
                   .toStdString();
    }
}

TEST(LocalPortChooser, ABindRefusesAPortAnotherProgramListensOnForAsLongAsItDoes)
{
    // A listener on the loopback address itself, and one on every address
    // (as some proxy clients open theirs).
    for (const QHostAddress &address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::AnyIPv4)}) {
        QTcpServer other;
        ASSERT_TRUE(other.listen(address, 0));
        const quint16 port = other.serverPort();
        EXPECT_EQ(LocalPortChooser::bindLoopback(port, false), std::nullopt) << address.toString().toStdString();
        other.close();
        EXPECT_EQ(LocalPortChooser::bindLoopback(port, false), port) << address.toString().toStdString();
    }
    // A UDP socket refuses the UDP bind alone.
    QUdpSocket datagrams;
    ASSERT_TRUE(datagrams.bind(QHostAddress::LocalHost, 0));
    const quint16 held = datagrams.localPort();
    EXPECT_EQ(LocalPortChooser::bindLoopback(held, true), std::nullopt);
    EXPECT_EQ(LocalPortChooser::bindLoopback(held, false), held);
    datagrams.close();
    EXPECT_EQ(LocalPortChooser::bindLoopback(held, true), held);
    const std::optional<quint16> offered = LocalPortChooser::bindLoopback(0, true);
    ASSERT_TRUE(offered);
    EXPECT_NE(*offered, 0);
}
