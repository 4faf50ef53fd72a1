#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace qrion {

// Headers of an answer: names in lower case, every value of a repeated
// header kept in the order it arrived.
class HttpHeaders {
public:
    void add(const QString &name, const QString &value);

    // Every value of `name` (any letter case), in order.
    QStringList values(const QString &name) const;

    // The one value of `name`, none when absent. A header that occurred more
    // than once is ambiguous here and raises an error; use values() for it.
    std::optional<QString> value(const QString &name) const;

    const std::map<QString, QStringList> &all() const { return m_values; }

private:
    std::map<QString, QStringList> m_values;
};

} // namespace qrion
