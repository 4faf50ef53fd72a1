#include "windows/ip_config.h"

#ifdef _WIN32
#include "windows/ip_config_win.h"
#else
#include "windows/ip_config_standin.h"
#endif

namespace qrion {

bool IpConfig::Route::sameKey(const Route &other) const
{
    return destination == other.destination && prefixLength == other.prefixLength && nextHop == other.nextHop
        && interfaceIndex == other.interfaceIndex;
}

std::string IpConfig::describe(const char *call, const Route &route)
{
    return std::string(call) + ' ' + route.destination + '/' + std::to_string(route.prefixLength) + " via "
        + route.nextHop + " if " + std::to_string(route.interfaceIndex) + " metric " + std::to_string(route.metric);
}

std::string IpConfig::errorText(std::uint32_t code)
{
    switch (code) {
    case 0:
        return "done";
    case kAccessDenied:
        return "access denied (5)";
    case kInvalidParameter:
        return "invalid parameter (87)";
    case kNotFound:
        return "element not found (1168)";
    case kAlreadyExists:
        return "the object already exists (5010)";
    default:
        return "error " + std::to_string(code);
    }
}

std::unique_ptr<IpConfig> IpConfig::system()
{
#ifdef _WIN32
    return std::make_unique<IpConfigWin>();
#else
    return IpConfigStandin::fromEnvironment();
#endif
}

std::optional<std::array<std::uint8_t, 4>> IpConfig::parseIpv4(const std::string &text)
{
    std::array<std::uint8_t, 4> bytes{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < bytes.size(); ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        // No leading zeros: "010" would read as octal elsewhere.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[at - digits] == '0'))
            return std::nullopt;
        bytes[part] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size())
        return std::nullopt;
    return bytes;
}

std::string IpConfig::formatIpv4(const std::array<std::uint8_t, 4> &bytes)
{
    return std::to_string(bytes[0]) + '.' + std::to_string(bytes[1]) + '.' + std::to_string(bytes[2]) + '.'
        + std::to_string(bytes[3]);
}

} // namespace qrion
