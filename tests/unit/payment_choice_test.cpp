/*
 * Checks two parts of the payment choice: the test for a plausible receipt address, and the list
 * of payment methods with its switchable card row. The address check is a pure function run over a
 * table. The model is read through its roles, as a view would read it, while Qt's model tester
 * watches each change.
 */
#include "payment_method_model.h"
#include "receipt_email.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace qrion;

namespace {

// Gathers one role from top to bottom, so a single list comparison checks the number of rows,
// their order and their values.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(role).toString();
    return out;
}

} // namespace

TEST(ReceiptEmail, MatchesOnlyAddressesWithOneAtAndADotAfterIt)
{
    // An address needs text before its single at sign, no whitespace, and after the sign a dot
    // with at least one character on each side. "user@.ru" fails because nothing precedes its only
    // dot, while "user@..ru" passes: its second dot has a dot before it and "ru" after.
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"a@b.ru", true},
        {"user@mail.example.com", true},
        {"user@mail..ru", true},
        {"a.b@c.d", true},
        {"пользователь@почта.рф", true},
        {"user@localhost", false},
        {"user@.ru", false},
        {"user@..ru", true},
        {"user@ru.", false},
        {"us er@mail.ru", false},
        {"user@mail.ru ", false},
        {" user@mail.ru", false},
        {"user@mail.ru\n", false},
        {"user@mail\t.ru", false},
        // The spaces JavaScript's \s matches beyond ASCII.
        {"user@mail.ru\u00A0", false},
        {"user\u2009@mail.ru", false},
        {"user@mail.r\u3000u", false},
        {"user@\uFEFFmail.ru", false},
        {"@mail.ru", false},
        {"user@", false},
        {"a@@b.ru", false},
        {"a@b@c.ru", false},
        {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReceiptEmail::looksLikeEmail(QString::fromUtf8(c.text)), c.ok);
    }
}

TEST(PaymentMethodModel, OffersTheCardRowFirstOnlyWhileCardPaymentIsOn)
{
    PaymentMethodModel model;
    // In fatal mode the tester aborts the run if the model breaks Qt's rules, such as changing its
    // row count without announcing it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &PaymentMethodModel::cardEnabledChanged);
    const QStringList withoutCard{"crypto", "heleket"};
    const QStringList withCard{"cloudpayments", "crypto", "heleket"};

    EXPECT_EQ(column(model, PaymentMethodModel::MethodRole), withoutCard);
    EXPECT_EQ(column(model, PaymentMethodModel::TitleRole),
              (QStringList{"CryptoBot", QString::fromUtf8("Любой криптокошелёк")}));

    model.setCardEnabled(true);
    EXPECT_EQ(column(model, PaymentMethodModel::MethodRole), withCard);
    EXPECT_EQ(model.index(0, 0).data(PaymentMethodModel::TitleRole).toString(), QString::fromUtf8("Карта / СБП"));
    EXPECT_EQ(model.index(0, 0).data(PaymentMethodModel::SubtitleRole).toString(),
              QString::fromUtf8("Visa, Mastercard, «Мир» и СБП"));
    EXPECT_EQ(column(model, PaymentMethodModel::SymbolRole), (QStringList{"card", "diamond", "globe"}));

    // Setting the same value again must stay silent: the calls true, true, false make two changes,
    // hence the count of 2 below.
    model.setCardEnabled(true);
    model.setCardEnabled(false);
    EXPECT_EQ(column(model, PaymentMethodModel::MethodRole), withoutCard);
    EXPECT_EQ(changed.count(), 2);
}

TEST(PaymentMethodModel, OnlyCardPaymentAsksForTheReceipt)
{
    EXPECT_TRUE(PaymentMethodModel::asksForReceipt("cloudpayments"));
    // The method id is compared exactly, so an empty id or one in capitals does not ask for a
    // receipt.
    for (const char *method : {"crypto", "heleket", "", "CLOUDPAYMENTS"}) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(PaymentMethodModel::asksForReceipt(QString::fromLatin1(method)));
    }
}
