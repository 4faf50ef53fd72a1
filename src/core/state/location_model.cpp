/*
 * Presents an automatic row followed by one row per country as a Qt list model. Each update()
 * builds the wanted rows from scratch, then edits the stored rows towards them in three steps:
 * remove, place, refresh. Views thus receive small row signals instead of a model reset and can
 * keep their position and selection.
 */
#include "state/location_model.h"

#include "state/location_latency.h"
#include "subscription/countries.h"

namespace qrion {

LocationModel::LocationModel(QObject *parent) : QAbstractListModel(parent)
{
    // Seeds the automatic row, so the model has a row before the first real update.
    update({}, {}, false, std::nullopt, true);
}

int LocationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LocationModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case AutomaticRole:
        return row.automatic;
    case CountryKeyRole:
        return row.countryKey;
    case Qt::DisplayRole:
    case TitleRole:
        // Labels are turned into text on each read, so rows built before a text table is installed
        // still show its wording later.
        return row.automatic ? Label(Label::Kind::automaticTitle).text() : row.title;
    case SubtitleRole:
        return row.subtitle.text();
    case UriRole:
        return row.uri;
    case ChosenRole:
        return row.chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationModel::roleNames() const
{
    return {{AutomaticRole, "automatic"}, {CountryKeyRole, "countryKey"}, {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {UriRole, "uri"},               {ChosenRole, "chosen"}};
}

void LocationModel::update(const QList<NodeLink> &links, const QList<ProbeResult> &results, bool probing,
                           const std::optional<NodeLink> &selected, bool autoFailover)
{
    bool selectedListed = false;
    if (selected) {
        for (const NodeLink &link : links)
            selectedListed = selectedListed || link.uri() == selected->uri();
    }
    // Stays empty under automatic choice or when the selected node is no longer listed; no country
    // is marked chosen then.
    const QString chosenKey = !autoFailover && selectedListed ? Countries::countryKey(*selected) : QString();

    QList<Row> rows;
    rows.append(Row{true, QString(), QString(), Label(Label::Kind::automaticSubtitle), QString(), autoFailover});
    for (const Country &country : Countries::groupByCountry(links)) {
        rows.append(Row{false, country.countryKey(), Countries::countryDisplayName(country.countryKey()),
                        LocationLatency::countryPing(results, probing, country),
                        LocationLatency::bestVariant(results, country).uri(),
                        !chosenKey.isEmpty() && chosenKey == country.countryKey()});
    }

    // The automatic row is known by its flag, a country by its key.
    const auto sameRow = [](const Row &a, const Row &b) {
        return a.automatic == b.automatic && a.countryKey == b.countryKey;
    };
    // Runs backwards so that a removal does not shift the indexes still to be visited.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        const Row &old = m_rows.at(i);
        if (std::none_of(rows.cbegin(), rows.cend(), [&](const Row &row) { return sameRow(row, old); })) {
            beginRemoveRows({}, int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Before each step, rows 0 to i-1 already match the wanted list. With A, B, C stored and C, A
    // wanted, B is gone by now; C is found at 1 and moved to 0, and A then already stands at 1.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        qsizetype at = i;
        // The search starts at i because earlier rows are already placed.
        while (at < m_rows.size() && !sameRow(m_rows.at(at), row))
            ++at;
        if (at == m_rows.size()) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (at != i) {
            // `at` is greater than i here, so the row moves up and i is the destination as Qt
            // counts it, with no adjustment. The begin call must come before the list changes.
            beginMoveRows({}, int(at), int(at), {}, int(i));
            m_rows.move(at, i);
            endMoveRows();
        }
        // Compares the full row, since sameRow() ignores the subtitle, uri and chosen flag.
        if (!(m_rows.at(i) == row)) {
            m_rows[i] = row;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
}

} // namespace qrion
