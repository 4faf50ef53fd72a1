// A settings file as the application reads it. Only the reader's own
// failure may come out, and what it accepts keeps the shapes the rest of
// the client relies on: an API address that may carry the token, and the
// pairs that are asked in order.
#include "config/app_config.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const qrion::AppConfig config = qrion::AppConfig::fromJson(json);
        if (!qrion::AppConfig::isSecureUrl(config.apiBaseUrl) || config.telegramWebHosts.size() != 2
            || config.ipEchoUrls.size() != 2 || config.dohServices.size() != 2)
            std::abort();
    } catch (const qrion::AppConfigError &) {
    }
    return 0;
}
