/*
 * Maps a label's kind to a source text, translates it and fills in the number where the text has
 * room for one. labelSource holds the table, labelText does the lookup, and installLabelTexts
 * hands labelText to Label.
 */
#include "label_texts.h"

#include <QCoreApplication>

namespace qrion {
namespace {

// The table's entries are the catalogue's source texts.
const char *labelSource(Label::Kind kind)
{
    using Kind = Label::Kind;
    // QT_TRANSLATE_NOOP only marks a literal for extraction and returns it unchanged; labelText
    // translates it later. The context must be "LabelTexts" in both places, or the lookup misses
    // and the source text is shown.
    switch (kind) {
    case Kind::disconnected:
        return QT_TRANSLATE_NOOP("LabelTexts", "Отключено");
    case Kind::connecting:
        return QT_TRANSLATE_NOOP("LabelTexts", "Подключение…");
    case Kind::connected:
        return QT_TRANSLATE_NOOP("LabelTexts", "Подключено");
    case Kind::disconnecting:
        return QT_TRANSLATE_NOOP("LabelTexts", "Отключение…");
    case Kind::failed:
        return QT_TRANSLATE_NOOP("LabelTexts", "Ошибка");
    case Kind::connectAction:
        return QT_TRANSLATE_NOOP("LabelTexts", "Подключить");
    case Kind::disconnectAction:
        return QT_TRANSLATE_NOOP("LabelTexts", "Отключить");
    case Kind::probing:
        return QT_TRANSLATE_NOOP("LabelTexts", "Проверка…");
    case Kind::milliseconds:
        return QT_TRANSLATE_NOOP("LabelTexts", "%1 мс");
    // This text and the next differ in grammatical gender: feminine for a country, masculine for a
    // node.
    case Kind::countryUnreachable:
        return QT_TRANSLATE_NOOP("LabelTexts", "Недоступна");
    case Kind::nodeUnreachable:
        return QT_TRANSLATE_NOOP("LabelTexts", "Недоступен");
    case Kind::notMeasured:
        return QT_TRANSLATE_NOOP("LabelTexts", "Пинг не измерен");
    case Kind::automaticTitle:
        return QT_TRANSLATE_NOOP("LabelTexts", "Авто (быстрейший)");
    case Kind::automaticSubtitle:
        return QT_TRANSLATE_NOOP("LabelTexts", "Сам выберет живой сервер и переключит при обрыве");
    case Kind::sessionEnding:
        return QT_TRANSLATE_NOOP("LabelTexts", "Quellarion отключает VPN…");
    }
    // A kind without a case gets an empty text instead of a null pointer.
    return "";
}

} // namespace

QString labelText(const Label &label)
{
    const QString text = QCoreApplication::translate("LabelTexts", labelSource(label.kind()));
    // Only this text has a %1, and arg() on a text without one logs a warning. The number 42 gives
    // "42 мс".
    if (label.kind() == Label::Kind::milliseconds)
        return text.arg(label.number());
    return text;
}

void installLabelTexts()
{
    Label::installTexts(&labelText);
}

} // namespace qrion
