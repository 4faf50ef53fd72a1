/*
 * Gives QML the shared instance, marked C++-owned so that an engine's end does not delete it.
 */
#include "qml_legal_texts.h"

#include <QJSEngine>

namespace qrion {

LegalTexts *QmlLegalTexts::create(QQmlEngine *, QJSEngine *)
{
    LegalTexts *texts = &LegalTexts::instance();
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

} // namespace qrion
