#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// What the screens show about the application: its version and the
// configured addresses of the service.
class AppInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(QString webSiteUrl READ webSiteUrl CONSTANT)
    Q_PROPERTY(QString supportBotUrl READ supportBotUrl CONSTANT)
public:
    using QObject::QObject;

    QString versionLabel() const;
    QString webSiteUrl() const;
    QString supportBotUrl() const;

    // "Версия 1.4.2 (17)" for "1.4.2+17"; "" when there is no version.
    Q_INVOKABLE static QString versionLabelFor(const QString &productVersion);
};

} // namespace qrion
