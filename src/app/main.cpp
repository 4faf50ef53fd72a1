#include "platform/app_config.h"
#include "platform_setup.h"
#include "qml_registration.h"
#include "services/vpn_tunnel_factory.h"
#include "state/vpn_controller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

#include <cstdio>

using namespace qrion;

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quellarion"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quellarion"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quellarion"));

    try {
        AppConfig::setInstance(AppConfig::fromEnvironment(QGuiApplication::arguments()));
    } catch (const AppConfigError &e) {
        std::fprintf(stderr, "quellarion: %s\n", e.what());
        return 2;
    }

    registerPlatformFacilities(desktopPlatformFacilities());
    QQuickStyle::setStyle(QStringLiteral("Material"));

    VpnController controller(createVpnTunnel());
    registerQmlTypes(&controller);

    QQmlApplicationEngine engine;
    // Qt 6.4 does not yet look for modules under the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quellarion/qml/Tavrel.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // The start-up measurement asks for one line at the first frame, then an exit.
    if (qEnvironmentVariableIsSet("QRION_EXIT_AFTER_FIRST_FRAME")) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&sinceStart] {
            std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }, Qt::SingleShotConnection);
    }

    controller.launch(controller.init());
    const int code = QGuiApplication::exec();
    controller.dispose();
    return code;
}
