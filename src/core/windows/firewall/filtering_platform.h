#pragma once

#include "windows/firewall/firewall_rules.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace qrion::firewall {

// The filtering engine refused: it could not be opened, or a change was not
// committed (and so none of it is in force).
class FilteringPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The network guards as filters of the Windows Filtering Platform, in our
// own provider and sublayer (fixed keys, the highest sublayer weight): a
// block there wins over any allow rule of the Windows firewall, whatever
// its profile, policy or owner. Every change is one transaction: it is in
// force whole or not at all. Each operation fails with
// FilteringPlatformError.
//
// The leak guards belong to a dynamic session that this object holds: they
// vanish when it is destroyed or the process ends, however it ends. The
// kill switch is persistent: it holds across a crash and a restart of
// Windows until it is lifted or `removeAll` runs (the next start, the
// uninstaller).
class FilteringPlatform {
public:
    virtual ~FilteringPlatform() = default;

    // The platform of this system; opened at its first use.
    static std::unique_ptr<FilteringPlatform> create();

    // Replaces the kill switch in force, if any, with `plan`'s.
    virtual void engageKillSwitch(const GuardPlan &plan) = 0;
    virtual void liftKillSwitch() = 0;
    // Replaces this session's leak guards with `plan`'s.
    virtual void engageLeakGuards(const GuardPlan &plan) = 0;
    virtual void liftLeakGuards() = 0;
    // Removes every filter of ours, however old, then our sublayer and
    // provider.
    virtual void removeAll() = 0;
};

} // namespace qrion::firewall
