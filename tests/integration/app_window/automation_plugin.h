#pragma once

#include <QGenericPlugin>

// Loaded into the real application only by the end-to-end test
// (QT_QPA_GENERIC_PLUGINS=qrionautomation): starts the AutomationServer on
// the socket named by QRION_AUTOMATION_SOCKET. The application itself has
// no test code and runs its production paths.
class AutomationPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "automation_plugin.json")
public:
    QObject *create(const QString &key, const QString &parameters) override;
};
