/*
 * Builds problems from plain details or caught exceptions, logs them and gives their text.
 * causeOf() is the centre: it rethrows the stored exception and sorts it by type into a cause,
 * words and a detail. raise() adds one log line at info level, and detailOf() keeps just the
 * detail. The text is worked out at each call of text() through a table shared by the whole
 * process.
 */
#include "state/problem.h"

#include "net/http_failure.h"
#include "storage/secure_storage.h"
#include "tunnel/tunnel_failure.h"
#include "util/json_fields.h"

#include <QLoggingCategory>
#include <QMetaEnum>

namespace qrion {
namespace {

Q_LOGGING_CATEGORY(lcProblem, "qrion.problem")

Problem::TextTable installedTexts = nullptr;

template <typename E>
const char *nameOf(E value)
{
    // Works for enums registered with Q_ENUM; a value without a key there yields a null pointer.
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

Problem::Cause causeOfStorage(StorageError::Kind kind)
{
    switch (kind) {
    case StorageError::Kind::keyringUnavailable:
        return Problem::Cause::keyringUnavailable;
    case StorageError::Kind::encryptionUnavailable:
        return Problem::Cause::settingsEncryption;
    case StorageError::Kind::keyLost:
        return Problem::Cause::settingsKeyLost;
    case StorageError::Kind::corrupt:
        return Problem::Cause::settingsCorrupt;
    case StorageError::Kind::stuck:
        return Problem::Cause::settingsStuck;
    case StorageError::Kind::unopenable:
        return Problem::Cause::settingsUnopenable;
    case StorageError::Kind::unsaved:
        // The kind unsaved shares the return below, which also serves a value outside the enum.
        break;
    }
    return Problem::Cause::settingsUnsaved;
}

} // namespace

Problem::Problem(Kind kind, Cause cause, QString words, QString detail)
    : m_kind(kind),
      m_cause(cause),
      m_words(std::move(words)),
      m_detail(std::move(detail))
{}

bool Problem::aboutConnection() const
{
    // Depends on the order in which Kind is declared: a kind inserted between these two counts as
    // the connection's, and one placed after trafficBlocked, such as connectedAtLaunch, does not.
    return m_kind >= Kind::noSubscription && m_kind <= Kind::trafficBlocked;
}

Problem Problem::withTrafficBlocked(bool blocked) const
{
    // Changes a copy, so the problem it is called on keeps its own flag.
    Problem told = *this;
    told.m_trafficBlocked = blocked;
    return told;
}

Problem Problem::causeOf(Kind kind, const std::exception_ptr &failure)
{
    // The specific types are caught first, because a handler for std::exception above them would
    // take any that derive from it.
    try {
        // Rethrowing a null pointer is undefined, so an absent failure skips the throw and reaches
        // the last return.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpFailure &http) {
        // The request's text may name secrets (a subscription URL): the
        // detail keeps to the kind of failure and the status.
        QString detail = QStringLiteral("HTTP failure: %1").arg(QLatin1String(HttpFailure::kindName(http.kind())));
        if (http.response()) {
            detail += QStringLiteral(", status %1").arg(http.response()->statusCode);
            const auto message = JsonFields::stringIfAny(http.response()->data, "message");
            // A status 402 whose body has the message "No funds" gives backendWords with those
            // words, and a detail that ends in "status 402" without them. The message goes on
            // untrimmed; a blank one is ignored, and the kind of failure decides below.
            if (message && !message->trimmed().isEmpty())
                return Problem(kind, Cause::backendWords, *message, detail);
        }
        switch (http.kind()) {
        case HttpFailure::Kind::connectionTimeout:
        case HttpFailure::Kind::sendTimeout:
        case HttpFailure::Kind::receiveTimeout:
            return Problem(kind, Cause::timeout, QString(), detail);
        case HttpFailure::Kind::connectionError:
            return Problem(kind, Cause::noConnection, QString(), detail);
        default:
            return Problem(kind, Cause::other, QString(), detail);
        }
    } catch (const StorageError &error) {
        return Problem(kind, causeOfStorage(error.kind()), error.subject(), QString::fromUtf8(error.what()));
    } catch (const TunnelFailure &error) {
        // Preset so that the cause has a value for each kind; the switch replaces it for the other
        // two.
        Cause cause = Cause::noFreeLocalPorts;
        switch (error.kind()) {
        case TunnelFailure::Kind::noFreeLocalPorts:
            break;
        case TunnelFailure::Kind::firewallRefused:
            cause = Cause::firewallRefused;
            break;
        case TunnelFailure::Kind::unprotectedProgramFolder:
            cause = Cause::unprotectedProgramFolder;
            break;
        }
        return Problem(kind, cause, QString(), QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        // The same message serves as words and as detail, unlike for an HTTP failure, whose own
        // message goes into neither.
        const QString message = QString::fromUtf8(error.what());
        return Problem(kind, Cause::other, message, message);
    } catch (...) {
        return Problem(kind, Cause::other, QString(), QStringLiteral("a failure of unknown type"));
    }
    return Problem(kind, Cause::other, QString(), QStringLiteral("no failure recorded"));
}

QString Problem::detailOf(const std::exception_ptr &failure)
{
    // The kind is only a filler here, as the detail does not depend on it.
    return causeOf(Kind::requestFailed, failure).detail();
}

Problem Problem::raise(Kind kind, QString detail, const char *file, int line)
{
    Problem problem(kind, Cause::none, QString(), std::move(detail));
    // The logger is built by hand so that the log context carries the caller's file and line
    // rather than this one. noquote() keeps Qt from putting the strings in quotes.
    QMessageLogger(file, line, nullptr, lcProblem().categoryName()).info(lcProblem).noquote()
        << nameOf(kind) << "at" << QStringLiteral("%1:%2").arg(QString::fromUtf8(file)).arg(line)
        << (problem.m_detail.isEmpty() ? QString() : QStringLiteral("- ") + problem.m_detail);
    return problem;
}

Problem Problem::raise(Kind kind, const std::exception_ptr &failure, const char *file, int line)
{
    Problem problem = causeOf(kind, failure);
    QMessageLogger(file, line, nullptr, lcProblem().categoryName()).info(lcProblem).noquote()
        << nameOf(kind) << "at" << QStringLiteral("%1:%2").arg(QString::fromUtf8(file)).arg(line) << "- cause"
        << nameOf(problem.m_cause) << "-" << problem.m_detail;
    return problem;
}

QString Problem::text() const
{
    // Without a table, the kind retrying with the detail "attempt 2" reads "retrying: attempt 2",
    // and with no detail just "retrying".
    if (installedTexts)
        return installedTexts(*this);
    return QString::fromLatin1(nameOf(m_kind)) + (m_detail.isEmpty() ? QString() : QStringLiteral(": ") + m_detail);
}

void Problem::installTexts(TextTable table)
{
    // Takes effect for problems raised earlier too, since no problem stores its text.
    installedTexts = table;
}

} // namespace qrion
