#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qrion {

// A link the URI reader rejects. The message is English and never quotes the
// link, which holds credentials.
class LinkUriError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// RFC 3986 reading of a node link (UTF-8). Scheme, user info, host and port
// are checked strictly because they end up in the core configuration; the
// query may carry raw characters real subscriptions use (spaces, Unicode),
// and the fragment, which only names the node, is not read at all.
class LinkUri {
public:
    // Throws LinkUriError.
    static LinkUri parse(std::string_view text);

    // Percent-decodes `text`; "+" becomes a space when `plusIsSpace`.
    // Nothing when an escape is malformed or the bytes are not UTF-8.
    static std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace = false);
    static bool isValidUtf8(std::string_view text);

    const std::string &scheme() const { return m_scheme; }
    // User info as written, and percent-decoded.
    const std::string &rawUserInfo() const { return m_rawUserInfo; }
    const std::string &userInfo() const { return m_userInfo; }
    // Percent-decoded; an IPv6 literal without its brackets.
    const std::string &host() const { return m_host; }
    // The explicit port, or `fallback` when the link has none.
    int port(int fallback) const { return m_port.value_or(fallback); }
    // Query parameters read as form fields: "+" is a space, the last of a
    // repeated key wins, a key without "=" has the empty value. Nothing
    // when the key is absent.
    std::optional<std::string> queryParameter(const std::string &key) const;
    // The same, but nothing for the empty value too.
    std::optional<std::string> nonEmptyQueryParameter(const std::string &key) const;

private:
    void readAuthority(std::string_view authority);
    void readQuery(std::string_view query);

    std::string m_scheme;
    std::string m_rawUserInfo;
    std::string m_userInfo;
    std::string m_host;
    std::optional<int> m_port;
    std::map<std::string, std::string, std::less<>> m_query;
};

} // namespace qrion
