/*
 * Rebuilds the list rows and the values drawn from the whole list from one set of nodes, probe
 * results and selection. update() does all the work: it compares the fresh rows with the held ones
 * by uri, resets or patches them, then renews the properties. Between updates, data() and the
 * getters only return what the last update stored.
 */
#include "node_model.h"

#include "state/location_latency.h"
#include "subscription/countries.h"

#include <algorithm>

namespace qrion {

namespace {

// The node's first result, as the location tile reads it.
qint64 latencyMsOf(const QList<ProbeResult> &results, const QString &uri)
{
    // The first result with this uri wins, so a later one for the same node is not looked at, even
    // when the first holds no latency.
    const auto result = std::find_if(results.cbegin(), results.cend(),
                                     [&](const ProbeResult &r) { return r.link.uri() == uri; });
    if (result == results.cend() || !result->latency)
        return -1;
    // The cast truncates: 41.9 ms reads 41, and an answer within 1 ms reads 0, which stays
    // distinct from -1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(*result->latency).count();
}

template <typename T>
void set(NodeModel *model, T &field, T value, void (NodeModel::*changed)())
{
    // An unchanged value stays silent, so update() can run often without waking listeners that
    // have nothing new to read.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT (model->*changed)();
}

} // namespace

NodeModel::NodeModel(QObject *parent) : QAbstractListModel(parent)
{
    update({}, {}, std::nullopt);
}

int NodeModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NodeModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case UriRole:
        return row.uri;
    case NameRole:
        return row.name;
    case CountryKeyRole:
        return row.countryKey;
    case LatencyMsRole:
        return row.latencyMs;
    default:
        return {};
    }
}

QHash<int, QByteArray> NodeModel::roleNames() const
{
    return {{UriRole, "uri"}, {NameRole, "name"}, {CountryKeyRole, "countryKey"}, {LatencyMsRole, "latencyMs"}};
}

void NodeModel::update(const QList<NodeLink> &links, const QList<ProbeResult> &results,
                       const std::optional<NodeLink> &selected)
{
    // Read before the rows are replaced, because count() looks at m_rows.
    const int countBefore = count();
    QList<Row> rows;
    rows.reserve(links.size());
    for (const NodeLink &link : links)
        rows.append(Row{link.uri(), link.name(), Countries::countryKey(link), latencyMsOf(results, link.uri())});

    const auto uriOf = [](const Row &row) { return row.uri; };
    // Only the uris and their order count here. A, B turning into B, A resets the model, while a
    // new name or latency for A takes the branch below, where both lists have the same length and
    // the index fits either.
    if (!std::ranges::equal(rows, m_rows, {}, uriOf, uriOf)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i) == m_rows.at(i))
                continue;
            m_rows[i] = rows.at(i);
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }

    // Announced once the rows are in place, so a listener reads them new.
    if (count() != countBefore)
        Q_EMIT countChanged();
    set(this, m_countryCount, int(Countries::countryCount(links)), &NodeModel::countryCountChanged);
    // Measurements of nodes no longer listed say nothing about these.
    const bool measured = std::ranges::any_of(results, [this](const ProbeResult &result) {
        return std::ranges::any_of(m_rows, [&](const Row &row) { return row.uri == result.link.uri(); });
    });
    set(this, m_measured, measured, &NodeModel::measuredChanged);
    set(this, m_selectedPing, selected ? LocationLatency::selectedPing(results, *selected).text() : QString(),
        &NodeModel::selectedPingChanged);
}

} // namespace qrion
