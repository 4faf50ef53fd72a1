#include "text_catalogue.h"

#include <QCoreApplication>
#include <QTranslator>

namespace qrion {

void installTextCatalogue()
{
    // Owned by the application, so it lives as long as the texts it serves.
    static QTranslator *installed = nullptr;
    if (installed)
        return;
    auto *catalogue = new QTranslator(QCoreApplication::instance());
    if (!catalogue->load(QStringLiteral(":/i18n/quellarion_ru.qm")))
        qFatal("the text catalogue is missing from the build");
    QCoreApplication::installTranslator(catalogue);
    installed = catalogue;
}

} // namespace qrion
