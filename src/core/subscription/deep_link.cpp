/*
 * Turns the text of an application link into one of the `DeepLink` alternatives, and describes the
 * result as a kind name or as JSON. Parsing checks the scheme, takes the action from the host or
 * the first path segment, then looks up the query field that action needs. A link whose action is
 * unknown, or whose needed field is missing or blank, gives none.
 */
#include "subscription/deep_link.h"

#include <QHash>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace qrion {
namespace {

QString decodeComponent(QString piece)
{
    // "+" must be replaced before the escapes are decoded; the other way round, a plus sign sent
    // as "%2B" would also end up as a space.
    piece.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(piece.toUtf8());
}

// Query fields as a web form would send them: split at "&", each piece at
// its first "=", "+" read as a space; a later repeat of a key wins.
QHash<QString, QString> queryFields(const QString &query)
{
    QHash<QString, QString> fields;
    for (const QString &piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        // A piece without "=" is stored with an empty value, so its key still counts as present.
        if (eq < 0)
            fields.insert(decodeComponent(piece), QString());
        else
            fields.insert(decodeComponent(piece.left(eq)), decodeComponent(piece.mid(eq + 1)));
    }
    return fields;
}

std::optional<QString> preferredField(const QHash<QString, QString> &fields, const char *first, const char *fallback)
{
    const QString firstKey = QString::fromLatin1(first);
    const QString fallbackKey = QString::fromLatin1(fallback);
    // The fallback is used only when the first key is absent. A first key that is present but
    // blank hides it: "url=&sub=x" gives none.
    const QString value = fields.contains(firstKey) ? fields.value(firstKey) : fields.value(fallbackKey);
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

std::optional<DeepLink> parseDeepLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("qrion"))
        return std::nullopt;

    QString action = url.host();
    if (action.isEmpty()) {
        const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // `value(0)` gives an empty string when there is no segment, which then matches no action.
        action = segments.value(0);
    }
    action = action.toLower();
    // The query is taken still encoded, so that "%26" or "%3D" inside a value cannot be mistaken
    // for a separator. Each piece is decoded only after the split.
    const QHash<QString, QString> fields = queryFields(url.query(QUrl::FullyEncoded));

    if (action == QLatin1String("sub") || action == QLatin1String("subscription")) {
        if (const auto value = preferredField(fields, "url", "sub"))
            return SubscriptionDeepLink{*value};
        return std::nullopt;
    }
    if (action == QLatin1String("restore") || action == QLatin1String("account")) {
        if (const auto value = preferredField(fields, "code", "token"))
            return RestoreDeepLink{*value};
        return std::nullopt;
    }
    if (action == QLatin1String("paid") || action == QLatin1String("payment") || action == QLatin1String("pay"))
        return PaymentReturnDeepLink{};
    if (action == QLatin1String("toggle"))
        return ToggleDeepLink{};
    return std::nullopt;
}

QString deepLinkKind(const DeepLink &link)
{
    if (std::holds_alternative<SubscriptionDeepLink>(link))
        return QStringLiteral("subscription");
    if (std::holds_alternative<RestoreDeepLink>(link))
        return QStringLiteral("restore");
    if (std::holds_alternative<PaymentReturnDeepLink>(link))
        return QStringLiteral("payment");
    // The one alternative left is the toggle link; a new alternative in the variant needs its own
    // test above, or it would be reported as "toggle".
    return QStringLiteral("toggle");
}

QString deepLinkJson(const std::optional<DeepLink> &link)
{
    if (!link)
        return QStringLiteral("null");
    // The ordered type keeps "kind" ahead of the fields added after it.
    nlohmann::ordered_json out;
    out["kind"] = deepLinkKind(*link).toStdString();
    if (const auto *subscription = std::get_if<SubscriptionDeepLink>(&*link))
        out["url"] = subscription->url.toStdString();
    else if (const auto *restore = std::get_if<RestoreDeepLink>(&*link))
        out["code"] = restore->code.toStdString();
    // An indent of -1 keeps the output on one line, and the `replace` handler substitutes invalid
    // UTF-8 where the default one would throw.
    return QString::fromStdString(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace qrion
