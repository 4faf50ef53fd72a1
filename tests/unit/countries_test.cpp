/*
 * Checks how subscription nodes are sorted into countries by the names they carry. countryKey
 * reduces a node's name to a key, and countryCount and groupByCountry treat nodes with equal keys
 * as one country. countryIso and countryDisplayName then work on such a key alone, giving a
 * two-letter code and a label without the flag.
 */
#include "subscription/countries.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace qrion;

namespace {

// Builds the node by parsing a real link. The name travels in the URL fragment, so spaces and
// emoji are percent-encoded, and n becomes the last part of the address, which gives nodes with
// equal names different URIs.
NodeLink node(const QString &name, int n = 1)
{
    return NodeLink::parse(QStringLiteral("vless://id@192.0.2.%1:443?type=tcp#").arg(n)
                            + QString::fromUtf8(QUrl::toPercentEncoding(name)));
}

const QString de = QString::fromUtf8("🇩🇪");
const QString nl = QString::fromUtf8("🇳🇱");

} // namespace

TEST(Countries, CountryKeyTrimsAndDropsOneCaseSensitiveCfSuffix)
{
    // The suffix counts only as a separate upper-case word after a name. "Frankfurt  CF " loses
    // its outer space, then the suffix, then the spaces left before it. " CF" trims to "CF" and
    // stays, as no name would remain, and an empty name becomes "VPN".
    const struct {
        QString name;
        QString key;
    } cases[] = {
        {de + " Frankfurt CF", de + " Frankfurt"},
        {"  " + de + " Frankfurt  ", de + " Frankfurt"},
        {de + " Frankfurt cf", de + " Frankfurt cf"},
        {"Frankfurt  CF ", "Frankfurt"},
        {"Frankfurt CF CF", "Frankfurt CF"},
        {"FrankfurtCF", "FrankfurtCF"},
        {"CF", "CF"},
        {" CF", "CF"},
        {"", "VPN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Countries::countryKey(node(c.name)), c.key);
    }
}

TEST(Countries, CountryCountCountsDistinctKeys)
{
    EXPECT_EQ(Countries::countryCount({}), 0);
    EXPECT_EQ(Countries::countryCount({node(de + " Frankfurt CF", 1), node(de + " Frankfurt", 2)}), 1);
    // Lower-case "cf" stays in the key, so the first two nodes count separately, and "CF" is a key
    // of its own.
    EXPECT_EQ(Countries::countryCount({node(de + " Frankfurt cf", 1), node(de + " Frankfurt", 2), node("CF", 3)}), 3);
}

TEST(Countries, GroupByCountryKeepsFirstSeenOrderAndSubscriptionOrder)
{
    // The two countries alternate, so grouping has to collect nodes that are not neighbours; nodes
    // 1 and 3 meet because the suffix is dropped.
    const QList<NodeLink> nodes{node(de + " Germany", 1), node(nl + " Netherlands", 2),
                                 node(de + " Germany CF", 3), node(nl + " Netherlands", 4)};
    const QList<Country> countries = Countries::groupByCountry(nodes);
    // Fatal on mismatch, because the lines below index into the list.
    ASSERT_EQ(countries.size(), 2);
    EXPECT_EQ(countries[0].countryKey(), de + " Germany");
    ASSERT_EQ(countries[0].links().size(), 2);
    EXPECT_EQ(countries[0].links()[0].uri(), nodes[0].uri());
    EXPECT_EQ(countries[0].links()[1].uri(), nodes[2].uri());
    EXPECT_EQ(countries[1].countryKey(), nl + " Netherlands");
    ASSERT_EQ(countries[1].links().size(), 2);
    EXPECT_EQ(countries[1].links()[0].uri(), nodes[1].uri());
    EXPECT_EQ(countries[1].links()[1].uri(), nodes[3].uri());
    EXPECT_TRUE(Countries::groupByCountry({}).isEmpty());
}

TEST(Countries, IsoFromRegionalIndicatorsOrTheNameTable)
{
    const QString vs16 = QString(QChar(0xFE0F));
    const QString zwj = QString(QChar(0x200D));
    // The first half of a surrogate pair with no second half, which makes the text malformed
    // UTF-16.
    const QString loneHigh = QString(QChar(0xD83C));
    // A flag is two regional indicators that spell the code, and the first full pair wins. Without
    // a flag the name is looked up, ignoring case, outer spaces, the suffix and invisible joiners.
    // "Germany" alone gives nothing, and any other symbol before the name prevents a match.
    const struct {
        QString key;
        std::optional<QString> iso;
    } cases[] = {
        {de + " Germany", "de"},
        {"Germany " + de, "de"},
        {de + nl + " Two flags", "de"},
        {QString::fromUtf8("🇦🇿"), "az"},
        {QString::fromUtf8("🇦") + " Alone", std::nullopt},
        {"Finland", "fi"},
        {"  NETHERLANDS  ", "nl"},
        {"Romania CF", "ro"},
        {vs16 + "Iceland" + zwj, "is"},
        {"Germany", std::nullopt},
        {"", std::nullopt},
        {loneHigh + "Finland", std::nullopt},
        {QString::fromUtf8("🏳️‍🌈 Finland"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Countries::countryIso(c.key), c.iso);
    }
}

TEST(Countries, DisplayNameDropsFlagsJoinersAndVariantSuffix)
{
    const QString emojiOnly = QString::fromUtf8("  🇩🇪 ");
    // Removing the flag must not leave an empty label, so a key that is only a flag comes back
    // trimmed. The rainbow flag is not made of regional indicators: it loses its joiner and
    // variation selector, but both of its symbols stay.
    const struct {
        QString key;
        QString name;
    } cases[] = {
        {de + " Germany", "Germany"},
        {de + " Germany CF", "Germany"},
        {de + " Germany cf", "Germany cf"},
        {QString::fromUtf8("🇺🇸\u200D\uFE0F United States"), "United States"},
        {QString::fromUtf8("Москва 🇷🇺"), QString::fromUtf8("Москва")},
        {emojiOnly, QString::fromUtf8("🇩🇪")},
        {de + " CF", "CF"},
        {QString::fromUtf8("🏳️‍🌈 Pride"), QString::fromUtf8("🏳🌈 Pride")},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Countries::countryDisplayName(c.key), c.name);
    }
}
