#include "core_config/node_outbound.h"

#include "subscription/link_uri.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qrion {

using Json = nlohmann::ordered_json;

namespace {

// Standard or URL-safe alphabet, trailing "=" optional.
std::optional<std::string> decodeBase64(std::string_view text)
{
    for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i)
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = 0;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+' || c == '-')
            value = 62;
        else if (c == '/' || c == '_')
            value = 63;
        else
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Nothing when the server or the credentials cannot be read.
std::optional<Json> shadowsocksOutbound(const LinkUri *uri)
{
    if (!uri || uri->rawUserInfo().empty() || uri->host().empty())
        return std::nullopt;
    const std::optional<std::string> base64 = LinkUri::percentDecode(uri->rawUserInfo());
    const std::optional<std::string> credentials = base64 ? decodeBase64(*base64) : std::nullopt;
    if (!credentials || !LinkUri::isValidUtf8(*credentials))
        return std::nullopt;
    const std::size_t colon = credentials->find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == credentials->size())
        return std::nullopt;

    Json server{{"address", uri->host()},
                {"port", uri->port(443)},
                {"method", credentials->substr(0, colon)},
                {"password", credentials->substr(colon + 1)}};
    return Json{{"protocol", "shadowsocks"},
                {"settings", Json{{"servers", Json::array({std::move(server)})}}},
                {"streamSettings", Json{{"network", "tcp"}}}};
}

Json vlessOutbound(const LinkUri &uri)
{
    const auto param = [&uri](const char *key) { return uri.queryParameter(key); };
    const auto nonEmpty = [&uri](const char *key) { return uri.nonEmptyQueryParameter(key); };

    Json user{{"id", uri.userInfo()}, {"encryption", param("encryption").value_or("none")}};
    if (const auto flow = nonEmpty("flow"))
        user["flow"] = *flow;
    Json server{{"address", uri.host()}, {"port", uri.port(443)}, {"users", Json::array({std::move(user)})}};

    Json stream{{"network", param("type").value_or("tcp")}};
    const std::optional<std::string> security = param("security");
    if (security == "reality") {
        stream["security"] = "reality";
        stream["realitySettings"] = Json{{"serverName", param("sni").value_or("")},
                                         {"publicKey", param("pbk").value_or("")},
                                         {"shortId", param("sid").value_or("")},
                                         {"fingerprint", nonEmpty("fp").value_or("chrome")},
                                         {"spiderX", param("spx").value_or("")}};
    } else if (security == "tls") {
        const std::optional<std::string> sni = param("sni");
        Json tls{{"serverName", sni ? *sni : param("host").value_or("")}};
        if (const auto fingerprint = nonEmpty("fp"))
            tls["fingerprint"] = *fingerprint;
        stream["security"] = "tls";
        stream["tlsSettings"] = std::move(tls);
    }

    return Json{{"protocol", "vless"},
                {"tag", "proxy"},
                {"settings", Json{{"vnext", Json::array({std::move(server)})}}},
                {"streamSettings", std::move(stream)}};
}

} // namespace

std::optional<Json> NodeOutbound::of(const NodeLink &link)
{
    switch (link.kind()) {
    case NodeLink::Kind::vless:
        return vlessOutbound(link.fields());
    case NodeLink::Kind::shadowsocks:
        return shadowsocksOutbound(link.fieldsIfRead());
    case NodeLink::Kind::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace qrion
