#pragma once

#include "backend/plan.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace qrion {

// The plans screen's rows: the paid plans in the backend's order. The trial
// plan is not a row; it stands beside them as `trial`.
class PlanModel : public QAbstractListModel {
    Q_OBJECT
    // slug, title, days, priceRub, isTrial, bonusDays; null without a trial plan.
    Q_PROPERTY(QVariant trial READ trial NOTIFY plansChanged)
    // True once any plan, paid or trial, is known.
    Q_PROPERTY(bool loaded READ loaded NOTIFY plansChanged)

public:
    enum Role {
        SlugRole = Qt::UserRole + 1,
        TitleRole,
        DaysRole,
        PriceRubRole,
        BonusDaysRole,
        // The whole plan as one value, as `trial` gives it.
        PlanRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant trial() const;
    bool loaded() const { return !m_paid.isEmpty() || m_trial.has_value(); }

    // Rows that stay keep their place; only a changed list of slugs resets.
    void update(const QList<Plan> &plans);

Q_SIGNALS:
    void plansChanged();

private:
    static QVariantMap asMap(const Plan &plan);

    QList<Plan> m_paid;
    std::optional<Plan> m_trial;
};

} // namespace qrion
