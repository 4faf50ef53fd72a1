#include "net/http_headers.h"

#include <stdexcept>

namespace qrion {

void HttpHeaders::add(const QString &name, const QString &value)
{
    m_values[name.toLower()].append(value);
}

QStringList HttpHeaders::values(const QString &name) const
{
    const auto it = m_values.find(name.toLower());
    return it == m_values.end() ? QStringList() : it->second;
}

std::optional<QString> HttpHeaders::value(const QString &name) const
{
    const QStringList found = values(name);
    if (found.isEmpty())
        return std::nullopt;
    if (found.size() > 1) {
        throw std::runtime_error(
            QStringLiteral("\"%1\" header has more than one value, please use Headers[name]").arg(name).toStdString());
    }
    return found.first();
}

} // namespace qrion
