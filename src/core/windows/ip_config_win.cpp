/*
 * Reads and changes the IPv4 setup of Windows through calls made inside this process. Addresses
 * arrive as text and are parsed into the binary rows the system takes; text that does not parse
 * ends in ERROR_INVALID_PARAMETER before anything is changed. The changing methods return the
 * Win32 code of the step that failed, or of the last call, while the two lookups turn a failure
 * into an empty optional. Nothing is cached, so a lookup sees the tables as they are at that
 * moment.
 */
#include "windows/ip_config_win.h"

#ifdef _WIN32

// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <cstdio>
#include <cstring>

namespace qrion {
namespace {

// Declared here: older SDKs and mingw-w64 lack them, and the function is
// looked up at run time for Windows versions without it.
struct DnsInterfaceSettings {
    // The system reads this memory directly, so the order and types of the fields must stay those
    // of version 1 of its own structure.
    ULONG Version;
    ULONG64 Flags;
    PWSTR Domain;
    PWSTR NameServer;
    PWSTR SearchList;
    ULONG RegistrationEnabled;
    ULONG RegisterAdapterName;
    ULONG EnableLLMNR;
    ULONG QueryAdapterName;
    PWSTR ProfileNameServer;
};
constexpr ULONG kDnsSettingsVersion1 = 1;
// Each bit marks one field as meant; a field whose bit is not set is ignored.
constexpr ULONG64 kDnsSettingNameServer = 0x0002;
constexpr ULONG64 kDnsSettingRegistrationEnabled = 0x0010;
using SetInterfaceDnsSettingsFn = DWORD(WINAPI *)(GUID, const DnsInterfaceSettings *);

bool setIpv4(SOCKADDR_INET &target, const std::string &text)
{
    const auto bytes = IpConfig::parseIpv4(text);
    if (!bytes)
        return false;
    target.Ipv4.sin_family = AF_INET;
    std::memcpy(&target.Ipv4.sin_addr, bytes->data(), bytes->size());
    return true;
}

std::string ipv4Text(const IN_ADDR &address)
{
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &address, bytes.size());
    return IpConfig::formatIpv4(bytes);
}

bool isLinkLocal(const IN_ADDR &address)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(&address);
    return bytes[0] == 169 && bytes[1] == 254;
}

// The row Windows keys a route by, with the metric to add it with.
std::optional<MIB_IPFORWARD_ROW2> forwardRow(const IpConfig::Route &route)
{
    MIB_IPFORWARD_ROW2 row;
    // Sets defaults such as unlimited lifetimes, so it has to run before the fields below are
    // filled in.
    InitializeIpForwardEntry(&row);
    row.InterfaceIndex = route.interfaceIndex;
    // The length is checked before it is narrowed to UINT8, where 256 would become 0 and turn the
    // row into a default route.
    if (!setIpv4(row.DestinationPrefix.Prefix, route.destination) || !setIpv4(row.NextHop, route.nextHop)
        || route.prefixLength < 0 || route.prefixLength > 32)
        return std::nullopt;
    row.DestinationPrefix.PrefixLength = static_cast<UINT8>(route.prefixLength);
    row.Metric = route.metric;
    row.Protocol = static_cast<NL_ROUTE_PROTOCOL>(MIB_IPPROTO_NETMGMT);
    return row;
}

std::string localAddressOf(NET_IFINDEX index)
{
    PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
    if (GetUnicastIpAddressTable(AF_INET, &table) != NO_ERROR)
        return {};
    std::string found;
    for (ULONG i = 0; i < table->NumEntries && found.empty(); ++i) {
        const MIB_UNICASTIPADDRESS_ROW &row = table->Table[i];
        if (row.InterfaceIndex == index && row.DadState == IpDadStatePreferred
            && !isLinkLocal(row.Address.Ipv4.sin_addr))
            found = ipv4Text(row.Address.Ipv4.sin_addr);
    }
    // The system allocated the table, so it is freed here; the text in `found` is a copy and
    // outlives it.
    FreeMibTable(table);
    return found;
}

std::wstring guidText(const GUID &guid)
{
    // Braces, 32 hex digits and four dashes make 38 characters, 39 with the terminator.
    wchar_t buffer[40];
    std::swprintf(buffer, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return buffer;
}

} // namespace

std::optional<IpConfig::DefaultRoute> IpConfigWin::defaultRoute()
{
    PMIB_IPFORWARD_TABLE2 table = nullptr;
    if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR)
        return std::nullopt;
    std::optional<DefaultRoute> best;
    ULONG bestCost = 0;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2 &row = table->Table[i];
        if (row.DestinationPrefix.PrefixLength != 0)
            continue;
        // Any connected interface, physical or not (a PPPoE connection, a
        // Hyper-V vEthernet); Windows picks the lowest route plus
        // interface metric.
        MIB_IPINTERFACE_ROW interfaceRow;
        InitializeIpInterfaceEntry(&interfaceRow);
        // The lookup needs the family next to the LUID, since IPv4 and IPv6 have separate
        // interface rows with their own metrics.
        interfaceRow.Family = AF_INET;
        interfaceRow.InterfaceLuid = row.InterfaceLuid;
        if (GetIpInterfaceEntry(&interfaceRow) != NO_ERROR || !interfaceRow.Connected)
            continue;
        MIB_IF_ROW2 ifRow{};
        ifRow.InterfaceLuid = row.InterfaceLuid;
        if (GetIfEntry2(&ifRow) != NO_ERROR || ifRow.OperStatus != IfOperStatusUp)
            continue;
        const ULONG cost = row.Metric + interfaceRow.Metric;
        // The sum decides, not the route metric alone: 0 on an interface of 25 costs 25 and beats
        // 10 on an interface of 20, which costs 30. On a tie the earlier row stays.
        if (best && cost >= bestCost)
            continue;
        best = DefaultRoute{ipv4Text(row.NextHop.Ipv4.sin_addr), row.InterfaceIndex, {}};
        bestCost = cost;
    }
    FreeMibTable(table);
    // Looked up once, for the winner only; it stays empty if that interface has no usable address.
    if (best)
        best->localAddress = localAddressOf(best->interfaceIndex);
    return best;
}

