#include "home_texts.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace qrion;

TEST(HomeTexts, SpeedPicksTheUnitAtEachBoundary)
{
    const struct {
        qint64 rate;
        const char *text;
    } cases[] = {
        {0, "0 Б/с"},          {1023, "1023 Б/с"},
        {1024, "1 КБ/с"},      {1535, "1 КБ/с"},
        {1536, "2 КБ/с"},      {1048575, "1024 КБ/с"},
        {1048576, "1.0 МБ/с"}, {1572864, "1.5 МБ/с"},
        {1310720, "1.3 МБ/с"}, {10LL * 1024 * 1024 * 1024, "10240.0 МБ/с"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(HomeTexts::speed(c.rate), QString::fromUtf8(c.text));
    }
}

TEST(HomeTexts, ExpiryDateIsTheLocalCalendarDay)
{
    const QDateTime localEvening(QDate(2025, 3, 7), QTime(23, 59, 59), Qt::LocalTime);
    EXPECT_EQ(HomeTexts::expiryDate(localEvening), "2025-03-07");
    EXPECT_EQ(HomeTexts::expiryDate(localEvening.toUTC()), "2025-03-07") << "converted back to local time";
    EXPECT_EQ(HomeTexts::expiryDate(QDateTime(QDate(987, 1, 2), QTime(12, 0), Qt::LocalTime)), "0987-01-02");
}

TEST(HomeTexts, SubscriptionSubtitleWithAndWithoutExpiry)
{
    const QDateTime expiry(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(HomeTexts::subscriptionSubtitle(std::nullopt, 3), QString::fromUtf8("Локаций: 3"));
    EXPECT_EQ(HomeTexts::subscriptionSubtitle(expiry, 3), QString::fromUtf8("До 2025-03-07 · локаций: 3"));
    EXPECT_EQ(HomeTexts::subscriptionSubtitle(expiry, 0), QString::fromUtf8("До 2025-03-07 · локаций: 0"));
}
