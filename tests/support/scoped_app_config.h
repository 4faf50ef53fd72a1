#pragma once

#include "config/app_config.h"

namespace qrion::testing {

// Installs settings for the life of a test and restores the previous ones.
// `closedServices` is the defaults with every service the client reaches on
// its own (backend, DoH, IP echo, connectivity check, probe host) moved to a
// closed loopback port: a test reaches only the servers it starts, and a
// flow not under test fails at once. `trustingTestCa` adds the test
// authority as the extra trusted root, as the devstack configures the
// application.
class ScopedAppConfig {
public:
    explicit ScopedAppConfig(const AppConfig &config);
    ~ScopedAppConfig();
    ScopedAppConfig(const ScopedAppConfig &) = delete;
    ScopedAppConfig &operator=(const ScopedAppConfig &) = delete;

    static AppConfig closedServices();
    static AppConfig trustingTestCa();

private:
    AppConfig m_previous;
};

} // namespace qrion::testing
