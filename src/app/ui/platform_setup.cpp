/*
 * Builds the list of start-up steps and runs them in list order, each inside its own exception
 * guard. A step reports failure by throwing a std::exception; the loop logs it and goes on, so
 * later steps cannot count on earlier ones having succeeded.
 */
#include "platform_setup.h"

#include "autostart_setting.h"

#include "storage/encrypted_file_storage.h"
#include "storage/secure_storage.h"
#include "windows/desktop_autostart.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <exception>

namespace qrion {

void registerPlatformFacilities(const std::vector<PlatformFacility> &facilities)
{
    for (const PlatformFacility &facility : facilities) {
        try {
            facility.registerFacility();
        } catch (const std::exception &e) {
            qDebug().noquote() << "platform facility" << facility.name << "failed to register:" << e.what();
        }
    }
}

std::vector<PlatformFacility> desktopPlatformFacilities()
{
    return {
        {QStringLiteral("application version"),
         [] { QCoreApplication::setApplicationVersion(QStringLiteral(QRION_PRODUCT_VERSION)); }},
        {QStringLiteral("standard directories"),
         [] {
             const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
             // mkpath() also succeeds when the directory already exists, so only a real failure
             // throws.
             if (!QDir().mkpath(dir))
                 throw std::runtime_error("cannot create " + dir.toStdString());
         }},
        {QStringLiteral("secure storage"),
         [] { SecureStorage::setShared(std::make_shared<EncryptedFileStorage>(EncryptedFileStorage::defaultPath())); }},
        {QStringLiteral("start with the system"),
         [] {
             // The setting gets a pair of functions, one to read and one to write, and so reaches
             // the desktop code only through them.
             AutostartSetting::setBackend({[] { return DesktopAutostart::isEnabled(); },
                                           [](bool enabled) { return DesktopAutostart::setEnabled(enabled); }});
         }},
    };
}

} // namespace qrion
