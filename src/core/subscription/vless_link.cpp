/*
 * Keeps a link as two strings, the text as received and a display name, and derives the rest on
 * demand. parse() works out the name once; host() and port() rescan the text through authority()
 * on each call. Nothing here checks the scheme when a record is made, so callers sort lines with
 * the two prefix tests first.
 */
#include "subscription/vless_link.h"

#include "subscription/link_uri.h"

#include <algorithm>

namespace qrion {

// Goes through parse() so that an empty record gets the same "VPN" name; parse() uses the
// two-argument constructor, so this does not recurse.
VlessLink::VlessLink() : VlessLink(parse(QString())) {}

VlessLink::VlessLink(QString uri, QString name) : m_uri(std::move(uri)), m_name(std::move(name)) {}

VlessLink VlessLink::parse(const QString &text)
{
    const qsizetype hash = text.indexOf(u'#');
    if (hash < 0 || hash == text.size() - 1)
        return VlessLink(text, QStringLiteral("VPN"));
    const QString fragment = text.mid(hash + 1);
    const std::optional<std::string> decoded = LinkUri::percentDecode(fragment.toStdString());
    // A malformed escape or non-UTF-8 bytes leave the fragment as written: "#50%" is named "50%",
    // "#A%20B" is named "A B".
    return VlessLink(text, decoded ? QString::fromStdString(*decoded) : fragment);
}

bool VlessLink::isVlessLine(const QString &line)
{
    return line.startsWith(QLatin1String("vless://"));
}

bool VlessLink::isShadowsocksLine(const QString &line)
{
    return line.startsWith(QLatin1String("ss://"));
}

// Null when the link has no "@".
QStringList VlessLink::uris(const QList<VlessLink> &links)
{
    QStringList texts;
    texts.reserve(links.size());
    for (const VlessLink &link : links)
        texts << link.uri();
    return texts;
}

QString VlessLink::authority() const
{
    const qsizetype at = m_uri.indexOf(u'@');
    if (at < 0)
        return QString();
    // Cuts from after the first "@" to the next "/", "?" or "#", or to the end of the text if
    // there is none.
    QString rest = m_uri.mid(at + 1);
    const auto end =
        std::find_if(rest.cbegin(), rest.cend(), [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    rest.truncate(end - rest.cbegin());
    return rest;
}

QString VlessLink::host() const
{
    const QString auth = authority();
    const qsizetype colon = auth.lastIndexOf(u':');
    return colon < 0 ? auth : auth.left(colon);
}

qint64 VlessLink::port() const
{
    constexpr qint64 defaultPort = 443;
    const QString auth = authority();
    const qsizetype colon = auth.lastIndexOf(u':');
    if (auth.isNull() || colon < 0)
        return defaultPort;
    const QString text = auth.mid(colon + 1);
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return defaultPort;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits beyond the 64-bit range also give 443, but 70000 is returned as it is; code that
    // needs a real TCP port must check the range.
    return ok ? value : defaultPort;
}

} // namespace qrion
