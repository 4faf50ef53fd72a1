#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The diagnostic log for the "Журнал для поддержки" view: the recent,
// already masked text of the installed log, saved where the user chooses.
class SupportLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
public:
    using QObject::QObject;

    // "" when no log is kept (tests, tools).
    Q_INVOKABLE QString text() const;
    // Writes `text` to a local file; false when it cannot.
    Q_INVOKABLE bool save(const QUrl &file, const QString &text) const;
    QString fixedFontFamily() const;
};

} // namespace qrion
