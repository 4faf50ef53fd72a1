// Links the filtering-platform layer: every operation the engine calls.
#include "windows/firewall/filtering_platform.h"

#include <cstdio>

int wmain()
{
    using namespace qrion::firewall;
    try {
        const std::unique_ptr<FilteringPlatform> platform = FilteringPlatform::create();
        const GuardPlan plan{
            {"C:\\Program Files\\Quellarion\\xray.exe"}, {"203.0.113.7", "2001:db8::7"}, 45, {"1.1.1.1"}};
        // The guards come up after the kill switch and are lifted before it, both from the same
        // plan, and removeAll() then runs with both already lifted. A FilteringPlatformError from
        // any call skips the rest and gives exit code 1.
        platform->engageKillSwitch(plan);
        platform->engageLeakGuards(plan);
        platform->liftLeakGuards();
        platform->liftKillSwitch();
        platform->removeAll();
    } catch (const FilteringPlatformError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
