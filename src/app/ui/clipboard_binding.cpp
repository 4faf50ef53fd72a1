/*
 * Puts text on the system clipboard and remembers the last secret, so that it can be taken off
 * again. The timer, the application's quitting and the destructor all lead to expireSecret(),
 * which forgets the secret, so whichever comes later finds nothing to do.
 */
#include "clipboard_binding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qrion {
namespace {

// Windows leaves a copy with these formats out of clipboard history, the
// cloud clipboard and monitoring programs; clipboard managers elsewhere
// honour KDE's hint.
void markSecret(QMimeData &data)
{
#ifdef Q_OS_WIN
    const QByteArray no(4, '\0'); // a DWORD 0
    for (const char *format :
         {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"})
        data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(format)), no);
#else
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
}

} // namespace

ClipboardBinding::ClipboardBinding(QObject *parent) : QObject(parent)
{
    m_secretExpiry.setSingleShot(true);
    m_secretExpiry.setInterval(kSecretLifetimeMs);
    connect(&m_secretExpiry, &QTimer::timeout, this, &ClipboardBinding::expireSecret);
    // At this point the application object still exists, so the clipboard can be reached; by the
    // time of the destructor it may not.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ClipboardBinding::expireSecret);
}

ClipboardBinding::~ClipboardBinding()
{
    expireSecret();
}

void ClipboardBinding::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

void ClipboardBinding::setSecretText(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    markSecret(*data);
    // The clipboard takes ownership of the data, so it is not deleted here and must be complete,
    // marks included, before this call.
    QGuiApplication::clipboard()->setMimeData(data);
    m_secret = text;
    // Restarts a timer that is already running, so a newer secret gets its full time: with 60
    // seconds set, copies at 0 and 40 seconds lead to one expiry at 100.
    m_secretExpiry.start();
}

QString ClipboardBinding::text() const
{
    return QGuiApplication::clipboard()->text();
}

void ClipboardBinding::setSecretLifetime(int milliseconds)
{
    if (milliseconds == m_secretExpiry.interval())
        return;
    m_secretExpiry.setInterval(milliseconds);
    Q_EMIT secretLifetimeChanged();
}

void ClipboardBinding::expireSecret()
{
    // The qGuiApp test comes before the clipboard is touched because the destructor may run after
    // the application object is gone.
    if (!m_secret.isEmpty() && qGuiApp && QGuiApplication::clipboard()->text() == m_secret)
        QGuiApplication::clipboard()->clear();
    m_secret.clear();
}

} // namespace qrion
