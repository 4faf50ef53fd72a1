#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <exception>

namespace qrion {

// Something that went wrong, or that the user has to know about, as a typed
// value: what happened (`kind`), what caused it (`cause`, with the outside
// words that come with some causes) and a technical detail in English for
// the log. The core never words it for the user: the application installs
// the one table that turns a problem into the user's text.
class Problem {
    Q_GADGET
public:
    enum class Kind {
        // Starting up and the account.
        settingsUnreadable,
        startupFailed,
        serverSilent,
        accountSetupFailed,
        refreshFailed,
        resetFailed,
        deleteSubscriptionFailed,
        cancelAutopayFailed,
        paymentFailed,
        plansFailed,
        settingsUnsaved,
        noSubscriptionLink,
        subscriptionLinkNotHttps,
        subscriptionLoadFailed,
        linkHasNoSubscription,
        // Recovery and binding.
        noAccessCode,
        restoreFailed,
        requestFailed,
        noSubscriptionYet,
        subscriptionNotFound,
        // Connecting.
        noSubscription,
        permissionRefused,
        permissionStuck,
        notElevated,
        noServerReached,
        connectFailed,
        connectError,
        disconnectError,
        reapplyFailed,
        reapplyError,
        // The connection on its own.
        connectionDropped,
        connectionLost,
        reconnectError,
        retrying,
        retryingBlocked,
        nodeStoppedAnswering,
        switchingNode,
        // Nothing runs, and the kill switch still blocks traffic.
        trafficBlocked,
        connectedAtLaunch,
    };
    Q_ENUM(Kind)

    // What lies under a failure, as far as the user is concerned.
    enum class Cause {
        none,
        // The backend worded its refusal; `words` holds it, shown as sent.
        backendWords,
        timeout,
        noConnection,
        // Anything else; `words` holds the failure's own message, if any.
        other,
        // The engine found no free local port for the core.
        noFreeLocalPorts,
        // The kill switch and the leak guards could not be put in force.
        firewallRefused,
        // Start at log-on needs the program where only administrators can
        // change it.
        unprotectedProgramFolder,
        // The settings could not be used; `words` holds the name the
        // unreadable file was kept under, or the system's reason.
        keyringUnavailable,
        settingsEncryption,
        settingsKeyLost,
        settingsCorrupt,
        settingsStuck,
        settingsUnopenable,
        settingsUnsaved,
    };
    Q_ENUM(Cause)

    Problem() = default;
    Problem(Kind kind, Cause cause, QString words, QString detail);

    // Logs the problem once, naming where it arose; use QRION_PROBLEM.
    static Problem raise(Kind kind, QString detail, const char *file, int line);
    static Problem raise(Kind kind, const std::exception_ptr &failure, const char *file, int line);
    // The cause of a failure, without logging it.
    static Problem causeOf(Kind kind, const std::exception_ptr &failure);
    // A failure told for the log: in English where the failure says it so,
    // never with a request's text (it may hold secrets).
    static QString detailOf(const std::exception_ptr &failure);

    Kind kind() const { return m_kind; }
    Cause cause() const { return m_cause; }
    const QString &words() const { return m_words; }
    const QString &detail() const { return m_detail; }
    // Whether the connection's own work raised it (connecting, stopping, a
    // drop, failover): it belongs to the phase that showed it.
    bool aboutConnection() const;
    // Told together with the kill switch's block still in force, and how
    // to lift it.
    bool trafficBlocked() const { return m_trafficBlocked; }
    Problem withTrafficBlocked(bool blocked) const;

    // The user's text, from the table the application installed; without
    // one, the kind's name and the detail.
    QString text() const;
    using TextTable = QString (*)(const Problem &);
    static void installTexts(TextTable table);

    bool operator==(const Problem &) const = default;

private:
    Kind m_kind = Kind::requestFailed;
    Cause m_cause = Cause::none;
    QString m_words;
    QString m_detail;
    bool m_trafficBlocked = false;
};

} // namespace qrion

Q_DECLARE_METATYPE(qrion::Problem)

// Raises a problem where it arises: the log names this file and line.
#define QRION_PROBLEM(kind, detailOrFailure)                                                                           \
    ::qrion::Problem::raise(::qrion::Problem::Kind::kind, detailOrFailure, __FILE__, __LINE__)
