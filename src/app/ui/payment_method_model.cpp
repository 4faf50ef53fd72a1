/*
 * Serves a fixed table of payment methods as list rows, hiding the card row while the card flag is
 * off. The row count and the row lookup both derive from that one flag, so they must apply the
 * same shift.
 */
#include "payment_method_model.h"

#include <array>

namespace qrion {

namespace {

struct Method {
    const char *symbol;
    const char *title;
    const char *subtitle;
    const char *id;
};

// Shared by the card row and asksForReceipt(), so the id handed out and the id tested cannot drift
// apart.
const char *const cardMethod = "cloudpayments";

// The card row first; it is left out while card payment is off. Titles and
// subtitles are the catalogue's source texts.
const std::array<Method, 3> methods{{
    {"card", QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "Карта / СБП"),
     QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "Visa, Mastercard, «Мир» и СБП"), cardMethod},
    {"diamond", QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "CryptoBot"),
     QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "Оплата в Telegram, без комиссии"), "crypto"},
    {"globe", QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "Любой криптокошелёк"),
     QT_TRANSLATE_NOOP("qrion::PaymentMethodModel", "USDT/BTC/TON и др. — страница Heleket"), "heleket"},
}};

} // namespace

void PaymentMethodModel::setCardEnabled(bool value)
{
    // Setting the same value again must stop here, or views would be told of a row change that did
    // not happen.
    if (value == m_cardEnabled)
        return;
    if (value) {
        // The flag changes between begin and end because rowCount() reads it: views must see the
        // old count before and the new one after.
        beginInsertRows({}, 0, 0);
        m_cardEnabled = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_cardEnabled = false;
        endRemoveRows();
    }
    Q_EMIT cardEnabledChanged();
}

bool PaymentMethodModel::asksForReceipt(const QString &method)
{
    return method == QLatin1String(cardMethod);
}

int PaymentMethodModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(methods.size()) - (m_cardEnabled ? 0 : 1);
}

QVariant PaymentMethodModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // With the card off, row 0 maps to methods[1] and the count is 2. Row 2 is then refused by
    // checkIndex() above, so the index stays inside the table.
    const Method &method = methods[std::size_t(index.row() + (m_cardEnabled ? 0 : 1))];
    switch (role) {
    case SymbolRole:
        return QString::fromUtf8(method.symbol);
    case TitleRole:
        return tr(method.title);
    case SubtitleRole:
        return tr(method.subtitle);
    case MethodRole:
        return QString::fromUtf8(method.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> PaymentMethodModel::roleNames() const
{
    return {
        {SymbolRole, "symbol"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {MethodRole, "method"},
    };
}

} // namespace qrion
