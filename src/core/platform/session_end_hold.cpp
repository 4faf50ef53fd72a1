/*
 * Delays the end of the session until the clean quit is done: announce() shows the reason and
 * requests the quit, then end() blocks in a nested event loop that quitFinished() or the time
 * limit breaks.
 */
#include "platform/session_end_hold.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

namespace qrion {
namespace {
Q_LOGGING_CATEGORY(lcSession, "qrion.session")
} // namespace

SessionEndHold::SessionEndHold(QString text, Reason reason, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent), m_text(std::move(text)), m_reason(std::move(reason)), m_limit(limit)
{
}

void SessionEndHold::announce()
{
    // After end(false) a new announcement asks again, unless the quit has already finished.
    if (m_held || m_quitFinished)
        return;
    m_held = true;
    qCInfo(lcSession) << "the session is ending: disconnecting first";
    m_reason.show(m_text);
    Q_EMIT quitRequested();
}

void SessionEndHold::end(bool ending)
{
    // The nested loop below can deliver another copy of the message, which must not start a second
    // loop.
    if (!m_held || m_waiting)
        return;
    if (ending && !m_quitFinished) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(m_limit);
        m_waiting = &loop;
        loop.exec();
        m_waiting = nullptr;
        if (!m_quitFinished)
            qCWarning(lcSession) << "letting the session end although the quit did not finish in time";
    }
    m_held = false;
    m_reason.withdraw();
}

void SessionEndHold::quitFinished()
{
    m_quitFinished = true;
    if (m_waiting)
        m_waiting->quit();
}

} // namespace qrion
