/*
 * Parses a link strictly into scheme, user info, host, port and query parameters, throwing
 * `LinkUriError` on malformed input. `parse` cuts the text from the outside in: scheme, fragment,
 * query, then authority. Each part is checked in its encoded form where a character set applies,
 * and decoded only afterwards, so an escaped delimiter never splits anything. The path and the
 * fragment are not stored. `percentDecode` and `isValidUtf8` report failure by their result and do
 * not throw.
 */
#include "subscription/link_uri.h"

#include <algorithm>
#include <cstdint>

namespace qrion {
namespace {

// Marked as not returning, so callers may go on as if the check had passed, as `decodeOrReject`
// does when it dereferences its result.
[[noreturn]] void reject(const char *reason)
{
    throw LinkUriError(std::string("invalid link: ") + reason);
}

// These are plain ASCII range tests, independent of the locale; bytes of non-ASCII text belong to
// none of the classes.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

bool isEscapeAt(std::string_view text, std::size_t i)
{
    // Both digits must lie inside the text, so "%4" at its end is not an escape.
    return i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    // Setting bit 0x20 turns an upper-case letter into lower case, so "F" and "f" both give 15.
    // Valid only for a character `isHexDigit` accepts.
    return (c | 0x20) - 'a' + 10;
}

bool isScheme(std::string_view text)
{
    return !text.empty() && isAlpha(text.front())
        && std::all_of(text.begin(), text.end(), [](char c) {
               return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
           });
}

// Every character is allowed by `allowed` or starts a well-formed escape.
template <typename Allowed>
bool isEncodedOf(std::string_view text, Allowed allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (!isEscapeAt(text, i))
                return false;
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet, no leading zeros.
bool isIpv4(std::string_view text)
{
    int octets = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // An empty part catches leading, doubled and trailing dots. The limit of three digits also
        // keeps the number passed to `stoi` within 999.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit)
            || (part.size() > 1 && part.front() == '0'))
            return false;
        if (std::stoi(std::string(part)) > 255)
            return false;
        ++octets;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return octets == 4;
}

// Counts the 16-bit groups of a ":"-separated run, the last of which may be
// an IPv4 address when `mayEndInIpv4`; -1 when malformed.
int ipv6Groups(std::string_view text, bool mayEndInIpv4)
{
    // An empty run is valid and has no groups: it is the side of a "::" at the start or end of an
    // address.
    if (text.empty())
        return 0;
    int groups = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const bool last = colon == std::string_view::npos;
        const std::string_view part = text.substr(start, last ? text.npos : colon - start);
        if (last && mayEndInIpv4 && part.find('.') != std::string_view::npos) {
            if (!isIpv4(part))
                return -1;
            // An IPv4 ending fills 32 bits, the room of two 16-bit groups.
            return groups + 2;
        }
        if (part.empty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), isHexDigit))
            return -1;
        ++groups;
        if (last)
            return groups;
        start = colon + 1;
    }
}

bool isIpv6(std::string_view text)
{
    // Without "::" all eight groups must be written out. With it, the groups on both sides are
    // added up and the gap stands for the rest.
    const std::size_t gap = text.find("::");
    if (gap == std::string_view::npos)
        return ipv6Groups(text, true) == 8;
    const std::string_view tail = text.substr(gap + 2);
    if (tail.find("::") != std::string_view::npos)
        return false;
    const int head = ipv6Groups(text.substr(0, gap), false);
    const int rest = ipv6Groups(tail, true);
    // At most seven groups may be written, as the gap has to stand for at least one. A malformed
    // side is -1 and must be tested by itself, since the sum could hide it.
    return head >= 0 && rest >= 0 && head + rest <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIpvFuture(std::string_view text)
{
    // The shortest valid form has four characters, such as "v1.a".
    if (text.size() < 4 || (text.front() != 'v' && text.front() != 'V'))
        return false;
    const std::size_t dot = text.find('.');
    // The dot must leave room for at least one version digit after the "v", so "v.ab" fails.
    if (dot == std::string_view::npos || dot < 2)
        return false;
    const std::string_view version = text.substr(1, dot - 1);
    const std::string_view address = text.substr(dot + 1);
    return std::all_of(version.begin(), version.end(), isHexDigit) && !address.empty()
        && std::all_of(address.begin(), address.end(),
                       [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; });
}

std::string decodeOrReject(std::string_view text, bool plusIsSpace)
{
    std::optional<std::string> decoded = LinkUri::percentDecode(text, plusIsSpace);
    if (!decoded)
        reject("bad %-escape or text not in UTF-8");
    return std::move(*decoded);
}

} // namespace

std::optional<std::string> LinkUri::percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (!isEscapeAt(text, i))
                return std::nullopt;
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            // Only a literal "+" becomes a space; one written as "%2B" was decoded in the branch
            // above and stays a plus.
            out.push_back(plusIsSpace && c == '+' ? ' ' : c);
        }
    }
    // Checked after decoding because a character may be spread over several escapes: "%C3%A9" is
    // two bytes but one letter, and neither byte is valid alone.
    if (!isValidUtf8(out))
        return std::nullopt;
    return out;
}

