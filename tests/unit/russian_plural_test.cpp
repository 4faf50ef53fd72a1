/*
 * Checks the choice among the three Russian noun forms for a count, and the text that joins count
 * and noun.
 */
#include "russian_plural.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qrion;

TEST(RussianPlural, DayWordAgreesWithTheCount)
{
    // The last digit decides, except that 11 to 14 take the third form: 21 is like 1, but 111 is
    // like 11. The sign is ignored. The smallest qint64 has no positive counterpart, so plain
    // negation would overflow; its last digit, 8, gives the third form.
    const struct {
        qint64 count;
        const char *word;
    } cases[] = {
        {0, "дней"},   {1, "день"},   {2, "дня"},    {3, "дня"},    {4, "дня"},
        {5, "дней"},   {10, "дней"},  {11, "дней"},  {12, "дней"},  {14, "дней"},
        {15, "дней"},  {20, "дней"},  {21, "день"},  {22, "дня"},   {24, "дня"},
        {25, "дней"},  {100, "дней"}, {101, "день"}, {111, "дней"}, {112, "дней"},
        {114, "дней"}, {121, "день"}, {1001, "день"}, {1011, "дней"}, {-1, "день"},
        {-22, "дня"},  {-11, "дней"},
        {std::numeric_limits<qint64>::min(), "дней"},   // ...808
        {std::numeric_limits<qint64>::max(), "дней"},   // ...807
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(russianPlural(c.count, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")),
                  QString::fromUtf8(c.word));
    }
}

TEST(RussianPlural, CountIsWrittenBeforeTheNoun)
{
    const auto days = [](qint64 n) {
        return russianCount(n, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
    };
    EXPECT_EQ(days(1), QStringLiteral("1 день"));
    EXPECT_EQ(days(21), QStringLiteral("21 день"));
    EXPECT_EQ(days(3), QStringLiteral("3 дня"));
    EXPECT_EQ(days(30), QStringLiteral("30 дней"));
    // The forms come from the caller, so any noun works.
    EXPECT_EQ(russianCount(2, QStringLiteral("локация"), QStringLiteral("локации"), QStringLiteral("локаций")),
              QStringLiteral("2 локации"));
}
