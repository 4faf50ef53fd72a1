#include "platform/launch_request.h"

#include <gtest/gtest.h>

#include "qt_test_printers.h"

using namespace qrion;

TEST(LaunchRequest, ReadsTheArgumentsIntoTheRequestForTheRunningClient)
{
    const QString longLink = QStringLiteral("qrion://sub?url=") + QString(9000, QLatin1Char('a'));
    struct Case {
        QStringList arguments;
        QString link;
        QByteArray request;
    };
    const Case cases[] = {
        {{"app"}, "", "show"},
        {{"app", "--quit"}, "", "quit"},
        {{"app", "qrion://restore?code=X"}, "qrion://restore?code=X", "link qrion://restore?code=X"},
        {{"app", "--config", "c.json", "QRION:/sub?url=https%3A%2F%2Fh%2Fsub%2F1"},
         "QRION:/sub?url=https%3A%2F%2Fh%2Fsub%2F1",
         "link QRION:/sub?url=https%3A%2F%2Fh%2Fsub%2F1"},
        // A settings file named like a link is still the settings file.
        {{"app", "--config", "qrion:x"}, "", "show"},
        {{"app", "https://example.com"}, "", "show"},
        {{"app", "qrion://paid", "qrion://toggle"}, "qrion://paid", "link qrion://paid"},
        // "--quit" only as the one argument: a link split into words by a
        // launcher that did not quote it never ends the tunnel.
        {{"app", "--quit", "qrion://paid"}, "qrion://paid", "link qrion://paid"},
        {{"app", "qrion://sub?url=https://h/s", "--quit"},
         "qrion://sub?url=https://h/s",
         "link qrion://sub?url=https://h/s"},
        {{"app", "--quit", "--quit"}, "", "show"},
        {{"app", "--config", "c.json", "--quit"}, "", "show"},
        // What cannot travel as one line still shows the running window.
        {{"app", "qrion://restore?code=X\nquit"}, "qrion://restore?code=X\nquit", "show"},
        {{"app", longLink}, longLink, "show"},
    };
    for (const Case &c : cases) {
        const LaunchRequest request(c.arguments);
        EXPECT_EQ(request.link(), c.link) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(request.instanceRequest(), c.request) << c.arguments.join(' ').toStdString();
    }
}
