#pragma once

#include "subscription/node_link.h"
#include "tunnel/probe_result.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace qrion {

// The subscription's nodes for the screens, in the subscription's order,
// each with its latest measurement, and what the screens read off the whole
// list. Rows that stay keep their place; only a changed list of nodes resets.
class NodeModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Distinct countries among the nodes: the number of locations.
    Q_PROPERTY(int countryCount READ countryCount NOTIFY countryCountChanged)
    // Whether a measurement of a listed node is held; the location tile
    // measures when none is.
    Q_PROPERTY(bool measured READ measured NOTIFY measuredChanged)
    // The chosen node's latency in the location tile's words.
    Q_PROPERTY(QString selectedPing READ selectedPing NOTIFY selectedPingChanged)

public:
    enum Role {
        UriRole = Qt::UserRole + 1,
        NameRole,
        CountryKeyRole,
        // Whole milliseconds, truncated; -1 when the node did not answer or
        // was not measured.
        LatencyMsRole,
    };
    Q_ENUM(Role)

    explicit NodeModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int countryCount() const { return m_countryCount; }
    bool measured() const { return m_measured; }
    const QString &selectedPing() const { return m_selectedPing; }

    void update(const QList<NodeLink> &links, const QList<ProbeResult> &results,
                const std::optional<NodeLink> &selected);

Q_SIGNALS:
    void countChanged();
    void countryCountChanged();
    void measuredChanged();
    void selectedPingChanged();

private:
    struct Row {
        QString uri;
        QString name;
        QString countryKey;
        qint64 latencyMs = -1;

        bool operator==(const Row &) const = default;
    };

    QList<Row> m_rows;
    int m_countryCount = 0;
    bool m_measured = false;
    QString m_selectedPing;
};

} // namespace qrion