std::optional<std::uint32_t> IpConfigWin::interfaceIndex(const std::string &alias)
{
    const std::wstring wide(alias.begin(), alias.end());
    NET_LUID luid{};
    NET_IFINDEX index = 0;
    if (ConvertInterfaceAliasToLuid(wide.c_str(), &luid) != NO_ERROR
        || ConvertInterfaceLuidToIndex(&luid, &index) != NO_ERROR)
        return std::nullopt;
    return index;
}

std::uint32_t IpConfigWin::setInterfaceMetric(std::uint32_t interfaceIndex, std::uint32_t metric)
{
    MIB_IPINTERFACE_ROW row;
    InitializeIpInterfaceEntry(&row);
    row.Family = AF_INET;
    row.InterfaceIndex = interfaceIndex;
    // The current row is read first so that the settings not changed below are written back as
    // they were.
    if (const DWORD result = GetIpInterfaceEntry(&row); result != NO_ERROR)
        return result;
    // With the automatic metric left on, Windows would work out its own value instead of using the
    // given one.
    row.UseAutomaticMetric = FALSE;
    row.Metric = metric;
    // SetIpInterfaceEntry refuses the value it reads here for IPv4.
    row.SitePrefixLength = 0;
    return SetIpInterfaceEntry(&row);
}

std::uint32_t IpConfigWin::addAddress(std::uint32_t interfaceIndex, const std::string &address, int prefixLength)
{
    MIB_UNICASTIPADDRESS_ROW row;
    InitializeUnicastIpAddressEntry(&row);
    row.InterfaceIndex = interfaceIndex;
    // Unlike a route, an address may not have prefix length 0.
    if (!setIpv4(row.Address, address) || prefixLength < 1 || prefixLength > 32)
        return ERROR_INVALID_PARAMETER;
    row.OnLinkPrefixLength = static_cast<UINT8>(prefixLength);
    row.DadState = IpDadStatePreferred;
    return CreateUnicastIpAddressEntry(&row);
}

std::uint32_t IpConfigWin::setDnsServers(std::uint32_t interfaceIndex, const std::vector<std::string> &servers)
{
    std::wstring list;
    for (const std::string &server : servers) {
        if (!parseIpv4(server))
            return ERROR_INVALID_PARAMETER;
        if (!list.empty())
            list += L',';
        list += std::wstring(server.begin(), server.end());
    }
    NET_LUID luid{};
    GUID guid{};
    if (const DWORD result = ConvertInterfaceIndexToLuid(interfaceIndex, &luid); result != NO_ERROR)
        return result;
    if (const DWORD result = ConvertInterfaceLuidToGuid(&luid, &guid); result != NO_ERROR)
        return result;
    // Takes no reference on the library, so there is nothing to release. A null library or
    // function leads to the registry below.
    const HMODULE library = GetModuleHandleW(L"iphlpapi.dll");
    const auto set = library == nullptr ? nullptr
                                        : reinterpret_cast<SetInterfaceDnsSettingsFn>(reinterpret_cast<void *>(
                                            GetProcAddress(library, "SetInterfaceDnsSettings")));
    if (set != nullptr) {
        DnsInterfaceSettings settings{};
        settings.Version = kDnsSettingsVersion1;
        settings.Flags = kDnsSettingNameServer | kDnsSettingRegistrationEnabled;
        // Points into `list`, which must stay alive and unchanged until the call returns.
        settings.NameServer = list.data();
        settings.RegistrationEnabled = 0;
        return set(guid, &settings);
    }
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\" + guidText(guid);
    return static_cast<std::uint32_t>(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"NameServer", REG_SZ,
                                                      list.c_str(),
                                                      static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t))));
}

std::uint32_t IpConfigWin::addRoute(const Route &route)
{
    const std::optional<MIB_IPFORWARD_ROW2> row = forwardRow(route);
    return row ? CreateIpForwardEntry2(&*row) : ERROR_INVALID_PARAMETER;
}

std::uint32_t IpConfigWin::deleteRoute(const Route &route)
{
    const std::optional<MIB_IPFORWARD_ROW2> row = forwardRow(route);
    // Windows finds the route by interface, prefix and next hop, so the metric in the row need not
    // match.
    return row ? DeleteIpForwardEntry2(&*row) : ERROR_INVALID_PARAMETER;
}

} // namespace qrion

#endif
