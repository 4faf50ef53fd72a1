// The filtering platform on a machine without Windows: the filters live in
// "wfp.json" in the stand-ins' state folder ($QRION_STANDIN_STATE), where
// the stand-ins' model of Windows reads them, and each change is one line
// ["wfp", operation] in their call log ($QRION_STANDIN_LOG). No process is
// started for it. As strict as the real one where it matters: a change is
// written whole or not at all; the leak guards belong to a session of this
// object, recorded with its process and that process's start time, so they
// count as gone once it is destroyed or its process ends.
//
// Switches in the state folder: "wfp-unavailable" makes the engine
// impossible to open (the Base Filtering Engine stopped); "wfp-refuse"
// makes every commit of the operations it names (one a line; empty: all)
// fail.
#include "windows/firewall/filtering_platform.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace qrion::firewall {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The same keys as the Windows platform's.
const char *const kProvider = "{4d2f1b7e-8c3a-4e55-9b61-2a7f0c9d3e18}";
const char *const kSublayer = "{9a1c6e42-3b7d-4f08-a5e2-6c4b8d1f7a90}";

const char *familyName(Family family)
{
    return family == Family::ipv4 ? "ipv4" : "ipv6";
}

json rangesOf(const std::vector<PortRange> &ranges)
{
    json out = json::array();
    for (const PortRange &range : ranges)
        out.push_back({range.first, range.last});
    return out;
}

json toJson(const Filter &filter)
{
    const Conditions &c = filter.conditions;
    json conditions = json::object();
    if (c.loopback)
        conditions["loopback"] = true;
    if (c.interfaceIndex)
        conditions["interface"] = *c.interfaceIndex;
    if (!c.programs.empty())
        conditions["programs"] = c.programs;
    if (!c.remoteAddresses.empty()) {
        json prefixes = json::array();
        for (const Prefix &prefix : c.remoteAddresses)
            prefixes.push_back(prefix.address + "/" + std::to_string(prefix.length));
        conditions["remote_addresses"] = prefixes;
    }
    if (!c.protocols.empty())
        conditions["protocols"] = c.protocols;
    if (!c.remotePorts.empty())
        conditions["remote_ports"] = rangesOf(c.remotePorts);
    if (!c.localPorts.empty())
        conditions["local_ports"] = rangesOf(c.localPorts);
    if (c.icmpTypes)
        conditions["icmp_types"] = {c.icmpTypes->first, c.icmpTypes->last};
    return {{"name", filter.name},
            {"family", familyName(filter.family)},
            {"action", filter.action == Action::permit ? "permit" : "block"},
            {"weight", filter.weight},
            {"hard", filter.hard},
            {"conditions", conditions}};
}

// The start time of a process (clock ticks since boot), which tells a
// process from a later one that got its number; empty when it is gone.
std::string processStart(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return {};
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    // The state is the third field, the start time the twenty-second.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field;
}

class StandinFilteringPlatform : public FilteringPlatform {
public:
    StandinFilteringPlatform()
    {
        static std::atomic<int> sessions{0};
        const long pid = static_cast<long>(::getpid());
        m_session = std::to_string(pid) + "-" + std::to_string(++sessions);
        if (const char *state = std::getenv("QRION_STANDIN_STATE"))
            m_stateDir = state;
    }

    ~StandinFilteringPlatform() override
    {
        // The session's handle closes: its filters go with it.
        if (!m_guarding)
            return;
        try {
            change("closeSession", [this](json &state) { dropSession(state); });
        } catch (const std::exception &) {
            // The process's end takes them as surely.
        }
    }

    void engageKillSwitch(const GuardPlan &plan) override
    {
        change("engageKillSwitch", [&plan](json &state) {
            dropPersistent(state);
            for (const Filter &filter : FirewallRules::killSwitch(plan))
                add(state, filter, json{{"persistent", true}});
        });
    }

    void liftKillSwitch() override
    {
        change("liftKillSwitch", [](json &state) { dropPersistent(state); });
    }

