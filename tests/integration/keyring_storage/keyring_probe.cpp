// Writes or reads settings through the production storage (encrypted file,
// key in the OS keyring), for the keyring integration test.
//   qrion_keyring_probe write KEY VALUE
//   qrion_keyring_probe read KEY
#include "storage/encrypted_file_storage.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdio>

using namespace qrion;

namespace {

QCoro::Task<int> run(QStringList args)
{
    EncryptedFileStorage storage(EncryptedFileStorage::defaultPath());
    try {
        if (args.size() == 4 && args[1] == "write") {
            co_await storage.write(args[2], args[3]);
            co_return 0;
        }
        if (args.size() == 3 && args[1] == "read") {
            const auto value = co_await storage.read(args[2]);
            std::printf("%s\n", value ? qPrintable(*value) : "<absent>");
            co_return 0;
        }
        std::fprintf(stderr, "usage: qrion_keyring_probe write KEY VALUE | read KEY\n");
        co_return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        co_return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quellarion"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quellarion"));
    return QCoro::waitFor(run(QCoreApplication::arguments()));
}
