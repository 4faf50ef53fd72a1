#pragma once

#include <QString>

namespace qrion {

// Shows a system notification. The desktop shows it through the tray icon;
// tests record it.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void show(const QString &title, const QString &text) = 0;
};

} // namespace qrion