bool LinkUri::isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        int length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            // ASCII bytes stand alone and need no further checks.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            // Reached by a continuation byte without a lead, by 0xC0 and 0xC1, which could only
            // begin overlong forms, and by leads above 0xF4, which lie past the Unicode range.
            return false;
        }
        // A character cut off by the end of the text is invalid, and the test keeps the loop below
        // inside the text.
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

LinkUri LinkUri::parse(std::string_view text)
{
    // Covers the whole text, including the parts that are dropped later without being decoded.
    if (!isValidUtf8(text))
        reject("text not in UTF-8");
    LinkUri uri;
    std::string_view rest = text;

    // A ":" before any "/", "?" or "#" ends the scheme; a relative reference
    // may not have one in its first segment.
    const std::size_t delimiter = rest.find_first_of(":/?#");
    // In "//h/a:b" the first delimiter is "/", so the later colon does not start a scheme search.
    // In "h:443" the colon comes first and "h" is read as the scheme.
    if (delimiter != std::string_view::npos && rest[delimiter] == ':') {
        const std::string_view scheme = rest.substr(0, delimiter);
        if (!isScheme(scheme))
            reject("invalid scheme");
        uri.m_scheme = std::string(scheme);
        rest.remove_prefix(delimiter + 1);
    }

    // The fragment goes first, since a "?" after "#" belongs to it and must not begin a query.
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos)
        rest = rest.substr(0, fragment);
    const std::size_t query = rest.find('?');
    if (query != std::string_view::npos) {
        // The query is removed before the authority is read, so an "@" or ":" in a parameter
        // cannot be taken for part of the host.
        uri.readQuery(rest.substr(query + 1));
        rest = rest.substr(0, query);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        // Without a "/" the search gives `npos`, and the authority runs to the end of what is
        // left.
        uri.readAuthority(rest.substr(0, rest.find('/')));
    }
    return uri;
}

void LinkUri::readAuthority(std::string_view authority)
{
    // The last "@" ends the user info. An earlier unescaped one lands inside it and is rejected by
    // the character check; it has to be written as "%40".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (!isEncodedOf(userInfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
            reject("invalid character in the user info");
        // The encoded form is kept beside the decoded one because decoding loses the difference
        // between a separator and an escaped character: "a%3Ab:c" becomes "a:b:c".
        m_rawUserInfo = std::string(userInfo);
        m_userInfo = decodeOrReject(userInfo, false);
        authority.remove_prefix(at + 1);
    }

    std::string_view port;
    // A bracketed literal is handled apart because its own colons would otherwise be read as the
    // start of the port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            reject("invalid host");
        const std::string_view literal = authority.substr(1, close - 1);
        if (!isIpv6(literal) && !isIpvFuture(literal))
            reject("invalid host");
        // Stored without the brackets, so code that builds an address from it has to add them for
        // a literal.
        m_host = std::string(literal);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            reject("invalid host");
        port = after.empty() ? after : after.substr(1);
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        // The port begins at the first colon, and a host may not contain one outside brackets.
        if (!isEncodedOf(host, [](char c) { return isUnreserved(c) || isSubDelim(c); }))
            reject("invalid host");
        m_host = decodeOrReject(host, false);
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }

    // A missing port and an empty one, as in "host:", are treated alike: `m_port` is left as it
    // was.
    if (port.empty())
        return;
    if (!std::all_of(port.begin(), port.end(), isDigit))
        reject("invalid port");
    // Leading zeros do not count towards the length: "00443" has three significant digits and
    // gives 443. For a port of zeros only, the search gives `npos` and `min` brings it down to the
    // length, leaving no digits.
    const std::size_t significant = std::min(port.find_first_not_of('0'), port.size());
    // The length test comes first so that `stoi` never sees a number too large for it. The "0" in
    // front keeps it from throwing when no digits are left. "70000" passes the length test but
    // fails the limit.
    if (port.size() - significant > 5 || std::stoi("0" + std::string(port.substr(significant))) > 65535)
        reject("invalid port");
    m_port = std::stoi("0" + std::string(port.substr(significant)));
}

void LinkUri::readQuery(std::string_view query)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        // Moves on before the field is examined, so the `continue` for an empty field, as in
        // "a=1&&b=2", cannot loop forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (field.empty())
            continue;
        const std::size_t eq = field.find('=');
        // Splits at the first "=", so "k=a=b" gives the value "a=b". Without "=", `substr` takes
        // the whole field as the key and the value is empty.
        std::string key = decodeOrReject(field.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string() : decodeOrReject(field.substr(eq + 1), true);
        // When a key is repeated, the last value wins.
        m_query.insert_or_assign(std::move(key), std::move(value));
    }
}

std::optional<std::string> LinkUri::queryParameter(const std::string &key) const
{
    const auto it = m_query.find(key);
    if (it == m_query.end())
        return std::nullopt;
    return it->second;
}

// Treats a parameter that is present but empty, as "k" or "k=", like a missing one;
// `queryParameter` tells the two apart.
std::optional<std::string> LinkUri::nonEmptyQueryParameter(const std::string &key) const
{
    std::optional<std::string> value = queryParameter(key);
    return value && !value->empty() ? value : std::nullopt;
}

} // namespace qrion
