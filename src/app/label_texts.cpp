#include "label_texts.h"

namespace qrion {

QString labelText(const Label &label)
{
    using Kind = Label::Kind;
    switch (label.kind()) {
    case Kind::disconnected: return QStringLiteral("Отключено");
    case Kind::connecting: return QStringLiteral("Подключение…");
    case Kind::connected: return QStringLiteral("Подключено");
    case Kind::disconnecting: return QStringLiteral("Отключение…");
    case Kind::failed: return QStringLiteral("Ошибка");
    case Kind::connectAction: return QStringLiteral("Подключить");
    case Kind::disconnectAction: return QStringLiteral("Отключить");
    case Kind::probing: return QStringLiteral("Проверка…");
    case Kind::milliseconds: return QString::number(label.number()) + QStringLiteral(" мс");
    case Kind::countryUnreachable: return QStringLiteral("Недоступна");
    case Kind::nodeUnreachable: return QStringLiteral("Недоступен");
    case Kind::notMeasured: return QStringLiteral("Пинг не измерен");
    case Kind::automaticTitle: return QStringLiteral("Авто (быстрейший)");
    case Kind::automaticSubtitle: return QStringLiteral("Сам выберет живой сервер и переключит при обрыве");
    case Kind::sessionEnding: return QStringLiteral("Quellarion отключает VPN…");
    }
    return QString();
}

void installLabelTexts()
{
    Label::installTexts(&labelText);
}

} // namespace qrion
