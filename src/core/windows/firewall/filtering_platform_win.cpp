// The filtering platform of Windows (fwpuclnt): our provider and sublayer,
// persistent, with the highest sublayer weight; the kill switch's filters
// persistent, added through an ordinary session; the leak guards' filters
// added through a dynamic session, which the Base Filtering Engine ends,
// with its filters, when its handle closes or its process ends. Every rule
// is filtered where connections are authorised, outbound and inbound, for
// IPv4 and IPv6.
#include "windows/firewall/filtering_platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <rpc.h>
#include <fwpmu.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <deque>

// The SDK's fwpmu.h defines these; MinGW's lacks them.
#ifndef FWPM_SESSION_FLAG_DYNAMIC
#define FWPM_SESSION_FLAG_DYNAMIC 0x00000001
#endif
#ifndef FWPM_PROVIDER_FLAG_PERSISTENT
#define FWPM_PROVIDER_FLAG_PERSISTENT 0x00000001
#endif
#ifndef FWPM_SUBLAYER_FLAG_PERSISTENT
#define FWPM_SUBLAYER_FLAG_PERSISTENT 0x00000001
#endif
#ifndef FWPM_FILTER_FLAG_PERSISTENT
// Shares the guard of the persistent flag below. It is zero, so `add` can start from it and still
// set the hard flag by or-ing.
#define FWPM_FILTER_FLAG_NONE 0x00000000
#define FWPM_FILTER_FLAG_PERSISTENT 0x00000001
#endif
#ifndef FWPM_FILTER_FLAG_CLEAR_ACTION_RIGHT
// A bit of its own, so it combines with the persistent flag: a hard kill switch filter carries 0x1
// | 0x8 = 0x9.
#define FWPM_FILTER_FLAG_CLEAR_ACTION_RIGHT 0x00000008
#endif

