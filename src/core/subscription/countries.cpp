/*
 * Derives countries from node names. `countryKey` turns a name into the grouping key, which may
 * still hold a flag emoji; the other functions count or group by that key, or take it apart into a
 * code and a readable name. Flags are recognised by walking code points, because each flag letter
 * takes two UTF-16 units.
 */
#include "subscription/countries.h"

#include <QHash>
#include <QSet>

#include <array>
#include <utility>

namespace qrion {

namespace {

constexpr char32_t kRegionalIndicatorA = 0x1F1E6;
constexpr char32_t kRegionalIndicatorZ = 0x1F1FF;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr char32_t kZeroWidthJoiner = 0x200D;

bool isRegionalIndicator(char32_t codePoint)
{
    return codePoint >= kRegionalIndicatorA && codePoint <= kRegionalIndicatorZ;
}

// Calls `visit(codePoint, units)` for each code point of `text`, where
// `units` are its one or two UTF-16 units; a lone surrogate counts as a code
// point of its own, so nothing of the text is lost.
template <typename Visit>
void forEachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls through to the single-unit branch.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(unit, text[i + 1]), text.sliced(i, 2));
            i += 2;
        } else {
            visit(char32_t(unit.unicode()), text.sliced(i, 1));
            ++i;
        }
    }
}

// Trims, then drops one trailing " CF" and trims again.
QString withoutVariantSuffix(const QString &text)
{
    static const QString suffix = QStringLiteral(" CF");
    // Trimming first lets the suffix be found in front of trailing spaces; trimming again removes
    // spaces that stood before it. A text that is only "CF" stays, because the suffix needs its
    // leading space.
    QString result = text.trimmed();
    if (result.endsWith(suffix, Qt::CaseSensitive))
        result = result.chopped(suffix.size()).trimmed();
    return result;
}

// Country names that subscriptions write without a flag emoji.
const std::array<std::pair<QStringView, QStringView>, 4> kIsoByName{{
    {u"finland", u"fi"},
    {u"netherlands", u"nl"},
    {u"romania", u"ro"},
    {u"iceland", u"is"},
}};

} // namespace

QString Countries::countryKey(const NodeLink &node)
{
    return withoutVariantSuffix(node.name());
}

qsizetype Countries::countryCount(const QList<NodeLink> &nodes)
{
    QSet<QString> keys;
    for (const NodeLink &node : nodes)
        keys.insert(countryKey(node));
    return keys.size();
}

QList<Country> Countries::groupByCountry(const QList<NodeLink> &nodes)
{
    // A `QHash` has no dependable iteration order, so the keys are also listed here as they first
    // appear.
    QList<QString> order;
    QHash<QString, QList<NodeLink>> byKey;
    for (const NodeLink &node : nodes) {
        const QString key = countryKey(node);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            order.append(key);
            // `insert` returns the new entry's iterator, so the append below works for new and
            // known keys alike.
            it = byKey.insert(key, {});
        }
        it->append(node);
    }
    QList<Country> countries;
    countries.reserve(order.size());
    for (const QString &key : order)
        countries.append(Country(key, byKey.value(key)));
    return countries;
}

std::optional<QString> Countries::countryIso(const QString &countryKey)
{
    QString letters;
    forEachCodePoint(countryKey, [&letters](char32_t codePoint, QStringView) {
        // The offset from the first indicator gives the letter: U+1F1EB is 5 past it and gives
        // "f", U+1F1EE is 8 past it and gives "i", together "fi".
        if (isRegionalIndicator(codePoint))
            letters.append(QChar(char16_t(u'a' + (codePoint - kRegionalIndicatorA))));
    });
    // With several flags in the key the first one wins; a single stray indicator is not enough and
    // leads to the name lookup.
    if (letters.size() >= 2)
        return letters.left(2);

    // The whole remaining name must match, so "Finland" gives "fi" but "Finland 2" gives none.
    const QString name = countryDisplayName(countryKey).toLower();
    for (const auto &[country, iso] : kIsoByName) {
        if (name == country)
            return iso.toString();
    }
    return std::nullopt;
}

QString Countries::countryDisplayName(const QString &countryKey)
{
    QString kept;
    kept.reserve(countryKey.size());
    forEachCodePoint(countryKey, [&kept](char32_t codePoint, QStringView units) {
        if (!isRegionalIndicator(codePoint) && codePoint != kVariationSelector16
            && codePoint != kZeroWidthJoiner)
            kept.append(units);
    });
    const QString name = withoutVariantSuffix(kept);
    // A key made of nothing but a flag would leave an empty name, so the flag itself is shown.
    return name.isEmpty() ? countryKey.trimmed() : name;
}

} // namespace qrion
