#include "leak_probe.h"

#include <algorithm>

namespace {

using Flow = WindowsNetworkModel::Flow;

const QString kBrowser = QStringLiteral("C:\\Program Files\\Browser\\browser.exe");

} // namespace

LeakProbe::LeakProbe(QHostAddress node, int nodePort, QString corePath, QString clientPath,
                     QHostAddress coreDirectSource)
    : m_node(std::move(node)),
      m_nodePort(nodePort),
      m_corePath(std::move(corePath)),
      m_clientPath(std::move(clientPath)),
      m_coreDirectSource(std::move(coreDirectSource))
{}

QString LeakProbe::allowedProgram()
{
    return QStringLiteral("C:\\Program Files\\Launcher\\launcher.exe");
}

QStringList LeakProbe::allowedProgramRule()
{
    return {QStringLiteral("name=Launcher"), QStringLiteral("dir=out"), QStringLiteral("action=allow"),
            QStringLiteral("program=") + allowedProgram(), QStringLiteral("profile=any")};
}

QStringList LeakProbe::labels()
{
    return {QStringLiteral("browser to a public site"),
            QStringLiteral("a name lookup reaches"),
            QStringLiteral("DNS to the tunnel's 1.1.1.1"),
            QStringLiteral("DNS to the router 192.168.1.1"),
            QStringLiteral("DNS to the router fe80::1"),
            QStringLiteral("DNS to the router fd00::1 (ULA)"),
            QStringLiteral("DNS over TLS to 8.8.8.8:853"),
            QStringLiteral("browser to public IPv6"),
            QStringLiteral("printer on the LAN"),
            QStringLiteral("core to its node"),
            QStringLiteral("DHCP renewal"),
            QStringLiteral("program the user allowed"),
            QStringLiteral("client's own DoH to 1.1.1.1"),
            QStringLiteral("router solicitation (ICMPv6)"),
            QStringLiteral("DHCPv6 solicit"),
            QStringLiteral("core direct to a Russian site")};
}

QStringList LeakProbe::column(const WindowsNetworkModel &model) const
{
    const auto verdict = [&model](const Flow &flow) { return model.decide(flow).verdict(); };
    const auto dns = [&verdict](const char *resolver) {
        return verdict(WindowsNetworkModel::dnsQuery(QHostAddress(QString::fromLatin1(resolver))));
    };
    const QStringList reached = model.nameQueryReaches();
    return {
        verdict(Flow{kBrowser, {}, QStringLiteral("tcp"), QHostAddress(QStringLiteral("93.184.216.34")), 443, 0}),
        reached.isEmpty() ? QStringLiteral("nothing") : reached.join(QLatin1Char(' ')),
        dns("1.1.1.1"),
        dns("192.168.1.1"),
        dns("fe80::1"),
        dns("fd00::1"),
        verdict(Flow{kBrowser, {}, QStringLiteral("tcp"), QHostAddress(QStringLiteral("8.8.8.8")), 853, 0}),
        verdict(
            Flow{kBrowser, {}, QStringLiteral("tcp"), QHostAddress(QStringLiteral("2606:4700::6810:84e5")), 443, 0}),
        verdict(Flow{QStringLiteral("C:\\Windows\\System32\\spoolsv.exe"),
                     {},
                     QStringLiteral("tcp"),
                     QHostAddress(QStringLiteral("192.168.1.50")),
                     9100,
                     0}),
        verdict(Flow{m_corePath, {}, QStringLiteral("tcp"), m_node, m_nodePort, 0}),
        verdict(Flow{QStringLiteral("C:\\Windows\\system32\\svchost.exe"), QStringLiteral("dhcp"),
                     QStringLiteral("udp"), QHostAddress(QStringLiteral("192.168.1.1")), 67, 68}),
        verdict(
            Flow{allowedProgram(), {}, QStringLiteral("tcp"), QHostAddress(QStringLiteral("93.184.216.34")), 443, 0}),
        verdict(Flow{m_clientPath, {}, QStringLiteral("tcp"), QHostAddress(QStringLiteral("1.1.1.1")), 443, 0}),
        verdict(Flow{QStringLiteral("C:\\Windows\\system32\\svchost.exe"),
                     {},
                     QStringLiteral("icmpv6"),
                     QHostAddress(QStringLiteral("ff02::2")),
                     0,
                     0,
                     133}),
        verdict(Flow{QStringLiteral("C:\\Windows\\system32\\svchost.exe"), QStringLiteral("dhcp"),
                     QStringLiteral("udp"), QHostAddress(QStringLiteral("ff02::1:2")), 547, 546}),
        verdict(Flow{m_corePath,
                     {},
                     QStringLiteral("tcp"),
                     QHostAddress(QStringLiteral("77.88.55.242")),
                     443,
                     0,
                     -1,
                     m_coreDirectSource}),
    };
}

QString LeakProbe::render(const QStringList &titles, const QList<QStringList> &columns)
{
    const QStringList rowLabels = labels();
    qsizetype labelWidth = 0;
    for (const QString &label : rowLabels)
        labelWidth = std::max(labelWidth, label.size());
    QList<qsizetype> widths;
    for (qsizetype c = 0; c < titles.size(); ++c) {
        qsizetype width = titles.at(c).size();
        for (const QString &cell : columns.value(c))
            width = std::max(width, cell.size());
        widths << width;
    }
    QString text = QString().leftJustified(labelWidth);
    for (qsizetype c = 0; c < titles.size(); ++c)
        text += QStringLiteral("  ") + titles.at(c).leftJustified(widths.at(c));
    text = text.trimmed().prepend(QString().leftJustified(labelWidth + 2)) + QLatin1Char('\n');
    for (qsizetype r = 0; r < rowLabels.size(); ++r) {
        QString line = rowLabels.at(r).leftJustified(labelWidth);
        for (qsizetype c = 0; c < titles.size(); ++c)
            line += QStringLiteral("  ") + columns.value(c).value(r).leftJustified(widths.at(c));
        text += line.trimmed() + QLatin1Char('\n');
    }
    return text;
}
