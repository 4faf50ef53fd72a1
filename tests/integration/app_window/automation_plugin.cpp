#include "automation_plugin.h"

#include "automation_server.h"

QObject *AutomationPlugin::create(const QString &key, const QString &)
{
    if (key.compare(QLatin1String("qrionautomation"), Qt::CaseInsensitive) != 0)
        return nullptr;
    const QString socket = qEnvironmentVariable("QRION_AUTOMATION_SOCKET");
    if (socket.isEmpty()) {
        qWarning("qrionautomation: QRION_AUTOMATION_SOCKET is not set");
        return nullptr;
    }
    return new AutomationServer(socket);
}
