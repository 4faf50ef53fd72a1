/*
 * Splits the plans it is given into rows for the paid ones and a single trial value kept beside
 * them. update() compares both with what is held, touches the rows only as far as needed and
 * announces the whole change with one plansChanged. The trial and the PlanRole of a row share one
 * map layout, built by asMap().
 */
#include "state/plan_model.h"

namespace qrion {

int PlanModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_paid.size());
}

QVariant PlanModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Plan &plan = m_paid.at(index.row());
    switch (role) {
    case SlugRole:
        return plan.slug;
    case Qt::DisplayRole:
    case TitleRole:
        return plan.title;
    case DaysRole:
        return plan.days;
    case PriceRubRole:
        return plan.priceRub;
    case BonusDaysRole:
        return plan.bonusDays;
    case PlanRole:
        return asMap(plan);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlanModel::roleNames() const
{
    return {{SlugRole, "slug"},   {TitleRole, "title"}, {DaysRole, "days"}, {PriceRubRole, "priceRub"},
            {BonusDaysRole, "bonusDays"}, {PlanRole, "plan"}};
}

QVariant PlanModel::trial() const
{
    // A null pointer in the variant reaches QML as null, where an invalid QVariant would arrive as
    // undefined.
    return m_trial ? QVariant(asMap(*m_trial)) : QVariant::fromValue(nullptr);
}

void PlanModel::update(const QList<Plan> &plans)
{
    QList<Plan> paid;
    std::optional<Plan> trial;
    for (const Plan &plan : plans) {
        // The first trial plan is kept; further ones are dropped and do not become rows either.
        if (!plan.isTrial)
            paid.append(plan);
        else if (!trial)
            trial = plan;
    }
    // The trial is compared too, since it can change while the paid rows stay the same.
    if (paid == m_paid && trial == m_trial)
        return;

    const auto slugs = [](const QList<Plan> &list) {
        QStringList out;
        for (const Plan &plan : list)
            out << plan.slug;
        return out;
    };
    // Equal slugs in equal order mean the same rows, so a new price for one plan signals that row
    // alone. An added, removed or moved plan resets the list.
    if (slugs(paid) == slugs(m_paid)) {
        for (qsizetype i = 0; i < paid.size(); ++i) {
            if (!(paid.at(i) == m_paid.at(i))) {
                m_paid[i] = paid.at(i);
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
        }
    } else {
        beginResetModel();
        m_paid = paid;
        endResetModel();
    }
    // Stored before the signal, because listeners of plansChanged read both the trial and
    // loaded(), which depends on it.
    m_trial = trial;
    Q_EMIT plansChanged();
}

QVariantMap PlanModel::asMap(const Plan &plan)
{
    return {{QStringLiteral("slug"), plan.slug},       {QStringLiteral("title"), plan.title},
            {QStringLiteral("days"), plan.days},       {QStringLiteral("priceRub"), plan.priceRub},
            {QStringLiteral("isTrial"), plan.isTrial}, {QStringLiteral("bonusDays"), plan.bonusDays}};
}

} // namespace qrion
