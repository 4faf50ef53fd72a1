#include "util/secret_mask.h"

#include <QRegularExpression>

namespace qrion {
namespace {

const QString kMarkText = QString::fromLatin1(SecretMask::kMark);

// Field names whose values are secret, alone or after a prefix
// ("account_token", "sub-token", "payment_url", "accountToken"). "pbk" and
// "sid" are a Reality node's public key and short id in its link.
constexpr const char *kSecretWords[] = {"token", "code", "password", "passwd", "pass",   "secret",  "uuid",
                                        "email", "mail", "key",      "sub",    "url",    "link",    "auth",
                                        "id",    "ids",  "cookie",   "session", "pbk",   "sid"};

// The words as the last part of a camel-case name ("publicKey",
// "shortId", "accountToken"), matched with case: a lower-case start, then
// anything up to the capitalised word.
QString camelName()
{
    QStringList words;
    for (const char *word : kSecretWords) {
        const QString text = QString::fromLatin1(word);
        words << text.left(1).toUpper() + text.mid(1) << text.toUpper();
    }
    return QStringLiteral("(?-i:[a-z][a-zA-Z0-9]*?(?:%1))").arg(words.join(QLatin1Char('|')));
}

QString secretName()
{
    QStringList words;
    for (const char *word : kSecretWords)
        words << QString::fromLatin1(word);
    return QStringLiteral("(?:%1|(?:[a-z0-9]+[_-])*(?:%2))").arg(camelName(), words.join(QLatin1Char('|')));
}

// The same names as a query may carry them, any letter percent-encoded
// ("%63ode" reads as "code" once decoded). The prefix's runs never hold an
// encoded separator, so a start inside a run finds nothing to scan.
QString encodableSecretName()
{
    QStringList words;
    for (const char *word : kSecretWords) {
        QString pattern;
        for (const char *c = word; *c; ++c) {
            pattern += QStringLiteral("(?:%1|%%2|%%3)")
                           .arg(QLatin1Char(*c))
                           .arg(int(*c), 2, 16, QLatin1Char('0'))
                           .arg(int(QChar::toUpper(uint(*c))), 2, 16, QLatin1Char('0'));
        }
        words << pattern;
    }
    return QStringLiteral("(?:%1|(?:(?:[a-z0-9]|%(?!3f|26|2f|5f|2d)[0-9a-f]{2})+(?:[_-]|%5f|%2d))*(?:%2))")
        .arg(camelName(), words.join(QLatin1Char('|')));
}

// Longer lines are cut before they are masked: no line costs more than a
// bounded time, whatever a peer sent.
constexpr qsizetype kMaxLine = 4096;

// Every match of `pattern` with its capture `group` (0: the whole match)
// replaced by what `replacement` makes of the match; the text around it
// stays, and an empty capture is left alone.
QString replaceMatches(const QString &text, const QRegularExpression &pattern, int group,
                       QString (*replacement)(const QRegularExpressionMatch &))
{
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength(group) == 0)
            continue;
        out += QStringView(text).mid(from, match.capturedStart(group) - from);
        out += replacement(match);
        from = match.capturedEnd(group);
    }
    out += QStringView(text).mid(from);
    return out;
}

QString mark(const QRegularExpressionMatch &)
{
    return kMarkText;
}

// A path segment that reads as a word of an API path ("account",
// "link-email") stays; anything with digits, capitals or length is a token.
QString maskPath(const QString &path)
{
    static const QRegularExpression word(QStringLiteral("^[a-z][a-z._-]{0,23}$"));
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments) {
        if (!segment.isEmpty() && !word.match(segment).hasMatch())
            segment = kMarkText;
    }
    return segments.join(QLatin1Char('/'));
}

QString maskQuery(const QString &query)
{
    QStringList pairs = query.split(QLatin1Char('&'));
    for (QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq >= 0 && eq + 1 < pair.size())
            pair = pair.left(eq + 1) + kMarkText;
        else if (eq < 0 && !pair.isEmpty())
            pair = kMarkText;
    }
    return pairs.join(QLatin1Char('&'));
}

