/*
 * Turns a Problem into translated text for the user. The ...Source functions and settingsText hold
 * the literals, and shown() looks them up in the catalogue when a text is needed. problemText
 * chooses by kind: two kinds go to settingsText, the others get their sentence from kindSource,
 * followed by the cause if it ends in ": " and by the Kill Switch sentence if traffic is blocked.
 * humanizeError tells just the cause of an exception.
 */
#include "problem_texts.h"

#include <QCoreApplication>

namespace qrion {
namespace {

using Kind = Problem::Kind;
using Cause = Problem::Cause;

// The table's entries are the catalogue's source texts, shown as the
// catalogue has them.
QString shown(const char *source)
{
    // The source arrives as a variable, which the extraction tool cannot read, so each literal is
    // marked with QT_TRANSLATE_NOOP where it stands. The context here must match the one in those
    // marks. A text missing from the catalogue comes back as its source.
    return QCoreApplication::translate("ProblemTexts", source);
}

// Returns the source text, not yet translated; causeText passes it through shown().
const char *causeSource(Cause cause)
{
    switch (cause) {
    case Cause::timeout:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Сервер не отвечает. Проверь соединение и попробуй ещё раз.");
    case Cause::noConnection:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Нет связи с сервером. Проверь интернет и попробуй ещё раз.");
    case Cause::noFreeLocalPorts:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось найти свободные локальные порты для подключения.");
    case Cause::firewallRefused:
        return QT_TRANSLATE_NOOP(
            "ProblemTexts",
            "Windows не дал включить Kill Switch и защиту от утечек DNS. Подключение "
            "остановлено, чтобы трафик не шёл мимо VPN. Перезапусти Quellarion и попробуй ещё раз.");
    case Cause::unprotectedProgramFolder:
        return QT_TRANSLATE_NOOP(
            "ProblemTexts",
            "Автозапуск работает, только когда Quellarion установлен в папку, которую могут менять лишь "
            "администраторы (например, Program Files). Установи его через установщик.");
    case Cause::none:
    case Cause::other:
    // causeText returns the backend's words before it calls this function, so this case is here to
    // complete the switch.
    case Cause::backendWords:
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
    // Shared by the causes listed above and by a value outside the enum, so the caller never gets
    // a null pointer.
    return QT_TRANSLATE_NOOP("ProblemTexts", "Что-то пошло не так. Попробуй позже.");
}

// The backend's words are known only at run time and have no catalogue entry, so they are returned
// as they came. Any other cause goes through the table and the catalogue.
QString causeText(const Problem &problem)
{
    if (problem.cause() == Cause::backendWords)
        return problem.words();
    return shown(causeSource(problem.cause()));
}

// Why the settings could not be used, with the file's new name or the
// system's reason.
QString settingsText(const Problem &problem)
{
    // In the sentences below the words are put in through %1 instead of being appended, so a
    // translation can place them where its grammar needs them. A single arg() call is made for
    // each, so a "%1" inside the words themselves stays as it is.
    const QString &words = problem.words();
    switch (problem.cause()) {
    case Cause::keyringUnavailable:
        // With and without a reason are two separate source texts, so empty words do not leave a
        // colon at the end and each text can be translated whole.
        return words.isEmpty() ? shown(QT_TRANSLATE_NOOP("ProblemTexts", "Хранилище ключей недоступно"))
                               : shown(QT_TRANSLATE_NOOP("ProblemTexts", "Хранилище ключей недоступно: %1")).arg(words);
    case Cause::settingsEncryption:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось подготовить шифрование настроек"));
    case Cause::settingsKeyLost:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Файл настроек нельзя прочитать без ключа, он сохранён как %1"))
            .arg(words);
    case Cause::settingsCorrupt:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Файл настроек повреждён, он сохранён как %1")).arg(words);
    case Cause::settingsStuck:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Файл настроек нельзя прочитать и нельзя отложить: %1"))
            .arg(words);
    case Cause::settingsUnopenable:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось открыть файл настроек: %1")).arg(words);
    case Cause::settingsUnsaved:
        return shown(QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось сохранить настройки: %1")).arg(words);
    // Causes from outside the settings go on to causeText, so a requestFailed problem caused by a
    // lost connection still gets its own sentence.
    default:
        break;
    }
    return causeText(problem);
}

// One source text for two uses: kindSource returns it for Kind::trafficBlocked, and problemText
// appends it to other sentences. Both paths translate it through shown().
const char *blockedSource()
{
    return QT_TRANSLATE_NOOP("ProblemTexts",
                             "Kill Switch не пускает трафик мимо VPN. Нажми кнопку питания, чтобы отключить VPN и "
                             "вернуть интернет.");
}

// The sentence of a kind; a kind that names its cause ends in ": ".
const char *kindSource(Kind kind)
{
    // The sentences that end in ": " are asking for a cause. The ending is tested after
    // translation, so a catalogue entry has to keep the colon and the space; a translation without
    // them would be shown with no cause.
    switch (kind) {
    case Kind::settingsUnreadable:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось прочитать настройки: ");
    // Empty because problemText hands this kind to settingsText before it reaches the table;
    // requestFailed below is empty for the same reason.
    case Kind::startupFailed:
        return "";
    case Kind::serverSilent:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Сервер не отвечает. Проверь соединение и нажми «Повторить».");
    case Kind::accountSetupFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось подготовить аккаунт: ");
    case Kind::refreshFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось обновить: ");
    case Kind::resetFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось сбросить аккаунт: ");
    case Kind::deleteSubscriptionFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось удалить подписку: ");
    case Kind::cancelAutopayFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось отключить автопродление: ");
    case Kind::paymentFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось создать счёт: ");
    case Kind::plansFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось загрузить тарифы: ");
    case Kind::settingsUnsaved:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось сохранить настройки: ");
    case Kind::noSubscriptionLink:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Вставь ссылку-подписку.");
    case Kind::subscriptionLinkNotHttps:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Ссылка-подписка должна начинаться с https://");
    case Kind::subscriptionLoadFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось загрузить подписку: ");
    case Kind::linkHasNoSubscription:
        return QT_TRANSLATE_NOOP("ProblemTexts", "По ссылке нет активной подписки. Проверь ссылку.");
    case Kind::noAccessCode:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Вставь код доступа.");
    case Kind::restoreFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось восстановить аккаунт: ");
    case Kind::requestFailed:
        return "";
    case Kind::noSubscriptionYet:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Сначала оформи или восстанови подписку.");
    case Kind::subscriptionNotFound:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Подписка не найдена.");
    case Kind::noSubscription:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Нет активной подписки — оформи доступ.");
    case Kind::permissionRefused:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Нужно разрешение на VPN. Нажми «Повторить» и подтверди запрос.");
    case Kind::permissionStuck:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Запрос разрешения завис. Подожди секунду и нажми «Повторить».");
    case Kind::notElevated:
        return QT_TRANSLATE_NOOP("ProblemTexts",
                                 "Нет прав администратора: закрой Quellarion и запусти его от имени администратора.");
    case Kind::noServerReached:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось подключиться ни к одному серверу. Проверь интернет.");
    case Kind::connectFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось подключиться. Проверь интернет и попробуй ещё раз.");
    case Kind::connectError:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Ошибка подключения: ");
    case Kind::disconnectError:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Ошибка отключения: ");
    case Kind::reapplyFailed:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось применить настройки. Подключись заново.");
    case Kind::reapplyError:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Не удалось применить настройки: ");
    case Kind::connectionDropped:
        return QT_TRANSLATE_NOOP("ProblemTexts", "VPN-соединение прервалось. Подключись снова.");
    case Kind::connectionLost:
        return QT_TRANSLATE_NOOP("ProblemTexts", "VPN потерял связь. Проверь интернет и подключись снова.");
    case Kind::reconnectError:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Ошибка переподключения: ");
    case Kind::retrying:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Ни один сервер не отвечает — продолжаем попытки подключиться.");
    case Kind::retryingBlocked:
        return QT_TRANSLATE_NOOP("ProblemTexts",
                                 "Ни один сервер не отвечает — продолжаем попытки. Kill Switch не пускает трафик "
                                 "мимо VPN, пока связь не вернётся.");
    case Kind::nodeStoppedAnswering:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Сервер перестал отвечать. Выбери другую локацию и подключись снова.");
    case Kind::switchingNode:
        return QT_TRANSLATE_NOOP("ProblemTexts", "Сервер перестал отвечать — переключаемся");
    case Kind::trafficBlocked:
        return blockedSource();
    case Kind::connectedAtLaunch:
        return QT_TRANSLATE_NOOP("ProblemTexts", "VPN подключён при запуске.");
    }
    // A kind without a case gives an empty sentence, to which problemText adds no cause.
    return "";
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
    // Translation happens before the test on the next line, so what counts is the ending of the
    // text the user sees.
    const QString sentence = shown(kindSource(kind));
    // With refreshFailed and Cause::noConnection, "Не удалось обновить: " ends in ": " and is
    // followed by "Нет связи с сервером. …". With connectionLost the sentence is complete and the
    // cause is not told.
    const QString told = sentence.endsWith(QLatin1String(": ")) ? sentence + causeText(problem) : sentence;
    // Kind::trafficBlocked is left out because its own sentence is the one appended below. For
    // connectFailed while traffic is blocked, the user reads the failure, a space, and then the
    // Kill Switch sentence.
    if (!problem.trafficBlocked() || kind == Kind::trafficBlocked)
        return told;
    return told + QLatin1Char(' ') + shown(blockedSource());
}

// Has to run before Problem is asked for a text. Translation takes place on each call to
// problemText, so a translator installed later still takes effect for texts made after it.
void installProblemTexts()
{
    Problem::installTexts(&problemText);
}

// Sorts the exception into a cause through Problem::causeOf and tells that cause alone, without a
// sentence for the kind and without the Kill Switch addition. A settings cause gets the general
// sentence, because this path does not pass through settingsText.
QString humanizeError(const std::exception_ptr &error)
{
    return causeText(Problem::causeOf(Problem::Kind::requestFailed, error));
}

} // namespace qrion
