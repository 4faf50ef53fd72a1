#pragma once

#include "subscription/link_uri.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace qrion {

// One node link as the whole client passes it around, read once: its kind,
// the link line exactly as received (the node's identity: two records
// denote the same node when their `uri`s are equal, so no equality is
// defined here), its name, and its fields as the URI reader gives them.
// Host and port for display come from a light scan of the authority, which
// never fails; the configuration builders read `fields()`.
class NodeLink {
    Q_GADGET
    Q_PROPERTY(QString uri READ uri CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString host READ host CONSTANT)
    Q_PROPERTY(qint64 port READ port CONSTANT)
public:
    // The kinds of link the client can use, told apart by a case-sensitive
    // scheme prefix of the trimmed line.
    enum class Kind {
        unknown,
        vless,
        shadowsocks
    };

    // The record of the empty line; containers and QVariant need one.
    NodeLink();

    // Never fails: the name falls back to "VPN" or to the undecoded fragment;
    // a line of no known kind gives Kind::unknown.
    static NodeLink parse(const QString &text);
    // The links' texts, in order.
    static QStringList uris(const QList<NodeLink> &links);

    Kind kind() const { return m_kind; }
    bool isKnown() const { return m_kind != Kind::unknown; }
    // Whether the user can choose this node and connect through it alone.
    // Shadowsocks nodes only join the balancer beside the others, so they
    // are neither listed nor counted as access.
    bool standsAlone() const { return m_kind == Kind::vless; }
    QString uri() const { return m_uri; }
    QString name() const { return m_name; }
    // The trimmed link as the URI reader reads it; raises LinkUriError when
    // the reader rejects it.
    const LinkUri &fields() const;
    // The same, or null when the reader rejected the link or its kind is
    // unknown.
    const LinkUri *fieldsIfRead() const { return m_fields.get(); }
    // Text before the authority's last ":"; empty when the link has no "@".
    // A bracketed IPv6 literal keeps its brackets.
    QString host() const;
    // Number after the authority's last ":", without range check; 443 when
    // absent or not a number.
    qint64 port() const;

private:
    QString authority() const;

    Kind m_kind = Kind::unknown;
    QString m_uri;
    QString m_name;
    // Shared by copies, which are many: lists are copied into models and
    // candidates. Null when the reader rejected the link.
    std::shared_ptr<const LinkUri> m_fields;
    std::string m_fieldsError;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::NodeLink)
