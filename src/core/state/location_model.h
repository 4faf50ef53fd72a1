#pragma once

#include "state/label.h"
#include "subscription/node_link.h"
#include "tunnel/probe_result.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace qrion {

// The location picker's rows: the automatic row first, then one row per
// country in the order the countries first appear among the nodes. New
// inputs change rows in place (or insert, move and remove them), never reset
// the model, so an open picker keeps its delegates and their hover state.
class LocationModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        AutomaticRole = Qt::UserRole + 1,
        CountryKeyRole,
        TitleRole,
        SubtitleRole,
        UriRole,
        ChosenRole,
    };
    Q_ENUM(Role)

    explicit LocationModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Recomputes every row from the controller's state. The country row's
    // uri is its best variant; it is chosen when the selected node is one of
    // the subscription's nodes of that country and automatic mode is off.
    void update(const QList<NodeLink> &links, const QList<ProbeResult> &results, bool probing,
                const std::optional<NodeLink> &selected, bool autoFailover);

private:
    struct Row {
        bool automatic = false;
        QString countryKey;
        // The country's name; the automatic row's title is a label.
        QString title;
        Label subtitle;
        QString uri;
        bool chosen = false;

        bool operator==(const Row &) const = default;
    };

    QList<Row> m_rows;
};

} // namespace qrion
