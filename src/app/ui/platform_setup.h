#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace qrion {

struct PlatformFacility {
    QString name;
    std::function<void()> registerFacility;
};

// Registers each facility in turn. A failing one is written to the debug
// output with its name and the others still run.
void registerPlatformFacilities(const std::vector<PlatformFacility> &facilities);

// The facilities the application uses.
std::vector<PlatformFacility> desktopPlatformFacilities();

} // namespace qrion
