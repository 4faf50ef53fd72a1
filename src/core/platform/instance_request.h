#pragma once

#include <QByteArray>
#include <QString>

namespace qrion {

// One request a later start sends to the running client, as one line:
// "show", "quit", or "link " followed by a "qrion:" link.
class InstanceRequest {
public:
    enum class Kind { none, show, quit, link };

    // Longest line, line break included: room for a link with a long
    // subscription URL.
    static constexpr qsizetype maxLine = 8192;

    // Reads one received line (with or without its line break); anything
    // else than a request of ours is `none`.
    static InstanceRequest parse(const QByteArray &line);
    // The line (without its break) that hands `link` over; empty when the
    // link cannot travel as one line (a line break in it, or too long).
    static QByteArray forLink(const QString &link);

    Kind kind() const { return m_kind; }
    // The link of a `link` request.
    const QString &link() const { return m_link; }

private:
    Kind m_kind = Kind::none;
    QString m_link;
};

} // namespace qrion
