#include "util/secret_mask.h"

#include <gtest/gtest.h>

#include "qt_test_printers.h"

using namespace qrion;

// Each secret kind in each shape it travels in: the masked text must keep
// what support needs (hosts, API paths, statuses, field names) and lose the
// secret.
TEST(SecretMask, TakesEachSecretKindOutOfEachShape)
{
    struct Case {
        const char *text;
        const char *masked;
    };
    const Case cases[] = {
        // URLs: subscription and payment tokens in the path, query values, user part.
        {"GET https://sub.example.net/sub/Xk29fQa81 200 35 ms", "GET https://sub.example.net/sub/*** 200 35 ms"},
        {"https://pay.example.net/pay/7f3a9c?order=991&sign=ab12", "https://pay.example.net/pay/***?order=***&sign=***"},
        {"POST https://127.0.0.1:8443/api/account/link-email/confirm 204",
         "POST https://127.0.0.1:8443/api/account/link-email/confirm 204"},
        {"vless://0b1f2c3d-aaaa-4bbb-8ccc-123456789abc@node1.example.net:443?security=reality&pbk=KEY#Germany",
         // "pbk" is a secret name: its value runs to the end, the name after it too.
         "vless://***@node1.example.net:443?security=***&pbk=***"},
        {"trojan://hunter2pass@node.example.net:443", "trojan://***@node.example.net:443"},
        {"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388", "ss://***@1.2.3.4:8388"},
        {"https://t.me/quell_bot?start=link-sub000042", "https://t.me/quell_bot?start=***"},
        {"QUrl(\"https://h.example/sub/abcDEF123\")", "QUrl(\"https://h.example/sub/***\")"},
        // Deep links in every spelling.
        {"qrion://restore?code=ZX81-4410", "qrion://restore?code=***"},
        {"qrion:/restore?code=ZX81", "qrion:/restore?code=***"},
        {"qrion://x@restore:1?code=ZX81", "qrion://***@restore:1?code=***"},
        {"qrion://sub?url=https%3A%2F%2Fh%2Fsub%2FXk29", "qrion://sub?url=***"},
        // The deep-link reader decodes keys and takes quotes and spaces
        // inside a link: everything after its "?" goes.
        {"qrion://restore?%63ode=ZX81", "qrion://restore?%63ode=***"},
        {"qrion://restore?a=\"b\" %63%6fde=ZX81", "qrion://restore?a=***"},
        // A link nested percent-encoded in another value, and a loose key.
        {"next=qrion%3A%2F%2Frestore%3Fcode%3DZX81", "next=qrion%3A%2F%2Frestore%3Fcode%3D***"},
        {"restore%3F%63%6Fde%3DZX81 failed", "restore%3F%63%6Fde%3D*** failed"},
        // Headers.
        {"Authorization: Bearer tok-9f8e7d6c", "Authorization: ***"},
        {"authorization:bearer tok-9f8e7d6c\r\nHost: api.example.net", "authorization:***\r\nHost: api.example.net"},
        {"sent with Bearer tok-9f8e7d6c to the API", "sent with Bearer *** to the API"},
        // JSON bodies, escaped quotes included.
        {R"({"account_token":"tok-9f8e7d6c","active":true})", R"({"account_token":"***","active":true})"},
        {R"({"sub_token": "sub000042", "email" : "user@mail.example"})", R"({"sub_token": "***", "email" : "***"})"},
        {R"({"code":"ZX\"81","plan":"month"})", R"({"code":"***","plan":"month"})"},
        {R"({"payment_url":"https://pay.example.net/pay/7f3a9c"})", R"({"payment_url":"***"})"},
        {R"({"id":"0b1f2c3d-aaaa-4bbb-8ccc-123456789abc","password":"hunter2"})", R"({"id":"***","password":"***"})"},
        // Forms, key=value, command lines.
        {"token=tok-9f8e7d6c&plan=month", "token=***&plan=month"},
        {"restore failed: code=ZX81, answer 404", "restore failed: code=***, answer 404"},
        {"xray run -c /tmp/qrion-xray-1.json --password=hunter2", "xray run -c /tmp/qrion-xray-1.json --password=***"},
        {"reg add HKCU\\Software\\Classes\\qrion /v \"URL Protocol\" /d \"\" /f",
         "reg add HKCU\\Software\\Classes\\qrion /v \"URL Protocol\" /d \"\" /f"},
        // Bare UUIDs and addresses anywhere.
        {"node 0B1F2C3D-AAAA-4BBB-8CCC-123456789ABC failed", "node *** failed"},
        {"code sent to first.last+vpn@mail.example.org.", "code sent to ***@***."},
        // Camel-case names, a Reality node's key and short id, and the core's
        // refusals that repeat them.
        {R"({"publicKey":"aGVsbG8td29ybGQ","shortId":"0f1e","serverName":"www.example.com"})",
         R"({"publicKey":"***","shortId":"***","serverName":"www.example.com"})"},
        {R"({"accountToken": "tok-1", "userID": "u-7"})", R"({"accountToken": "***", "userID": "***"})"},
        {"vless://u@h:443?security=reality&sni=a.example&pbk=aGVsbG8&sid=0f1e#x",
         "vless://***@h:443?security=***&sni=***&pbk=***&sid=***"},
        {"pbk=aGVsbG8 sid=0f1e fp=chrome", "pbk=*** sid=*** fp=chrome"},
        {R"(xray exited at start: infra/conf: invalid "shortId": 0f1e2d)",
         R"(xray exited at start: infra/conf: invalid "shortId": ***)"},
        {R"(xray exited at start: infra/conf: invalid "password": aGVsbG8td29ybGQ)",
         R"(xray exited at start: infra/conf: invalid "password": ***)"},
        // A bare token, as a restore error may repeat it; words, numbers and
        // dates stay.
        {"restore failed: account 9f8e7d6c5b4a39281706 not found", "restore failed: account *** not found"},
        {"settings.dat.unreadable-20261218-063501123 kept", "settings.dat.unreadable-20261218-063501123 kept"},
        // Nothing secret: left alone.
        {"tunnel started in 812 ms; exit code 0", "tunnel started in 812 ms; exit code 0"},
        {"streamSettings network tcp, serverName www.example.com", "streamSettings network tcp, serverName www.example.com"},
        {"route add 203.0.113.7 mask 255.255.255.255 192.168.1.1", "route add 203.0.113.7 mask 255.255.255.255 192.168.1.1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SecretMask::apply(QString::fromUtf8(c.text)), QString::fromUtf8(c.masked)) << c.text;
}

TEST(SecretMask, CutsOverlongLinesBeforeMasking)
{
    const QString line = QStringLiteral("token=") + QString(5000, QLatin1Char('a'));
    const QString masked = SecretMask::apply(line + QStringLiteral("\nnext line"));
    EXPECT_EQ(masked, QStringLiteral("token=*** [910 more characters]\nnext line"));
}

TEST(SecretMask, MaskingTwiceChangesNothing)
{
    const QString once = SecretMask::apply(
        QStringLiteral(R"(POST https://h/api/x?token=abc {"code":"Z1"} Bearer q vless://u@h:1#n a@b.example)"));
    EXPECT_EQ(SecretMask::apply(once), once);
}