namespace qrion::firewall {
namespace {

// Layers and condition fields, as the SDK defines them.
constexpr GUID kLayerConnectV4 = {0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
constexpr GUID kLayerConnectV6 = {0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
constexpr GUID kLayerRecvAcceptV4 = {0xe1cd9fe7, 0xf4b5, 0x4273, {0x96, 0xc0, 0x59, 0x2e, 0x48, 0x7b, 0x86, 0x50}};
constexpr GUID kLayerRecvAcceptV6 = {0xa3b42c97, 0x9f04, 0x4672, {0xb8, 0x7e, 0xce, 0xe9, 0xc4, 0x83, 0x25, 0x7f}};
constexpr GUID kConditionAppId = {0xd78e1e87, 0x8644, 0x4ea5, {0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71}};
constexpr GUID kConditionFlags = {0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};
constexpr GUID kConditionLocalInterface = {
    0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}};
constexpr GUID kConditionRemoteAddress = {0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}};
constexpr GUID kConditionProtocol = {0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
constexpr GUID kConditionLocalPort = {0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};
constexpr GUID kConditionRemotePort = {0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};
// For ICMP the local port field holds the message type.
constexpr const GUID &kConditionIcmpType = kConditionLocalPort;

// {4d2f1b7e-8c3a-4e55-9b61-2a7f0c9d3e18}
constexpr GUID kProviderKey = {0x4d2f1b7e, 0x8c3a, 0x4e55, {0x9b, 0x61, 0x2a, 0x7f, 0x0c, 0x9d, 0x3e, 0x18}};
// {9a1c6e42-3b7d-4f08-a5e2-6c4b8d1f7a90}
constexpr GUID kSublayerKey = {0x9a1c6e42, 0x3b7d, 0x4f08, {0xa5, 0xe2, 0x6c, 0x4b, 0x8d, 0x1f, 0x7a, 0x90}};

// Converts UTF-8 to UTF-16 in two calls: the first only measures, the second fills the string. The
// explicit length means no terminator is counted or written; std::wstring keeps its own.
std::wstring wide(const std::string &text)
{
    // A zero length is an error for MultiByteToWideChar, so empty text is answered before the
    // call.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Turns an error code into the exception the interface promises, for example "FwpmEngineOpen0
// failed: 0x00000005" for code 5. snprintf cuts off anything beyond the buffer instead of
// overrunning it.
[[noreturn]] void fail(const char *call, DWORD code)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed: 0x%08lx", call, static_cast<unsigned long>(code));
    throw FilteringPlatformError(text);
}

// Fits both the plain Windows codes and the FWP_E_ ones, because success is zero in both. Calls
// that accept a second outcome, such as "already exists", compare the code themselves and go
// straight to `fail`.
void check(const char *call, DWORD code)
{
    if (code != ERROR_SUCCESS)
        fail(call, code);
}

// Everything one filter's conditions point at, kept alive until it is added.
class ConditionSet {
public:
    ConditionSet() = default;
    // A copy would free the same app ids twice, and its conditions would still point into the
    // deques of the original.
    ConditionSet(const ConditionSet &) = delete;
    ConditionSet &operator=(const ConditionSet &) = delete;
    ~ConditionSet()
    {
        // `blob` is a copy of the stored pointer; FwpmFreeMemory0 clears that copy, and the stale
        // entries disappear with the vector.
        for (FWP_BYTE_BLOB *blob : m_appIds)
            FwpmFreeMemory0(reinterpret_cast<void **>(&blob));
    }

    // Appends one condition for each value. The engine joins conditions on the same field with
    // "or" and those on different fields with "and": two programs and one remote port range give
    // three conditions, meaning (first or second program) and that port range. A throw midway
    // leaves a partial set, so the set must then be dropped, as `add` does by unwinding.
    void build(const Conditions &c, Family family)
    {
        if (c.loopback)
            addUint32(kConditionFlags, FWP_MATCH_FLAGS_ALL_SET, FWP_CONDITION_FLAG_IS_LOOPBACK);
        if (c.interfaceIndex) {
            NET_LUID luid{};
            // The filter field compares the interface's LUID, not its index, so the index is
            // translated here. An index that no longer belongs to an interface fails the whole
            // build, and with it the transaction around it.
            check("ConvertInterfaceIndexToLuid", ConvertInterfaceIndexToLuid(*c.interfaceIndex, &luid));
            UINT64 &value = m_uint64s.emplace_back(luid.Value);
            FWPM_FILTER_CONDITION0 &condition = next(kConditionLocalInterface, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_UINT64;
            condition.conditionValue.uint64 = &value;
        }
        for (const std::string &program : c.programs) {
            FWP_BYTE_BLOB *appId = nullptr;
            // The engine knows a program by an app id derived from its path. If that fails for one
            // program, the whole rule fails; it is not added with a shorter list, which with an
            // empty list would match every program.
            check("FwpmGetAppIdFromFileName0", FwpmGetAppIdFromFileName0(wide(program).c_str(), &appId));
            // Recorded before anything else can throw, so the destructor frees the blob even when
            // a later condition fails.
            m_appIds.push_back(appId);
            FWPM_FILTER_CONDITION0 &condition = next(kConditionAppId, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_BYTE_BLOB_TYPE;
            condition.conditionValue.byteBlob = appId;
        }
        for (const Prefix &prefix : c.remoteAddresses)
            addAddress(prefix, family);
        for (std::uint8_t protocol : c.protocols) {
            FWPM_FILTER_CONDITION0 &condition = next(kConditionProtocol, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_UINT8;
            condition.conditionValue.uint8 = protocol;
        }
        for (const PortRange &range : c.remotePorts)
            addRange(kConditionRemotePort, range);
        for (const PortRange &range : c.localPorts)
            addRange(kConditionLocalPort, range);
        // Uses the same field key as the local ports, so a rule with both would have them joined
        // by "or".
        if (c.icmpTypes)
            addRange(kConditionIcmpType, *c.icmpTypes);
    }

    UINT32 size() const { return static_cast<UINT32>(m_conditions.size()); }
    // With no conditions the filter gets a count of zero and a null pointer, and then matches all
    // traffic of its layer.
    FWPM_FILTER_CONDITION0 *data() { return m_conditions.empty() ? nullptr : m_conditions.data(); }

private:
    // The reference is valid only until the next call, since the vector may reallocate. Callers
    // therefore fill in the value at once and keep no reference.
    FWPM_FILTER_CONDITION0 &next(const GUID &field, FWP_MATCH_TYPE match)
    {
        FWPM_FILTER_CONDITION0 &condition = m_conditions.emplace_back();
        condition.fieldKey = field;
        condition.matchType = match;
        return condition;
    }

    void addUint32(const GUID &field, FWP_MATCH_TYPE match, UINT32 value)
    {
        FWPM_FILTER_CONDITION0 &condition = next(field, match);
        condition.conditionValue.type = FWP_UINT32;
        condition.conditionValue.uint32 = value;
    }

    // Both ends belong to the range, so a single port 443 is passed as first = last = 443.
    void addRange(const GUID &field, const PortRange &range)
    {
        FWP_RANGE0 &value = m_ranges.emplace_back();
        value.valueLow.type = FWP_UINT16;
        value.valueLow.uint16 = range.first;
        value.valueHigh.type = FWP_UINT16;
        value.valueHigh.uint16 = range.last;
        FWPM_FILTER_CONDITION0 &condition = next(field, FWP_MATCH_RANGE);
        condition.conditionValue.type = FWP_RANGE_TYPE;
        condition.conditionValue.rangeValue = &value;
    }

    void addAddress(const Prefix &prefix, Family family)
    {
        FWPM_FILTER_CONDITION0 &condition = next(kConditionRemoteAddress, FWP_MATCH_EQUAL);
        if (family == Family::ipv4) {
            IN_ADDR address{};
            if (InetPtonA(AF_INET, prefix.address.c_str(), &address) != 1)
                throw FilteringPlatformError("not an IPv4 address: " + prefix.address);
            FWP_V4_ADDR_AND_MASK &value = m_v4.emplace_back();
            // The engine takes IPv4 addresses and masks in host byte order, while InetPtonA gives
            // network order.
            value.addr = ntohl(address.S_un.S_addr);
            // Length 8 gives 0xffffffff << 24 = 0xff000000, and length 32 shifts by nothing and
            // keeps every bit. Length 0 has its own case because shifting a 32-bit value by 32 is
            // undefined; its zero mask matches any address.
            value.mask = prefix.length == 0 ? 0 : 0xffffffffu << (32 - prefix.length);
            condition.conditionValue.type = FWP_V4_ADDR_MASK;
            condition.conditionValue.v4AddrMask = &value;
        } else {
            IN6_ADDR address{};
            if (InetPtonA(AF_INET6, prefix.address.c_str(), &address) != 1)
                throw FilteringPlatformError("not an IPv6 address: " + prefix.address);
            FWP_V6_ADDR_AND_MASK &value = m_v6.emplace_back();
            // IPv6 addresses stay in network byte order and carry a prefix length in place of a
            // mask.
            std::memcpy(value.addr, address.u.Byte, sizeof value.addr);
            value.prefixLength = static_cast<UINT8>(prefix.length);
            condition.conditionValue.type = FWP_V6_ADDR_MASK;
            condition.conditionValue.v6AddrMask = &value;
        }
    }

    // Deques: what a condition points at never moves.
    std::vector<FWPM_FILTER_CONDITION0> m_conditions;
    std::deque<UINT64> m_uint64s;
    std::deque<FWP_RANGE0> m_ranges;
    std::deque<FWP_V4_ADDR_AND_MASK> m_v4;
    std::deque<FWP_V6_ADDR_AND_MASK> m_v6;
    // Allocated by the filtering API and owned here; the conditions only borrow these pointers.
    std::vector<FWP_BYTE_BLOB *> m_appIds;
};

// Gives the outbound and the inbound layer of a family. The arrays are static, so the returned
// pointer stays valid after the call.
const GUID *layersOf(Family family, std::size_t &count)
{
    static const GUID v4[] = {kLayerConnectV4, kLayerRecvAcceptV4};
    static const GUID v6[] = {kLayerConnectV6, kLayerRecvAcceptV6};
    count = 2;
    return family == Family::ipv4 ? v4 : v6;
}

// Owns one session with the filtering engine. Filters added through a dynamic one live only as
// long as this object, so its lifetime decides how long they hold.
class Engine {
public:
    explicit Engine(bool dynamic)
    {
        FWPM_SESSION0 session{};
        session.displayData.name = const_cast<wchar_t *>(L"Quellarion");
        session.flags = dynamic ? FWPM_SESSION_FLAG_DYNAMIC : 0;
        // A failed open throws out of the constructor, so the destructor does not run and no
        // unopened handle is closed.
        check("FwpmEngineOpen0", FwpmEngineOpen0(nullptr, RPC_C_AUTHN_DEFAULT, nullptr, &session, &m_handle));
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine() { FwpmEngineClose0(m_handle); }

    HANDLE handle() const { return m_handle; }

    // Runs `work` in one transaction; nothing of it stays when it fails.
    template <typename Work>
    void transaction(Work &&work)
    {
        // Outside the try block: if the transaction never began, there is nothing to abort.
        check("FwpmTransactionBegin0", FwpmTransactionBegin0(m_handle, 0));
        try {
            work();
            // Inside the try block, so a refused commit is aborted like a failure in `work`, and
            // the caller gets the original exception.
            check("FwpmTransactionCommit0", FwpmTransactionCommit0(m_handle));
        } catch (...) {
            FwpmTransactionAbort0(m_handle);
            throw;
        }
    }

    // Must run before `add`, in the same or an earlier committed transaction, because each filter
    // names this provider and sublayer by key. It can be repeated: an object that already exists
    // is left as it is and counts as success.
    void ensureProviderAndSublayer()
    {
        FWPM_PROVIDER0 provider{};
        provider.providerKey = kProviderKey;
        provider.displayData.name = const_cast<wchar_t *>(L"Quellarion");
        provider.displayData.description = const_cast<wchar_t *>(L"Quellarion kill switch and leak guards");
        provider.flags = FWPM_PROVIDER_FLAG_PERSISTENT;
        const DWORD added = FwpmProviderAdd0(m_handle, &provider, nullptr);
        if (added != ERROR_SUCCESS && added != static_cast<DWORD>(FWP_E_ALREADY_EXISTS))
            fail("FwpmProviderAdd0", added);
        // The API's structures take pointers to non-const GUIDs, hence local copies of the
        // constant keys, here and in the methods below.
        GUID providerKey = kProviderKey;
        FWPM_SUBLAYER0 sublayer{};
        sublayer.subLayerKey = kSublayerKey;
        sublayer.displayData.name = const_cast<wchar_t *>(L"Quellarion guards");
        sublayer.flags = FWPM_SUBLAYER_FLAG_PERSISTENT;
        sublayer.providerKey = &providerKey;
        sublayer.weight = 0xffff;
        const DWORD layered = FwpmSubLayerAdd0(m_handle, &sublayer, nullptr);
        if (layered != ERROR_SUCCESS && layered != static_cast<DWORD>(FWP_E_ALREADY_EXISTS))
            fail("FwpmSubLayerAdd0", layered);
    }

    // Adds `filters` on every layer of their family; gives their ids.
    std::vector<UINT64> add(const std::vector<Filter> &filters, bool persistent)
    {
        std::vector<UINT64> ids;
        GUID providerKey = kProviderKey;
        for (const Filter &rule : filters) {
            // Declared outside the layer loop: both filters of a rule share these conditions,
            // which must stay alive until the second one is added.
            ConditionSet conditions;
            conditions.build(rule.conditions, rule.family);
            const std::wstring name = wide(rule.name);
            std::size_t count = 0;
            const GUID *layers = layersOf(rule.family, count);
            // Each rule becomes one filter per layer, so five rules yield ten ids.
            for (std::size_t i = 0; i < count; ++i) {
                FWPM_FILTER0 filter{};
                filter.displayData.name = const_cast<wchar_t *>(name.c_str());
                filter.flags = persistent ? FWPM_FILTER_FLAG_PERSISTENT : FWPM_FILTER_FLAG_NONE;
                // A hard rule takes away the right of lower sublayers to override its decision.
                // Without the flag, a permit here could still be blocked by the Windows firewall.
                if (rule.hard)
                    filter.flags |= FWPM_FILTER_FLAG_CLEAR_ACTION_RIGHT;
                filter.providerKey = &providerKey;
                filter.layerKey = layers[i];
                filter.subLayerKey = kSublayerKey;
                filter.weight.type = FWP_UINT8;
                // As an 8-bit value, the weight picks a range, and the engine ranks filters within
                // that range itself.
                filter.weight.uint8 = rule.weight;
                filter.action.type = rule.action == Action::permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
                filter.numFilterConditions = conditions.size();
                filter.filterCondition = conditions.data();
                UINT64 id = 0;
                check("FwpmFilterAdd0", FwpmFilterAdd0(m_handle, &filter, nullptr, &id));
                ids.push_back(id);
            }
        }
        return ids;
    }

    // Deletes the filters of our provider; only the persistent ones when
    // `persistentOnly`.
    void deleteOurs(bool persistentOnly)
    {
        // Kill switch and leak guards share one provider, so only the persistent flag tells them
        // apart. With `persistentOnly` the leak guards of a running session stay in force.
        GUID providerKey = kProviderKey;
        for (Family family : {Family::ipv4, Family::ipv6}) {
            std::size_t count = 0;
            const GUID *layers = layersOf(family, count);
            for (std::size_t i = 0; i < count; ++i) {
                FWPM_FILTER_ENUM_TEMPLATE0 scope{};
                scope.providerKey = &providerKey;
                scope.layerKey = layers[i];
                scope.enumType = FWP_FILTER_ENUM_OVERLAPPING;
                // All bits set, so the listing takes permits and blocks alike.
                scope.actionMask = 0xffffffff;
                HANDLE enumeration = nullptr;
                check("FwpmFilterCreateEnumHandle0", FwpmFilterCreateEnumHandle0(m_handle, &scope, &enumeration));
                FWPM_FILTER0 **found = nullptr;
                UINT32 returned = 0;
                // The result is checked only after the list and the enumeration handle are
                // released, so that a throw leaks neither.
                const DWORD listed = FwpmFilterEnum0(m_handle, enumeration, 0xffff, &found, &returned);
                std::vector<UINT64> ids;
                // The ids are copied out first, because the entries are freed before anything is
                // deleted.
                for (UINT32 j = 0; listed == ERROR_SUCCESS && j < returned; ++j) {
                    if (!persistentOnly || (found[j]->flags & FWPM_FILTER_FLAG_PERSISTENT) != 0)
                        ids.push_back(found[j]->filterId);
                }
                if (found != nullptr)
                    FwpmFreeMemory0(reinterpret_cast<void **>(&found));
                FwpmFilterDestroyEnumHandle0(m_handle, enumeration);
                check("FwpmFilterEnum0", listed);
                deleteIds(ids);
            }
        }
    }

    void deleteIds(const std::vector<UINT64> &ids)
    {
        // A filter that is already gone counts as deleted, so a list of ids may be older than the
        // engine's state.
        for (UINT64 id : ids) {
            const DWORD deleted = FwpmFilterDeleteById0(m_handle, id);
            if (deleted != ERROR_SUCCESS && deleted != static_cast<DWORD>(FWP_E_FILTER_NOT_FOUND))
                fail("FwpmFilterDeleteById0", deleted);
        }
    }

private:
    HANDLE m_handle = nullptr;
};

// Keeps two sessions, each opened at its first use: an ordinary one for what must outlast the
// process, and a dynamic one for the leak guards. The kill switch is found again by provider and
// flag, since it may come from an earlier run; the leak guards are found by the ids remembered
// here.
class WindowsFilteringPlatform : public FilteringPlatform {
public:
    void engageKillSwitch(const GuardPlan &plan) override
    {
        Engine &engine = persistent();
        // Old filters go and new ones come in a single commit, so there is no moment without a
        // kill switch, and a failure leaves the former one standing.
        engine.transaction([&] {
            engine.ensureProviderAndSublayer();
            engine.deleteOurs(true);
            engine.add(FirewallRules::killSwitch(plan), true);
        });
    }

    void liftKillSwitch() override
    {
        Engine &engine = persistent();
        // The provider and the sublayer stay; only `removeAll` deletes them.
        engine.transaction([&] { engine.deleteOurs(true); });
    }

    void engageLeakGuards(const GuardPlan &plan) override
    {
        // The sublayer is persistent, so it is made through the other session.
        Engine &owner = persistent();
        // This commits before the dynamic session's transaction begins, so the sublayer already
        // exists when the guards refer to it.
        owner.transaction([&] { owner.ensureProviderAndSublayer(); });
        Engine &engine = dynamic();
        // The new ids reach `m_guards` only after the commit. If the transaction fails, the old
        // guards are still in force and `m_guards` still lists them.
        std::vector<UINT64> added;
        engine.transaction([&] {
            engine.deleteIds(m_guards);
            added = engine.add(FirewallRules::leakGuards(plan), false);
        });
        m_guards = std::move(added);
    }

    void liftLeakGuards() override
    {
        // Without a dynamic session no guards were ever engaged, so the engine is not opened just
        // to lift nothing.
        if (!m_dynamic)
            return;
        Engine &engine = *m_dynamic;
        engine.transaction([&] { engine.deleteIds(m_guards); });
        // Reached only after a successful commit; after a failure the ids remain for another
        // attempt.
        m_guards.clear();
    }

    void removeAll() override
    {
        Engine &engine = persistent();
        engine.transaction([&] {
            // Filters go first, then the sublayer, then the provider: the engine refuses to delete
            // an object that others still refer to.
            engine.deleteOurs(false);
            const DWORD sublayer = FwpmSubLayerDeleteByKey0(engine.handle(), &kSublayerKey);
            if (sublayer != ERROR_SUCCESS && sublayer != static_cast<DWORD>(FWP_E_SUBLAYER_NOT_FOUND))
                fail("FwpmSubLayerDeleteByKey0", sublayer);
            const DWORD provider = FwpmProviderDeleteByKey0(engine.handle(), &kProviderKey);
            if (provider != ERROR_SUCCESS && provider != static_cast<DWORD>(FWP_E_PROVIDER_NOT_FOUND))
                fail("FwpmProviderDeleteByKey0", provider);
        });
        // The leak guards carried our provider too, so their ids are now void. The dynamic session
        // stays open, and `engageLeakGuards` makes the sublayer anew before using it again.
        m_guards.clear();
    }

private:
    // If opening throws, the pointer stays empty and the next operation tries again.
    Engine &persistent()
    {
        if (!m_persistent)
            m_persistent = std::make_unique<Engine>(false);
        return *m_persistent;
    }

    Engine &dynamic()
    {
        if (!m_dynamic)
            m_dynamic = std::make_unique<Engine>(true);
        return *m_dynamic;
    }

    std::unique_ptr<Engine> m_persistent;
    // Closing it ends the session and takes the leak guards with it.
    std::unique_ptr<Engine> m_dynamic;
    // Ids of the leak guard filters last committed through `m_dynamic`; empty when none are in
    // force.
    std::vector<UINT64> m_guards;
};

} // namespace

// Does not touch the engine, so an unavailable one shows up as an error from the first operation,
// not here.
std::unique_ptr<FilteringPlatform> FilteringPlatform::create()
{
    return std::make_unique<WindowsFilteringPlatform>();
}

} // namespace qrion::firewall
