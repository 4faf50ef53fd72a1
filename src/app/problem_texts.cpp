/*
 * Turns a Problem into the Russian text the user reads. problemText chooses by kind: two kinds go
 * straight to settingsText, the others take a sentence from kindText, and a sentence that ends in
 * ": " gets the cause from causeText after it. A blocked connection adds the Kill Switch sentence
 * at the end. humanizeError starts from an exception instead and tells the cause alone. Nothing
 * here keeps state; installProblemTexts has to run before Problem can use these words.
 */
#include "problem_texts.h"

namespace qrion {
namespace {

using Kind = Problem::Kind;
using Cause = Problem::Cause;

// Reads the cause and, for backendWords, the words, which pass through unchanged. A cause without
// a sentence of its own gets the general one at the end, so a caller can append the result without
// checking for a missing case.
QString causeText(const Problem &problem)
{
    switch (problem.cause()) {
    case Cause::backendWords:
        return problem.words();
    case Cause::timeout:
        return QStringLiteral("Сервер не отвечает. Проверь соединение и попробуй ещё раз.");
    case Cause::noConnection:
        return QStringLiteral("Нет связи с сервером. Проверь интернет и попробуй ещё раз.");
    case Cause::noFreeLocalPorts:
        return QStringLiteral("Не удалось найти свободные локальные порты для подключения.");
    case Cause::firewallRefused:
        return QStringLiteral("Windows не дал включить Kill Switch и защиту от утечек DNS. Подключение "
                              "остановлено, чтобы трафик не шёл мимо VPN. Перезапусти Quellarion и попробуй ещё раз.");
    case Cause::unprotectedProgramFolder:
        return QStringLiteral("Автозапуск работает, только когда Quellarion установлен в папку, которую могут менять лишь "
                              "администраторы (например, Program Files). Установи его через установщик.");
    // These causes are listed instead of covered by a default label, so a compiler that warns
    // about unhandled enumerators can point here when Cause grows.
    case Cause::none:
    case Cause::other:
    // The settings' own causes are told only where the start stops on them
    // (settingsText).
    case Cause::keyringUnavailable:
    case Cause::settingsEncryption:
    case Cause::settingsKeyLost:
    case Cause::settingsCorrupt:
    case Cause::settingsStuck:
    case Cause::settingsUnopenable:
    case Cause::settingsUnsaved:
        break;
    }
    return QStringLiteral("Что-то пошло не так. Попробуй позже.");
}

// Why the settings could not be used, with the file's new name or the
// system's reason.
QString settingsText(const Problem &problem)
{
    const QString &words = problem.words();
    switch (problem.cause()) {
    case Cause::keyringUnavailable:
        // The colon is added only when a reason follows, so empty words give a sentence without a
        // dangling ": ".
        return QStringLiteral("Хранилище ключей недоступно") + (words.isEmpty() ? QString() : QStringLiteral(": ") + words);
    case Cause::settingsEncryption: return QStringLiteral("Не удалось подготовить шифрование настроек");
    case Cause::settingsKeyLost: return QStringLiteral("Файл настроек нельзя прочитать без ключа, он сохранён как ") + words;
    case Cause::settingsCorrupt: return QStringLiteral("Файл настроек повреждён, он сохранён как ") + words;
    case Cause::settingsStuck: return QStringLiteral("Файл настроек нельзя прочитать и нельзя отложить: ") + words;
    case Cause::settingsUnopenable: return QStringLiteral("Не удалось открыть файл настроек: ") + words;
    case Cause::settingsUnsaved: return QStringLiteral("Не удалось сохранить настройки: ") + words;
    // A cause that has nothing to do with settings falls through to causeText. A requestFailed
    // problem caused by a timeout is therefore told as a silent server, not as a settings failure.
    default:
        break;
    }
    return causeText(problem);
}

// Used in two places: as the whole sentence of Kind::trafficBlocked, and as the addition
// problemText puts after other sentences while traffic is blocked.
QString blockedText()
{
    return QStringLiteral("Kill Switch не пускает трафик мимо VPN. Нажми кнопку питания, чтобы отключить VPN и "
                          "вернуть интернет.");
}

// The sentence of a kind; a kind that names its cause ends in ": ".
QString kindText(Kind kind)
{
    // The ending ": " is a signal as well as punctuation: problemText tests for exactly these two
    // characters. A sentence that loses the space after its colon would be shown without its
    // cause, and one that gains ": " would have a cause appended.
    switch (kind) {
    case Kind::settingsUnreadable: return QStringLiteral("Не удалось прочитать настройки: ");
    // problemText returns before it asks for this kind, as it does for requestFailed below; the
    // empty entries keep the switch complete.
    case Kind::startupFailed: return QString();
    case Kind::serverSilent: return QStringLiteral("Сервер не отвечает. Проверь соединение и нажми «Повторить».");
    case Kind::accountSetupFailed: return QStringLiteral("Не удалось подготовить аккаунт: ");
    case Kind::refreshFailed: return QStringLiteral("Не удалось обновить: ");
    case Kind::resetFailed: return QStringLiteral("Не удалось сбросить аккаунт: ");
    case Kind::deleteSubscriptionFailed: return QStringLiteral("Не удалось удалить подписку: ");
    case Kind::cancelAutopayFailed: return QStringLiteral("Не удалось отключить автопродление: ");
    case Kind::paymentFailed: return QStringLiteral("Не удалось создать счёт: ");
    case Kind::plansFailed: return QStringLiteral("Не удалось загрузить тарифы: ");
    case Kind::settingsUnsaved: return QStringLiteral("Не удалось сохранить настройки: ");
    case Kind::noSubscriptionLink: return QStringLiteral("Вставь ссылку-подписку.");
    case Kind::subscriptionLinkNotHttps: return QStringLiteral("Ссылка-подписка должна начинаться с https://");
    case Kind::subscriptionLoadFailed: return QStringLiteral("Не удалось загрузить подписку: ");
    case Kind::linkHasNoSubscription: return QStringLiteral("По ссылке нет активной подписки. Проверь ссылку.");
    case Kind::noAccessCode: return QStringLiteral("Вставь код доступа.");
    case Kind::restoreFailed: return QStringLiteral("Не удалось восстановить аккаунт: ");
    case Kind::requestFailed: return QString();
    case Kind::noSubscriptionYet: return QStringLiteral("Сначала оформи или восстанови подписку.");
    case Kind::subscriptionNotFound: return QStringLiteral("Подписка не найдена.");
    case Kind::noSubscription: return QStringLiteral("Нет активной подписки — оформи доступ.");
    case Kind::permissionRefused: return QStringLiteral("Нужно разрешение на VPN. Нажми «Повторить» и подтверди запрос.");
    case Kind::permissionStuck: return QStringLiteral("Запрос разрешения завис. Подожди секунду и нажми «Повторить».");
    case Kind::notElevated:
        return QStringLiteral("Нет прав администратора: закрой Quellarion и запусти его от имени администратора.");
    case Kind::noServerReached: return QStringLiteral("Не удалось подключиться ни к одному серверу. Проверь интернет.");
    case Kind::connectFailed: return QStringLiteral("Не удалось подключиться. Проверь интернет и попробуй ещё раз.");
    case Kind::connectError: return QStringLiteral("Ошибка подключения: ");
    case Kind::disconnectError: return QStringLiteral("Ошибка отключения: ");
    case Kind::reapplyFailed: return QStringLiteral("Не удалось применить настройки. Подключись заново.");
    case Kind::reapplyError: return QStringLiteral("Не удалось применить настройки: ");
    case Kind::connectionDropped: return QStringLiteral("VPN-соединение прервалось. Подключись снова.");
    case Kind::connectionLost: return QStringLiteral("VPN потерял связь. Проверь интернет и подключись снова.");
    case Kind::reconnectError: return QStringLiteral("Ошибка переподключения: ");
    case Kind::retrying: return QStringLiteral("Ни один сервер не отвечает — продолжаем попытки подключиться.");
    case Kind::retryingBlocked:
        return QStringLiteral("Ни один сервер не отвечает — продолжаем попытки. Kill Switch не пускает трафик "
                              "мимо VPN, пока связь не вернётся.");
    case Kind::nodeStoppedAnswering:
        return QStringLiteral("Сервер перестал отвечать. Выбери другую локацию и подключись снова.");
    case Kind::switchingNode: return QStringLiteral("Сервер перестал отвечать — переключаемся");
    case Kind::trafficBlocked: return blockedText();
    case Kind::connectedAtLaunch: return QStringLiteral("VPN подключён при запуске.");
    }
    // A kind without a case gives an empty sentence. It does not end in ": ", so problemText adds
    // no cause to it.
    return QString();
}

} // namespace

QString problemText(const Problem &problem)
{
    const Kind kind = problem.kind();
    // Why the settings could not be read at start-up, told alone.
    if (kind == Kind::startupFailed)
        return settingsText(problem);
    // A request on its own (a switch stored, say) names a settings failure.
    if (kind == Kind::requestFailed)
        return settingsText(problem);
    // The two returns above come first because those kinds have no sentence here. They also skip
    // the blocked sentence added below.
    const QString sentence = kindText(kind);
    // For connectError with Cause::timeout, the sentence "Ошибка подключения: " ends in ": ", so
    // "Сервер не отвечает. …" is joined to it. For connectFailed the sentence ends in a full stop
    // and the cause is left out.
    const QString told = sentence.endsWith(QLatin1String(": ")) ? sentence + causeText(problem) : sentence;
    // Kind::trafficBlocked already is the Kill Switch sentence, so without this exception it would
    // be told twice.
    if (!problem.trafficBlocked() || kind == Kind::trafficBlocked)
        return told;
    return told + QLatin1Char(' ') + blockedText();
}

// Passes a pointer to a free function without state, so there is no object the caller has to keep
// alive.
void installProblemTexts()
{
    Problem::installTexts(&problemText);
}

// causeText looks at the cause and the words but not at the kind, so requestFailed adds no
// sentence of its own. Settings causes get the general sentence here, because settingsText is not
// asked.
QString humanizeError(const std::exception_ptr &error)
{
    return causeText(Problem::causeOf(Problem::Kind::requestFailed, error));
}

} // namespace qrion
