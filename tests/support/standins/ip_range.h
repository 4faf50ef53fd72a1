#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// One contiguous run of addresses of one family, as Windows writes them in
// routes and firewall rules: a single address, a prefix ("a/n") or a range
// ("a-b").
class IpRange {
public:
    IpRange() = default;
    IpRange(const QHostAddress &first, const QHostAddress &last) : m_first(first), m_last(last) {}

    // Nothing for a text that is none of the three forms.
    static std::optional<IpRange> parse(const QString &text);
    static IpRange prefix(const QHostAddress &network, int length);

    bool contains(const QHostAddress &address) const;
    // The number of leading bits the range fixes: the prefix length of a
    // prefix, 0 for a range that is not one.
    int prefixLength() const { return m_prefixLength; }
    const QHostAddress &first() const { return m_first; }

    // Orders two addresses of one family numerically.
    static int compare(const QHostAddress &a, const QHostAddress &b);

private:
    QHostAddress m_first;
    QHostAddress m_last;
    int m_prefixLength = 0;
};
