/*
 * Pins the size and form of the default list of direct domains, so an accidental duplicate,
 * capital letter or lost entry fails the test.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qrion;

TEST(RuDirectDomains, HoldsFiftyTwoDistinctDomainRules)
{
    const QStringList domains = AppConfig::defaults().ruDirectDomains;
    ASSERT_EQ(domains.size(), 52);
    EXPECT_EQ(QSet<QString>(domains.begin(), domains.end()).size(), 52);
    int ru = 0;
    int comOrNet = 0;
    for (const QString &entry : domains) {
        ASSERT_TRUE(entry.startsWith("domain:")) << entry.toStdString();
        const QString name = entry.mid(7);
        EXPECT_TRUE(name.contains('.') && name == name.toLower() && !name.startsWith('.')) << entry.toStdString();
        ru += name.endsWith(".ru");
        comOrNet += name.endsWith(".com") || name.endsWith(".net");
    }
    // 47 and 5 make 52, so no entry has any other ending.
    EXPECT_EQ(ru, 47);
    EXPECT_EQ(comOrNet, 5);
}
