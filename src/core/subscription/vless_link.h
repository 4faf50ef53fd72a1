#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qrion {

// One VLESS node as the whole client passes it around. The link line is kept
// exactly as received and is the node's identity: two records denote the
// same node when their `uri`s are equal, so no equality is defined here.
// Host and port come from a light scan of the authority; the full reading
// of the link belongs to the configuration builder.
class VlessLink {
    Q_GADGET
    Q_PROPERTY(QString uri READ uri CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString host READ host CONSTANT)
    Q_PROPERTY(qint64 port READ port CONSTANT)
public:
    // The record of the empty line; containers and QVariant need one.
    VlessLink();

    // Never fails: the name falls back to "VPN" or to the undecoded fragment.
    static VlessLink parse(const QString &text);

    // The two link-kind tests every splitter of link lines uses. Plain,
    // case-sensitive prefix comparisons on an already trimmed line.
    static bool isVlessLine(const QString &line);
    static bool isShadowsocksLine(const QString &line);
    // The links' texts, in order.
    static QStringList uris(const QList<VlessLink> &links);

    QString uri() const { return m_uri; }
    QString name() const { return m_name; }
    // Text before the authority's last ":"; empty when the link has no "@".
    // A bracketed IPv6 literal keeps its brackets.
    QString host() const;
    // Number after the authority's last ":", without range check; 443 when
    // absent or not a number.
    qint64 port() const;

private:
    VlessLink(QString uri, QString name);
    QString authority() const;

    QString m_uri;
    QString m_name;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::VlessLink)