// scheme://user@host:port/path?query#fragment: the scheme and the host
// stay, the user part, path tokens, query values and the fragment go.
QString maskUrl(const QRegularExpressionMatch &match)
{
    QString rest = match.captured(3);
    QString out = match.captured(1) + QLatin1Char(':') + match.captured(2);
    if (!match.captured(2).isEmpty()) {
        const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
        const QString authority = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QString() : rest.mid(end);
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        out += at < 0 ? authority : kMarkText + authority.mid(at);
    }
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    const QString fragment = hash < 0 ? QString() : rest.mid(hash + 1);
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    out += maskPath(question < 0 ? rest : rest.left(question));
    if (question >= 0)
        out += QLatin1Char('?') + maskQuery(rest.mid(question + 1));
    if (!fragment.isEmpty())
        out += QLatin1Char('#') + kMarkText;
    return out;
}

QString capLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.size() > kMaxLine)
            line = line.left(kMaxLine) + QStringLiteral(" [%1 more characters]").arg(line.size() - kMaxLine);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString SecretMask::apply(const QString &text)
{
    using RE = QRegularExpression;
    constexpr auto options = RE::CaseInsensitiveOption;

    // Each pattern starts only where a run of the characters it scans
    // begins, so the work stays proportional to the text.
    // Headers and the rest of their line.
    static const RE header(
        QStringLiteral(R"re(\b(?:proxy-)?(?:authorization|cookie|set-cookie|(?<![\w-])x-[a-z-]*token)\s*:\s*([^\r\n]+))re"),
        options);
    // Bearer and basic credentials wherever they appear.
    static const RE bearer(QStringLiteral(R"re(\b(?:bearer|basic)\s+([^\s"',;]+))re"), options);
    // "name": "value" in JSON (escaped quotes included).
    static const RE jsonField(QStringLiteral(R"re("\b%1"\s*:\s*"((?:[^"\\]|\\.)*)")re").arg(secretName()), options);
    // name=value and name: value in forms, command lines and messages, also
    // percent-encoded inside a query ("%3Fcode%3D...") or with the name
    // quoted and the value not, as the core words its refusals
    // ("invalid \"shortId\": 0f").
    static const RE pair(QStringLiteral(R"re((?:(?<![\w%%-])|(?<=-)(?<![\w%%]-)|(?<=%3f|%26|%2f))%1"?\s*(?:[=:]|%3d|%3a)\s*"?([^\s&"',;)}\]]+))re")
                             .arg(encodableSecretName()),
                         options);
    // A link of ours runs to the end of its line: the deep-link reader takes
    // spaces and quotes inside one, so its secrets may stand after them.
    static const RE deepLink(QStringLiteral(R"re(\b(qrion):(//)?([^\r\n]*))re"), options);
    static const RE url(
        QStringLiteral(R"re(\b(https?|vless|vmess|trojan|ss|socks5?|hysteria2|tuic|tg):(//)?([^\s"'<>`]*))re"), options);
    static const RE uuid(QStringLiteral(R"re(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)re"), options);
    // A bare token: a run of 16 or more letters and digits holding both (an
    // account token, a key); words, numbers and dates are not such runs.
    static const RE bareToken(
        QStringLiteral(R"re((?<![A-Za-z0-9])(?=[A-Za-z0-9]*[0-9])(?=[A-Za-z0-9]*[A-Za-z])[A-Za-z0-9]{16,})re"));
    static const RE email(
        QStringLiteral(R"re((?<![a-z0-9._%+-])[a-z0-9._%+-]+@[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,})re"), options);

    // Capture 1 of these is the secret; a URL (scheme, "//", the rest) is
    // masked part by part.
    QString out = replaceMatches(capLines(text), header, 1, mark);
    out = replaceMatches(out, bearer, 1, mark);
    out = replaceMatches(out, jsonField, 1, mark);
    out = replaceMatches(out, pair, 1, mark);
    out = replaceMatches(replaceMatches(out, deepLink, 0, maskUrl), url, 0, maskUrl);
    out.replace(uuid, kMarkText);
    out.replace(bareToken, kMarkText);
    return out.replace(email, kMarkText + QLatin1Char('@') + kMarkText);
}

} // namespace qrion
