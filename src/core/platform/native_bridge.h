#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qrion {

// The seam to a host platform's native side (widgets, background moves,
// deep links handed in by the OS). Every operation is inert on the desktop.
class NativeBridge {
public:
    std::optional<QString> installId() const { return std::nullopt; }
    void updateWidget(const QString &) const {}
    void moveToBackground() const {}
    bool consumeStartupDisconnect() const { return false; }
    std::optional<QString> consumeStartupDeepLink() const { return std::nullopt; }
    void setDisconnectHandler(std::function<void()>) const {}
    void setToggleHandler(std::function<void()>) const {}
    void setDeepLinkHandler(std::function<void(QString)>) const {}
};

} // namespace qrion
