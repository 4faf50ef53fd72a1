/*
 * Supplies the compiled-in domain rules that AppConfig::defaults() stores as ruDirectDomains. The
 * function builds a new list on each call and keeps no state, so a caller may change its copy
 * freely. A "ru_direct_domains" array in a settings file replaces the list as a whole, and an
 * empty array is accepted and leaves no rules. The strings are taken from the file as they stand,
 * so an override has to write the "domain:" prefix itself.
 */
#include "config/default_lists.h"

namespace qrion {

// Russian services reached directly when RU routing is on. "domain:" makes
// the core match the name and all its subdomains.
QStringList defaultRuDirectDomains()
{
    // A rule reaches down to subdomains, not up or sideways. "domain:mos.ru" covers mos.ru and
    // names ending in ".mos.ru", but not another name that merely ends in the same letters. That
    // is why one service can need several rows, as with yandex.ru, yandex.com and yandex.net, and
    // why nalog.gov.ru and sfr.gov.ru stand separately: neither covers the rest of gov.ru. Adding
    // a subdomain of a listed name changes nothing.
    return {
        // Banks and the national card-payment system.
        QStringLiteral("domain:sberbank.ru"),
        QStringLiteral("domain:vtb.ru"),
        QStringLiteral("domain:tbank.ru"),
        QStringLiteral("domain:tinkoff.ru"),
        QStringLiteral("domain:alfabank.ru"),
        QStringLiteral("domain:gazprombank.ru"),
        QStringLiteral("domain:raiffeisen.ru"),
        QStringLiteral("domain:rshb.ru"),
        QStringLiteral("domain:open.ru"),
        QStringLiteral("domain:sovcombank.ru"),
        QStringLiteral("domain:pochtabank.ru"),
        QStringLiteral("domain:psbank.ru"),
        QStringLiteral("domain:mkb.ru"),
        QStringLiteral("domain:rosbank.ru"),
        QStringLiteral("domain:uralsib.ru"),
        QStringLiteral("domain:akbars.ru"),
        QStringLiteral("domain:nspk.ru"),
        QStringLiteral("domain:mironline.ru"),
        // Government services and tax.
        QStringLiteral("domain:gosuslugi.ru"),
        QStringLiteral("domain:nalog.gov.ru"),
        QStringLiteral("domain:mos.ru"),
        QStringLiteral("domain:sfr.gov.ru"),
        QStringLiteral("domain:government.ru"),
        QStringLiteral("domain:kremlin.ru"),
        // Mobile operators.
        QStringLiteral("domain:mts.ru"),
        QStringLiteral("domain:megafon.ru"),
        QStringLiteral("domain:beeline.ru"),
        QStringLiteral("domain:tele2.ru"),
        QStringLiteral("domain:yota.ru"),
        // Marketplaces, classifieds and grocery delivery.
        QStringLiteral("domain:ozon.ru"),
        QStringLiteral("domain:wildberries.ru"),
        QStringLiteral("domain:megamarket.ru"),
        QStringLiteral("domain:avito.ru"),
        QStringLiteral("domain:cian.ru"),
        QStringLiteral("domain:vkusvill.ru"),
        QStringLiteral("domain:samokat.ru"),
        // Search and maps.
        QStringLiteral("domain:yandex.ru"),
        QStringLiteral("domain:yandex.com"),
        QStringLiteral("domain:yandex.net"),
        QStringLiteral("domain:yastatic.net"),
        QStringLiteral("domain:2gis.ru"),
        // Social networks and mail.
        QStringLiteral("domain:vk.com"),
        QStringLiteral("domain:vk.ru"),
        QStringLiteral("domain:userapi.com"),
        QStringLiteral("domain:ok.ru"),
        QStringLiteral("domain:mail.ru"),
        QStringLiteral("domain:rambler.ru"),
        // Video and media.
        QStringLiteral("domain:rutube.ru"),
        QStringLiteral("domain:kinopoisk.ru"),
        QStringLiteral("domain:ivi.ru"),
        QStringLiteral("domain:dzen.ru"),
        // Messenger.
        QStringLiteral("domain:max.ru"),
    };
}

} // namespace qrion
