#include "qml_test_harness.h"

#include <QQuickStyle>
#include <QtQuickTest>

class Setup : public QmlTestHarness {
    Q_OBJECT
public:
    Setup() { QQuickStyle::setStyle(QStringLiteral("Material")); }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_tests, Setup)

#include "main.moc"
