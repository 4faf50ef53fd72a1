#include "clipboard_bridge.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qrion {

void ClipboardBridge::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString ClipboardBridge::text() const
{
    return QGuiApplication::clipboard()->text();
}

} // namespace qrion
