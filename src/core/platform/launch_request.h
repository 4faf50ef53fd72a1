#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qrion {

// What one start of the program was asked to do, read from its arguments:
// end the running client ("--quit", its only argument), open a "qrion:" link (the browser
// hands one over as an argument), or just show the window.
class LaunchRequest {
public:
    explicit LaunchRequest(const QStringList &arguments);

    bool isQuit() const { return m_quit; }
    // The link given, "" for none.
    const QString &link() const { return m_link; }
    // What a later start hands to the running client. A link that cannot
    // travel falls back to showing the window.
    QByteArray instanceRequest() const;

private:
    bool m_quit = false;
    QString m_link;
};

} // namespace qrion
