#pragma once

#include "state/problem.h"
#include "subscription/node_link.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace qrion {

// What the connection session needs of the application object it serves:
// the subscription's nodes, whether an account operation runs, and the one
// problem the screens show.
class SessionHost {
public:
    // The nodes the user chooses from, and those that only join the
    // balancer beside them.
    virtual const QList<NodeLink> &links() const = 0;
    virtual const QList<NodeLink> &balancerOnlyLinks() const = 0;
    virtual bool subscriptionActive() const = 0;
    // Active, not past its end, and with nodes to connect to.
    virtual bool subscriptionUsable() const = 0;
    virtual bool accountBusy() const = 0;
    virtual const std::optional<Problem> &problem() const = 0;
    virtual void showProblem(std::optional<Problem> problem) = 0;
    // Announces what changed since the last announcement.
    virtual void notify() = 0;
    // Runs work nobody waits for to its end and logs its failures.
    virtual void launch(QCoro::Task<> task) = 0;

protected:
    ~SessionHost() = default;
};

} // namespace qrion
