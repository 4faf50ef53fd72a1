#include "scoped_app_config.h"

#include "test_certificates.h"

namespace qrion::testing {

ScopedAppConfig::ScopedAppConfig(const AppConfig &config) : m_previous(AppConfig::instance())
{
    AppConfig::setInstance(config);
}

ScopedAppConfig::~ScopedAppConfig()
{
    AppConfig::setInstance(m_previous);
}

AppConfig ScopedAppConfig::trustingTestCa()
{
    AppConfig config = AppConfig::defaults();
    config.extraCaFile = TestCertificates::caFile();
    return config;
}

} // namespace qrion::testing
