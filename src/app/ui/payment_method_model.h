#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The payment methods the method sheet offers, in order. A row's `method`
// goes to the backend unchanged as the payment's gateway. Card payment is
// offered only while `cardEnabled` holds.
class PaymentMethodModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cardEnabled READ cardEnabled WRITE setCardEnabled NOTIFY cardEnabledChanged)

public:
    enum Role {
        SymbolRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        MethodRole,
    };

    using QAbstractListModel::QAbstractListModel;

    bool cardEnabled() const { return m_cardEnabled; }
    void setCardEnabled(bool value);

    // Whether paying by this method first asks about automatic renewal and
    // the receipt e-mail.
    Q_INVOKABLE static bool asksForReceipt(const QString &method);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void cardEnabledChanged();

private:
    bool m_cardEnabled = false;
};

} // namespace qrion
