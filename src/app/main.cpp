#include "after_first_frame.h"
#include "deep_link_source.h"
#include "desktop_shell.h"
#include "config/app_config.h"
#include "platform/diagnostic_log.h"
#include "platform/launch_request.h"
#include "platform/release_environment.h"
#include "platform/single_instance.h"
#include "platform_setup.h"
#include "label_texts.h"
#include "qml_registration.h"
#include "windows/desktop_autostart.h"
#include "windows/desktop_url_scheme.h"
#include "windows/firewall/filtering_platform.h"
#include "windows/vpn_tunnel_factory.h"
#include "state/notice_dispatcher.h"
#include "state/vpn_controller.h"
#include "platform/termination_watcher.h"
#include "tray_icon.h"
#include "tray_notifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace qrion;

// Development builds (tests, the demo) take settings files, plugin and QML
// import folders from the environment and the command line; release builds
// take none of them.
#ifdef QRION_DEV_OVERRIDES
constexpr bool devOverrides = true;
#else
constexpr bool devOverrides = false;
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Libraries load only from the program's folder and the system folder:
    // the current folder and PATH can hold folders other programs write,
    // and this program runs elevated (Qt's TLS loads libssl by its name).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Junctions a user (not an administrator) made are not followed by this
    // process (Windows 10 21H2 and Windows 11 on; refused quietly before).
    PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY redirection{};
    redirection.EnforceRedirectionTrust = 1;
    SetProcessMitigationPolicy(ProcessRedirectionTrustPolicy, &redirection, sizeof redirection);
#endif
    // The uninstaller's clean-up: every filter of ours goes (a kill switch
    // held across a crash included), nothing else runs.
    if (argc == 2 && std::strcmp(argv[1], "--remove-network-guards") == 0) {
        try {
            qrion::firewall::FilteringPlatform::create()->removeAll();
            return 0;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "quellarion: %s\n", error.what());
            return 1;
        }
    }
    QElapsedTimer sinceStart;
    sinceStart.start();

    if (!devOverrides) {
        ReleaseEnvironment::scrub();
        argc = ReleaseEnvironment::stripArguments(argc, argv);
    }
    // Widgets only for the tray icon's menu.
    QApplication app(argc, argv);
    if (!devOverrides)
        ReleaseEnvironment::confineLibraryPaths();
    QGuiApplication::setApplicationName(QStringLiteral("Quellarion"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quellarion"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quellarion"));
    // The window may close to the tray; quitting is the shell's decision.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // A second start raises the running window ("--quit" asks it to quit)
    // and hands it the link it was given.
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const LaunchRequest request(QGuiApplication::arguments());
    switch (instance.claim(request.instanceRequest())) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::unreachable:
        std::fprintf(stderr, "quellarion: another instance is running but does not answer\n");
        return 1;
    case SingleInstance::Outcome::channelFailed:
        // Later starts could not reach this one: no client runs unreachable.
        std::fprintf(stderr, "quellarion: cannot open the channel for later starts: %s\n",
                     qPrintable(instance.channelError()));
        return 1;
    case SingleInstance::Outcome::primary:
        if (request.isQuit())
            return 0;
        break;
    }

    DiagnosticLog log(DiagnosticLog::defaultFolder());
    DiagnosticLog::install(&log);

    try {
        AppConfig::setInstance(
            AppConfig::fromEnvironment(QGuiApplication::arguments(),
                                       devOverrides ? AppConfig::Overrides::honoured : AppConfig::Overrides::ignored));
    } catch (const AppConfigError &e) {
        std::fprintf(stderr, "quellarion: %s\n", e.what());
        return 2;
    }

    registerPlatformFacilities(desktopPlatformFacilities());
    QQuickStyle::setStyle(QStringLiteral("Material"));

    std::unique_ptr<DesktopXrayTunnel> tunnel = createVpnTunnel();
    DesktopXrayTunnel &desktopTunnel = *tunnel;
    VpnController controller(std::move(tunnel));
    registerQmlTypes(&controller);

    QQmlApplicationEngine engine;
    // Qt 6.4 does not yet look for modules under the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quellarion/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    TrayNotifier notifier;
    NoticeDispatcher notices(controller, notifier, [window] { return window->isVisible() && window->isActive(); });
    DesktopShell shell(controller, *window, notices, [] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    QObject::connect(&instance, &SingleInstance::showRequested, &shell, &DesktopShell::showWindow);
    QObject::connect(&instance, &SingleInstance::quitRequested, &shell, &DesktopShell::quit);
    if (!request.link().isEmpty())
        DeepLinkSource::shared().deliver(request.link());
    QObject::connect(&instance, &SingleInstance::linkRequested, &DeepLinkSource::shared(), &DeepLinkSource::deliver);
    // A termination signal or the end of the session takes the "Выход" path;
    // the end of the session waits for it to finish.
    TerminationWatcher termination(labelText(Label(Label::Kind::sessionEnding)));
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &shell, &DesktopShell::quit);
    QObject::connect(&shell, &DesktopShell::finished, &termination, &TerminationWatcher::quitFinished);
    QObject::connect(&shell, &DesktopShell::finished, &app, &QCoreApplication::quit);

    // The start-up measurement asks for one line at the first frame, then an exit.
    if (devOverrides && qEnvironmentVariableIsSet("QRION_EXIT_AFTER_FIRST_FRAME")) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&sinceStart] {
                std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::SingleShotConnection);
    }
    // Or for one when the home screen is first drawn.
    if (devOverrides && qEnvironmentVariableIsSet("QRION_EXIT_AT_HOME")) {
        QObject::connect(&controller, &VpnController::loadingChanged, &app, [&] {
            if (controller.loading())
                return;
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &app,
                [&sinceStart] {
                    std::printf("home-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::SingleShotConnection);
        });
    }

    // Nothing but the window before its first frame. The removal of an
    // earlier run's leftovers comes first: the engine has held its turn for
    // it since it was made, so no start (at launch, by a link) runs before.
    std::unique_ptr<TrayIcon> tray;
    const AfterFirstFrame afterFirstFrame(
        *window,
        {
            [&desktopTunnel] { QCoro::connect(desktopTunnel.removeLeftoverRules(), &desktopTunnel, [] {}); },
            [&controller] { controller.launch(controller.init()); },
            [&] {
                tray = std::make_unique<TrayIcon>(controller);
                QObject::connect(tray.get(), &TrayIcon::openRequested, &shell, &DesktopShell::showWindow);
                QObject::connect(tray.get(), &TrayIcon::quitRequested, &shell, &DesktopShell::quit);
                notifier.attach(tray->systemIcon());
                tray->systemIcon().show();
            },
#ifdef Q_OS_WIN
            [&controller] { controller.launch(DesktopUrlScheme::ensureRegistered()); },
#endif
            // An update from a version that used the Run value keeps the
            // user's choice; the task never fails.
            [] { QCoro::connect(DesktopAutostart::carryOverRunValue(), QCoreApplication::instance(), [](bool) {}); },
        });
    const int code = QApplication::exec();
    controller.dispose();
    return code;
}
