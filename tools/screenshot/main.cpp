// Renders one screen of the application, or the whole root, offscreen to a
// PNG. The controller runs over in-memory settings and a scripted tunnel, so
// no network, keyring or elevated rights are needed.
//
//   quellarion-screenshot --out FILE [--screen root|NAME] [--set KEY=VALUE]...
//                         [--size WxH] [--settle MS] [--no-init] [--backend]
//                         [--open OBJECT[.METHOD]]
//
// NAME is any QML type of the application (Splash, HomeScreen, ...).
// --set seeds a stored setting; --no-init leaves the controller loading;
// --backend serves the fake backend on loopback with a registered account,
// so screens that load from the service (plans, support) show its answers;
// --open opens the dialog or sheet of that object name on the screen (or
// calls METHOD on it).

#include "fake_backend.h"
#include "fake_tunnel.h"
#include "storage/memory_storage.h"
#include "qml_registration.h"
#include "state/vpn_controller.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace qrion;

namespace {

QByteArray wrapperFor(const QString &screen, QSize size)
{
    if (screen == QLatin1String("root"))
        return QByteArray();
    return QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                          "import Quellarion\n"
                          "ApplicationWindow { width: %1; height: %2; visible: true; color: AppTheme.background;"
                          " Material.theme: Material.Dark; Material.accent: AppTheme.primary;"
                          " Material.background: AppTheme.background; Material.foreground: AppTheme.onSurface;"
                          " StackView { anchors.fill: parent; initialItem: %3 {} } }\n")
        .arg(size.width()).arg(size.height()).arg(screen)
        .toUtf8();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("screen"), QStringLiteral("root or a QML type name."), QStringLiteral("name"), QStringLiteral("root")});
    parser.addOption({QStringLiteral("set"), QStringLiteral("Stored setting KEY=VALUE."), QStringLiteral("pair")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"), QStringLiteral("420x760")});
    parser.addOption({QStringLiteral("settle"), QStringLiteral("Milliseconds to wait before the shot."), QStringLiteral("ms"), QStringLiteral("600")});
    parser.addOption({QStringLiteral("no-init"), QStringLiteral("Leave the controller loading.")});
    parser.addOption({QStringLiteral("backend"), QStringLiteral("Serve the fake backend with a registered account.")});
    parser.addOption({QStringLiteral("open"), QStringLiteral("Open the dialog or sheet with this object name, or call METHOD on it."), QStringLiteral("object[.method]")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "quellarion-screenshot: --out is required\n");
        return 2;
    }
    const QStringList dims = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const QSize size(dims.value(0).toInt(), dims.value(1).toInt());
    if (size.isEmpty()) {
        std::fprintf(stderr, "quellarion-screenshot: --size must look like 420x760\n");
        return 2;
    }

    auto storage = std::make_shared<MemoryStorage>();
    for (const QString &pair : parser.values(QStringLiteral("set"))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "quellarion-screenshot: --set needs KEY=VALUE\n");
            return 2;
        }
        storage->values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    std::unique_ptr<testing::FakeBackend> backend;
    if (parser.isSet(QStringLiteral("backend"))) {
        backend = std::make_unique<testing::FakeBackend>();
        AppConfig::setInstance(backend->settings());
        storage->values.insert(backend->registeredDevice());
    }
    SecureStorage::setShared(storage);

    VpnController controller(std::make_unique<testing::FakeTunnel>());
    registerQmlTypes(&controller);
    if (!parser.isSet(QStringLiteral("no-init")))
        controller.launch(controller.init());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    const QString screen = parser.value(QStringLiteral("screen"));
    if (screen == QLatin1String("root"))
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Quellarion/qml/Main.qml")));
    else
        component.setData(wrapperFor(screen, size), QUrl(QStringLiteral("qrc:/screenshot.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "quellarion-screenshot: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->resize(size);
    window->show();
    // No pointer over the window: the window counts it as resting at its
    // top-left corner once shown, and the control there would show hovered,
    // tooltip and all. Pages load and lay out over the first frames, each of
    // which may hover again, so the leave is repeated up to the shot, which
    // then waits for a tooltip to fade.
    const int settle = parser.value(QStringLiteral("settle")).toInt();
    for (int ms = 0; ms <= settle; ms += 100) {
        QTimer::singleShot(ms, window, [window] {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(window, &leave);
        });
    }
    if (parser.isSet(QStringLiteral("open"))) {
        // NAME or NAME.METHOD: a dialog or sheet opens with open(), a row
        // that creates its sheet names the method that does.
        const QStringList parts = parser.value(QStringLiteral("open")).split(QLatin1Char('.'));
        const QString name = parts.value(0);
        const QByteArray method = parts.value(1, QStringLiteral("open")).toLatin1();
        QObject *popup = window->findChild<QObject *>(name);
        if (!popup || !QMetaObject::invokeMethod(popup, method.constData())) {
            std::fprintf(stderr, "quellarion-screenshot: nothing to open named %s\n", qPrintable(name));
            return 1;
        }
    }

    const QString out = parser.value(QStringLiteral("out"));
    int code = 0;
    QTimer::singleShot(settle + 400, &app, [&] {
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(out)) {
            std::fprintf(stderr, "quellarion-screenshot: cannot write %s\n", qPrintable(out));
            code = 1;
        }
        QCoreApplication::quit();
    });
    QGuiApplication::exec();
    return code;
}
