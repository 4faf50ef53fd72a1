// The client's environment is the user's to set, and the user's other
// programs are not elevated: nothing of it may reach a program the engine
// starts. The stand-ins record the environment each was started with.
#include "engine_fixture.h"

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace qrion;
using qrion::testing::runTask;

namespace {

// What another program of the user could set, and what it would do.
const QList<std::pair<QByteArray, QByteArray>> kHostile = {
    // The core adds every *.json there to its configuration.
    {"XRAY_LOCATION_CONFDIR", "/tmp/planted-confdir"},
    {"XRAY_LOCATION_CONFIG", "/tmp/planted-config"},
    // The core's routing data.
    {"XRAY_LOCATION_ASSET", "/tmp/planted-assets"},
    {"V2RAY_LOCATION_ASSET", "/tmp/planted-assets"},
    {"XRAY_BUF_READV", "enable"},
    // .NET profilers load a library into any .NET program.
    {"COR_ENABLE_PROFILING", "1"},
    {"COR_PROFILER", "{00000000-0000-0000-0000-000000000001}"},
    {"COR_PROFILER_PATH", "/tmp/planted.dll"},
    {"CORECLR_ENABLE_PROFILING", "1"},
    {"PSModulePath", "/tmp/planted-modules"},
    {"LD_PRELOAD", "/tmp/planted.so"},
    {"LD_LIBRARY_PATH", "/tmp/planted-libs"},
    {"OPENSSL_CONF", "/tmp/planted-openssl.cnf"},
    {"SSLKEYLOGFILE", "/tmp/keys.log"},
    {"GODEBUG", "x509ignoreCN=0"},
    {"HTTPS_PROXY", "http://127.0.0.1:9"},
    {"ALL_PROXY", "socks5://127.0.0.1:9"},
    {"TMP", "/tmp/planted-temp"},
    {"TEMP", "/tmp/planted-temp"},
    {"USERPROFILE", "/tmp/planted-profile"},
    {"ComSpec", "/tmp/planted-shell"},
    {"PATHEXT", ".JS"},
};

class HostileEnvironment : public EngineFixture {
protected:
    void SetUp() override
    {
        for (const auto &[name, value] : kHostile) {
            m_saved << std::pair{name, qgetenv(name.constData())};
            qputenv(name.constData(), value);
        }
        m_savedPath = qgetenv("PATH");
        qputenv("PATH", m_savedPath + ":/tmp/planted-bin");
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        qputenv("PATH", m_savedPath);
        for (const auto &[name, saved] : m_saved) {
            if (saved.isEmpty())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), saved);
        }
    }

    // Each recorded start: the program and its environment.
    QList<std::pair<QString, QJsonObject>> starts() const
    {
        QList<std::pair<QString, QJsonObject>> recorded;
        QFile file(QDir(env.stateDir()).filePath(QStringLiteral("environments.log")));
        if (!file.open(QIODevice::ReadOnly))
            return recorded;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (!object.isEmpty())
                recorded << std::pair{object.value("program").toString(), object.value("environment").toObject()};
        }
        return recorded;
    }

private:
    QList<std::pair<QByteArray, QByteArray>> m_saved;
    QByteArray m_savedPath;
};

TEST_F(HostileEnvironment, ReachesNoProgramTheEngineStarts)
{
    killSwitch = true;
    tunnel = makeTunnel();
    env.mapHost(QStringLiteral("probe.test:80"), QStringLiteral("127.0.0.1:%1").arg(http.serverPort()));
    runTask(tunnel->connect(link(QStringLiteral("127.0.0.1")), false, {}));
    EXPECT_GT(runTask(tunnel->measureDelay(link(QStringLiteral("127.0.0.1")))), 0);
    runTask(tunnel->disconnect());
    runTask(tunnel->removeLeftoverRules());

    const QList<std::pair<QString, QJsonObject>> recorded = starts();
    QStringList programs;
    for (const auto &[program, environment] : recorded) {
        programs << program;
        for (const auto &[name, value] : kHostile)
            EXPECT_NE(environment.value(QString::fromLatin1(name)).toString(), QString::fromLatin1(value))
                << program.toStdString() << " got " << name.constData();
        EXPECT_FALSE(environment.value("PATH").toString().contains("planted")) << program.toStdString();
        // Only what the allow-list names.
        for (const QString &name : environment.keys()) {
            EXPECT_TRUE(QStringList({"PATH", "TMPDIR", "QRION_STANDIN_LOG", "QRION_STANDIN_STATE", "ASAN_OPTIONS",
                                     "UBSAN_OPTIONS", "LSAN_OPTIONS", "XRAY_LOCATION_ASSET"})
                            .contains(name))
                << program.toStdString() << " got " << name.toStdString();
        }
        if (program == QLatin1String("xray")) {
            EXPECT_EQ(environment.value("XRAY_LOCATION_ASSET").toString(), StandinEnv::standinsDir());
        }
    }
    // The tunnel's core, the measuring core and the bridge all ran.
    for (const char *program : {"xray", "tun2socks"})
        EXPECT_TRUE(programs.contains(QLatin1String(program))) << program;
    EXPECT_GE(programs.count(QStringLiteral("xray")), 2);
    expectNothingLeft();
}

} // namespace
