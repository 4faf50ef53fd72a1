#pragma once

#include "platform/notifier.h"

#include <QList>
#include <QString>

namespace qrion::testing {

// Stands in for the system notifier: keeps every notification shown.
class RecordingNotifier : public Notifier {
public:
    struct Shown {
        QString title;
        QString text;
    };

    void show(const QString &title, const QString &text) override { shown.append({title, text}); }

    QStringList texts() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result << s.text;
        return result;
    }

    QList<Shown> shown;
};

} // namespace qrion::testing
