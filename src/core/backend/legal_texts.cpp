/*
 * Keeps one process-wide set of three texts that starts from the built-in ones and is replaced
 * text by text through update(). ApiClient::plans() calls it with what the backend sent, and
 * listeners of changed() then read the new values.
 */
#include "backend/legal_texts.h"

namespace qrion {
namespace {

QString pick(const std::optional<QString> &fresh, const QString &old)
{
    if (!fresh)
        return old;
    const QString trimmed = fresh->trimmed();
    // A blank text gives the old one, and " New " gives "New".
    return trimmed.isEmpty() ? old : trimmed;
}

} // namespace

LegalTexts::LegalTexts(QObject *parent) : QObject(parent), m_current(builtIn()) {}

LegalTexts &LegalTexts::instance()
{
    static LegalTexts texts;
    return texts;
}

LegalTexts::Value LegalTexts::builtIn()
{
    return {
        tr("Сервис НЕ является средством обхода блокировок и не предназначен для доступа к информации, "
           "ограниченной в соответствии с законодательством РФ."),
        tr("Сервис НЕ предназначен для обхода блокировок. Назначение — шифрование трафика, приватность и "
           "корпоративный доступ."),
        tr("Назначение сервиса — обеспечение конфиденциальности и безопасности передачи данных: шифрование "
           "соединения, защита в открытых сетях, безопасный удалённый доступ для сотрудников и организаций. "
           "Используя сервис, вы подтверждаете, что применяете его в законных целях."),
    };
}

void LegalTexts::update(const std::optional<QString> &key, const std::optional<QString> &purposeShort,
                        const std::optional<QString> &rest)
{
    // The fallback is the current text, not the built-in one, so a blank after an earlier
    // replacement keeps that replacement.
    const Value next{pick(key, m_current.key), pick(purposeShort, m_current.purposeShort), pick(rest, m_current.rest)};
    if (next == m_current)
        return;
    // Stored before the signal, so listeners read the new texts.
    m_current = next;
    Q_EMIT changed();
}

} // namespace qrion
