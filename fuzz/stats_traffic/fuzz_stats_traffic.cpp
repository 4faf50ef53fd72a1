// Output of the core's statistics query: anything goes, nothing fails.
#include "core_config/xray_desktop_config.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)qrion::XrayDesktopConfig::parseStatsTraffic(
        QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return 0;
}
