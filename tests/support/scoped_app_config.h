#pragma once

#include "config/app_config.h"

namespace qrion::testing {

// Installs settings for the life of a test and restores the previous ones.
// `trustingTestCa` starts from the defaults with the test authority as the
// extra trusted root, as the devstack configures the application.
class ScopedAppConfig {
public:
    explicit ScopedAppConfig(const AppConfig &config);
    ~ScopedAppConfig();
    ScopedAppConfig(const ScopedAppConfig &) = delete;
    ScopedAppConfig &operator=(const ScopedAppConfig &) = delete;

    static AppConfig trustingTestCa();

private:
    AppConfig m_previous;
};

} // namespace qrion::testing
