#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QQuickWindow;

namespace qrion {

// Holds back what can wait until the window has drawn its first frame, so
// that the frame waits for nothing but the window. The steps run once, in
// the order given, after the first frame has been swapped to the screen. A
// window that will not draw soon does not hold them back: one minimised or
// hidden before its first frame, or no frame within `bound`, runs them too.
class AfterFirstFrame : public QObject {
    Q_OBJECT
public:
    using Step = std::function<void()>;

    AfterFirstFrame(QQuickWindow &window, std::vector<Step> steps,
                    std::chrono::milliseconds bound = std::chrono::seconds(15), QObject *parent = nullptr);

    bool ran() const { return m_ran; }

private:
    void run(const char *occasion);

    std::vector<Step> m_steps;
    std::vector<QMetaObject::Connection> m_watches;
    QTimer m_bound;
    QElapsedTimer m_clock;
    bool m_ran = false;
};

} // namespace qrion
