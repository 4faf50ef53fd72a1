#include "after_first_frame.h"

#include <QLoggingCategory>
#include <QQuickWindow>

#include <utility>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcStartup, "qrion.startup")

} // namespace

AfterFirstFrame::AfterFirstFrame(QQuickWindow &window, std::vector<Step> steps, std::chrono::milliseconds bound,
                                 QObject *parent)
    : QObject(parent),
      m_steps(std::move(steps))
{
    m_clock.start();
    // Swapped on the render thread (then queued here) or inside the render
    // call on this one.
    m_watches.push_back(
        QObject::connect(&window, &QQuickWindow::frameSwapped, this, [this] { run("first frame shown"); }));
    // A window started minimised draws nothing until it is restored.
    m_watches.push_back(
        QObject::connect(&window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
                run("window minimised or hidden before its first frame");
        }));
    m_bound.setSingleShot(true);
    QObject::connect(&m_bound, &QTimer::timeout, this, [this] { run("no first frame yet"); });
    m_bound.start(bound);
}

void AfterFirstFrame::run(const char *occasion)
{
    if (std::exchange(m_ran, true))
        return;
    m_bound.stop();
    for (const QMetaObject::Connection &watch : m_watches)
        QObject::disconnect(watch);
    qCInfo(lcStartup).nospace() << occasion << " after " << m_clock.elapsed() << " ms: starting the rest";
    // From the event loop, after whatever the frame itself set off (a quit
    // asked for at the first frame ends the run before any step).
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const Step &step : std::exchange(m_steps, {}))
                step();
        },
        Qt::QueuedConnection);
}

} // namespace qrion
