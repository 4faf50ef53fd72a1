#pragma once

#include "backend/legal_texts.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace qrion {

// The process-wide legal texts for QML as the singleton `LegalTexts`,
// declared in the module so that the tooling knows its type; C++ keeps the
// instance.
class QmlLegalTexts {
    Q_GADGET
    QML_FOREIGN(qrion::LegalTexts)
    QML_NAMED_ELEMENT(LegalTexts)
    QML_SINGLETON

public:
    static LegalTexts *create(QQmlEngine *, QJSEngine *);
};

} // namespace qrion
