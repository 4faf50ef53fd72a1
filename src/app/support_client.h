#pragma once

#include "services/api_client.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>

namespace qrion {

// The support chat's own backend client. Message and fix requests resolve
// to {ok: bool, text: string}: the reply, or the user text of the failure.
class SupportClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    // Resolves to whether the backend's assistant answers free text.
    Q_INVOKABLE QCoro::QmlTask runStatus();
    Q_INVOKABLE QCoro::QmlTask runMessage(const QString &text);
    // An empty or blank contact is not sent.
    Q_INVOKABLE QCoro::QmlTask runFix(const QString &action, const QString &contact);

private:
    QCoro::Task<bool> status();
    QCoro::Task<QVariantMap> message(QString text);
    QCoro::Task<QVariantMap> fix(QString action, QString contact);

    ApiClient m_api;
};

} // namespace qrion
