// Feeds arbitrary text, as netsh might print it, to the adapter listing
// parser: it must never crash and only ever report a "wintun" row.
#include "windows/desktop_tun.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto found = qrion::DesktopTun::parseWintunInterface(text);
    if (found && found->second.toLower() != QLatin1String("wintun"))
        std::abort();
    return 0;
}
