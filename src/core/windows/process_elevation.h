#pragma once

#include <functional>

namespace qrion {

// Whether this process may change routes and firewall rules. On Windows it
// must run with administrator rights (the manifest asks for them, but a
// parent that drops them can still start it without); elsewhere the tools
// it runs are stand-ins that need none.
class ProcessElevation {
public:
    using Check = std::function<bool()>;

    static bool isElevated();
    // Throws a PlatformError with the code notElevatedCode when `check`
    // says no.
    static void require(const Check &check);
};

} // namespace qrion
