/*
 * Supplies the compiled-in list of Android package names that AppConfig::defaults() stores as
 * defaultBypassApps. A constant table pairs each package with a readable name, and the one
 * function copies the package column into a new QStringList. A "default_bypass_apps" array in a
 * settings file replaces this list as a whole, so an override has to repeat the entries it wants
 * to keep.
 */
#include "config/default_lists.h"

#include <array>

namespace qrion {
namespace {

// The table below states its length, 42, which must change with the rows. A row too many does not
// compile; a row too few does, and leaves a last entry with null pointers that would come out as
// an empty package name.
struct BypassApp {
    const char *displayName;
    // Must stay plain ASCII, since it is read as Latin-1; displayName holds Cyrillic and would be
    // garbled by the same conversion.
    const char *package;
};

// Applications that should reach Russian services directly: they refuse or
// misbehave behind a foreign exit address. Only the identifiers are used.
constexpr std::array<BypassApp, 42> kBypassApps = {{
    // Banking
    {"СберБанк Онлайн", "ru.sberbankmobile"},
    {"Т-Банк", "com.idamob.tinkoff.android"},
    {"ВТБ Онлайн", "ru.vtb24.mobilebanking.android"},
    {"Альфа-Банк", "ru.alfabank.mobile.android"},
    {"Газпромбанк", "ru.gazprombank.android.mobilebank.app"},
    {"Райффайзен Онлайн", "ru.raiffeisennews"},
    {"Банк Открытие", "com.openbank"},
    {"Халва — Совкомбанк", "ru.sovcomcard.halva.v1"},
    {"Почта Банк", "ru.letobank.Prometheus"},
    {"Россельхозбанк", "ru.rshb.dbo"},
    {"ПСБ", "logo.com.mbanking"},
    {"МТС Деньги", "ru.mts.money"},
    {"Росбанк", "ru.rosbank.android"},
    // Government and tax
    {"Госуслуги", "ru.rostel"},
    {"Налоги ФЛ", "ru.fns.lkfl"},
    {"Мой налог", "com.gnivts.selfemployed"},
    {"Госуслуги Москвы", "ru.altarix.mos.pgu"},
    {"Госключ", "ru.gosuslugi.goskey"},
    // Mobile operators
    {"Мой МТС", "ru.mts.mymts"},
    {"МегаФон", "ru.megafon.mlk"},
    {"Билайн", "ru.beeline.services"},
    {"Мой Tele2", "ru.tele2.mytele2"},
    // Marketplaces and delivery
    {"Ozon", "ru.ozon.app.android"},
    {"Wildberries", "com.wildberries.ru"},
    {"Яндекс Маркет", "ru.beru.android"},
    {"Авито", "com.avito.android"},
    {"AliExpress", "com.alibaba.aliexpresshd"},
    {"Яндекс Еда", "ru.foodfox.client"},
    {"Купер", "ru.instamart"},
    {"Delivery Club", "com.deliveryclub"},
    // Taxi and maps
    {"Яндекс Go", "ru.yandex.taxi"},
    {"Яндекс Карты", "ru.yandex.yandexmaps"},
    {"2ГИС", "ru.dublgis.dgismobile"},
    // Social networks and messengers
    {"ВКонтакте", "com.vkontakte.android"},
    {"Одноклассники", "ru.ok.android"},
    {"VK Мессенджер", "com.vk.im"},
    {"ТамТам", "ru.ok.messages"},
    // Video, music and news
    {"Кинопоиск", "ru.kinopoisk"},
    {"Яндекс Музыка", "ru.yandex.music"},
    {"VK Видео", "com.vk.vkvideo"},
    {"RUTUBE", "ru.rutube.app"},
    {"Дзен", "ru.zen.android"},
}};

} // namespace

QStringList defaultBypassApps()
{
    QStringList packages;
    packages.reserve(static_cast<qsizetype>(kBypassApps.size()));
    // Keeps the order of the table, so the first item is the package of its first row.
    for (const BypassApp &app : kBypassApps)
        packages << QString::fromLatin1(app.package);
    return packages;
}

} // namespace qrion