    void engageLeakGuards(const GuardPlan &plan) override
    {
        change("engageLeakGuards", [this, &plan](json &state) {
            dropSession(state);
            const long pid = static_cast<long>(::getpid());
            state["sessions"][m_session] = {{"pid", pid}, {"start", processStart(pid)}};
            for (const Filter &filter : FirewallRules::leakGuards(plan))
                add(state, filter, json{{"persistent", false}, {"session", m_session}});
        });
        m_guarding = true;
    }

    void liftLeakGuards() override
    {
        change("liftLeakGuards", [this](json &state) { dropSession(state); });
        m_guarding = false;
    }

    void removeAll() override
    {
        change("removeAll", [](json &state) {
            state["filters"] = json::array();
            state["sessions"] = json::object();
            state.erase("provider");
            state.erase("sublayer");
        });
    }

private:
    static void add(json &state, const Filter &filter, json fields)
    {
        json entry = toJson(filter);
        entry["sublayer"] = kSublayer;
        entry.update(fields);
        state["filters"].push_back(entry);
    }

    static void dropWhere(json &state, const std::function<bool(const json &)> &drop)
    {
        json kept = json::array();
        for (const json &filter : state["filters"]) {
            if (!drop(filter))
                kept.push_back(filter);
        }
        state["filters"] = kept;
    }

    static void dropPersistent(json &state)
    {
        dropWhere(state, [](const json &filter) { return filter.value("persistent", false); });
    }

    void dropSession(json &state) const
    {
        dropWhere(state, [this](const json &filter) { return filter.value("session", "") == m_session; });
        state["sessions"].erase(m_session);
    }

    fs::path file() const { return fs::path(m_stateDir) / "wfp.json"; }

    void open()
    {
        if (m_stateDir.empty())
            throw FilteringPlatformError("FwpmEngineOpen0: no filtering engine on this system");
        if (fs::exists(fs::path(m_stateDir) / "wfp-unavailable"))
            throw FilteringPlatformError("FwpmEngineOpen0: the Base Filtering Engine is not running");
        m_opened = true;
    }

    bool refused(const std::string &operation) const
    {
        std::ifstream switches(fs::path(m_stateDir) / "wfp-refuse");
        if (!switches)
            return false;
        std::string line;
        bool any = false;
        while (std::getline(switches, line)) {
            any = any || !line.empty();
            if (line == operation)
                return true;
        }
        return !any;
    }

    static void log(const std::string &operation)
    {
        if (const char *path = std::getenv("QRION_STANDIN_LOG")) {
            std::ofstream out(path, std::ios::app);
            out << json::array({"wfp", operation}).dump() << '\n';
        }
    }

    // One transaction: read, change, write whole by renaming over.
    void change(const std::string &operation, const std::function<void(json &)> &apply)
    {
        if (!m_opened)
            open();
        log(operation);
        json state = json::object();
        if (std::ifstream in(file()); in)
            state = json::parse(in, nullptr, false);
        if (!state.is_object())
            state = json::object();
        if (!state.contains("filters"))
            state["filters"] = json::array();
        if (!state.contains("sessions"))
            state["sessions"] = json::object();
        state["provider"] = {{"key", kProvider}, {"persistent", true}};
        state["sublayer"] = {{"key", kSublayer}, {"provider", kProvider}, {"weight", 0xffff}, {"persistent", true}};
        apply(state);
        if (refused(operation))
            throw FilteringPlatformError("FwpmTransactionCommit0 refused " + operation);
        const fs::path target = file();
        const fs::path temporary = target.string() + "." + m_session;
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << state.dump(1);
            if (!out)
                throw FilteringPlatformError("FwpmTransactionCommit0: cannot write " + target.string());
        }
        fs::rename(temporary, target);
    }

    std::string m_stateDir;
    std::string m_session;
    bool m_opened = false;
    bool m_guarding = false;
};

} // namespace

std::unique_ptr<FilteringPlatform> FilteringPlatform::create()
{
    return std::make_unique<StandinFilteringPlatform>();
}

} // namespace qrion::firewall
