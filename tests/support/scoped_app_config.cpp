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

AppConfig ScopedAppConfig::closedServices()
{
    // Port 9 (discard) has no listener on a test machine.
    const QString closed = QStringLiteral("https://127.0.0.1:9");
    AppConfig config = AppConfig::defaults();
    config.apiBaseUrl = closed + QStringLiteral("/api");
    config.dohServices = {closed + QStringLiteral("/dns-query"), closed + QStringLiteral("/resolve")};
    config.ipEchoUrls = {closed + QStringLiteral("/"), closed + QStringLiteral("/")};
    config.connectivityCheckUrl = closed + QStringLiteral("/generate_204");
    config.probeHost = QStringLiteral("127.0.0.1");
    return config;
}

AppConfig ScopedAppConfig::trustingTestCa()
{
    AppConfig config = closedServices();
    config.extraCaFile = TestCertificates::caFile();
    return config;
}

} // namespace qrion::testing
