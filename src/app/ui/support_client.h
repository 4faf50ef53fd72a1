#pragma once

#include "backend/api_client.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "state/qml_operation.h"

#include <memory>

namespace qrion {

// The support chat's own backend client. Message and fix requests resolve
// to {ok: bool, text: string}: the reply, or the user text of the failure.
class SupportClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    // Resolves to whether the backend's assistant answers free text.
    Q_INVOKABLE QmlOperation runStatus();
    Q_INVOKABLE QmlOperation runMessage(const QString &text);
    // An empty or blank contact is not sent.
    Q_INVOKABLE QmlOperation runFix(const QString &action, const QString &contact);

private:
    // Shared with the requests under way, which may outlive the screen.
    std::shared_ptr<ApiClient> m_api = std::make_shared<ApiClient>();
};

} // namespace qrion
