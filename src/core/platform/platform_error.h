#pragma once

#include <QString>

#include <stdexcept>

namespace qrion {

// A failure reported by the host platform's native side, with its code
// (for example "ALREADY_ACTIVE" while a permission request is pending).
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, const std::string &message)
        : std::runtime_error(message), m_code(std::move(code)) {}

    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The process lacks the rights the tunnel needs; the application words it
// for the user by this code.
inline const QString notElevatedCode = QStringLiteral("NOT_ELEVATED");

} // namespace qrion
