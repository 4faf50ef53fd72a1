/*
 * Checks the sentences a user reads when something fails. A caught exception and the kind of
 * action that failed go through Problem::causeOf, which yields a Problem, and problemText turns
 * that into Russian text. The tables hold pairs of kind and exception because the text depends on
 * both: the same exception can read differently under another kind.
 */
#include "net/http_failure.h"
#include "problem_texts.h"
#include "storage/secure_storage.h"
#include "tunnel/tunnel_failure.h"

#include <gtest/gtest.h>

using namespace qrion;

// A kind that names its cause gets the cause's words after its sentence;
// the others stand alone.
TEST(ProblemTexts, CausesFollowTheirSentence)
{
    // The failure is held as an exception_ptr so that exceptions of unrelated types fit in one
    // table and still keep their own type for causeOf to tell apart.
    struct Case {
        const char *name;
        Problem::Kind kind;
        std::exception_ptr failure;
        QString text;
    };
    // Three shapes appear here: sentence and cause joined by a colon, the cause alone, and the
    // sentence alone. The unsaved StorageError shows how the kind decides: under requestFailed it
    // gives its own text with "disk full", under refreshFailed only the generic words follow the
    // sentence. The messages inside the HTTP failures, "slow" and "refused", never reach the text.
    const std::vector<Case> cases = {
        {"timeout while connecting", Problem::Kind::connectError,
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::receiveTimeout, QStringLiteral("slow"))),
         "Ошибка подключения: Сервер не отвечает. Проверь соединение и попробуй ещё раз."},
        {"no connection on refresh", Problem::Kind::refreshFailed,
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::connectionError, QStringLiteral("refused"))),
         "Не удалось обновить: Нет связи с сервером. Проверь интернет и попробуй ещё раз."},
        {"anything else, on its own", Problem::Kind::requestFailed, std::make_exception_ptr(std::runtime_error("boom")),
         "Что-то пошло не так. Попробуй позже."},
        {"no administrator rights", Problem::Kind::notElevated,
         std::make_exception_ptr(std::runtime_error("not elevated")),
         "Нет прав администратора: закрой Quellarion и запусти его от имени администратора."},
        {"no free local port while connecting", Problem::Kind::connectError,
         std::make_exception_ptr(TunnelFailure(TunnelFailure::Kind::noFreeLocalPorts, "no free ports")),
         "Ошибка подключения: Не удалось найти свободные локальные порты для подключения."},
        {"start at log-on from a folder others can change", Problem::Kind::requestFailed,
         std::make_exception_ptr(TunnelFailure(TunnelFailure::Kind::unprotectedProgramFolder, "folder")),
         "Автозапуск работает, только когда Quellarion установлен в папку, которую могут менять лишь администраторы "
         "(например, Program Files). Установи его через установщик."},
        {"a settings failure elsewhere stays generic", Problem::Kind::refreshFailed,
         std::make_exception_ptr(StorageError(StorageError::Kind::unsaved, "disk full", "disk full")),
         "Не удалось обновить: Что-то пошло не так. Попробуй позже."},
        {"a switch that could not be stored says why", Problem::Kind::requestFailed,
         std::make_exception_ptr(StorageError(StorageError::Kind::unsaved, "disk full", "disk full")),
         "Не удалось сохранить настройки: disk full"},
        {"a sentence without a cause", Problem::Kind::permissionStuck,
         std::make_exception_ptr(std::runtime_error("stuck")),
         "Запрос разрешения завис. Подожди секунду и нажми «Повторить»."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemText(Problem::causeOf(c.kind, c.failure)), c.text);
    }
}

// A start that stops on unreadable settings says why, naming where the
// unreadable file was kept or what the system said.
TEST(ProblemTexts, SettingsFailuresAtStartUp)
{
    using K = StorageError::Kind;
    // What the subject means depends on the kind: a path for keyLost, corrupt and stuck, the
    // system's own message for keyringUnavailable, unopenable and unsaved. With an empty subject
    // the colon goes too, as the two keyringUnavailable rows show.
    const struct {
        K kind;
        QString subject;
        QString text;
    } cases[] = {
        {K::keyringUnavailable, "", "Хранилище ключей недоступно"},
        {K::keyringUnavailable, "No keyring daemon", "Хранилище ключей недоступно: No keyring daemon"},
        {K::encryptionUnavailable, "", "Не удалось подготовить шифрование настроек"},
        {K::keyLost, "/d/settings.dat.unreadable-1",
         "Файл настроек нельзя прочитать без ключа, он сохранён как /d/settings.dat.unreadable-1"},
        {K::corrupt, "/d/settings.dat.unreadable-2",
         "Файл настроек повреждён, он сохранён как /d/settings.dat.unreadable-2"},
        {K::stuck, "/d/settings.dat", "Файл настроек нельзя прочитать и нельзя отложить: /d/settings.dat"},
        {K::unopenable, "Permission denied", "Не удалось открыть файл настроек: Permission denied"},
        {K::unsaved, "No space left on device", "Не удалось сохранить настройки: No space left on device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The third argument is the same in each case and appears in no expected text, so the
        // detail stays off the screen while the subject is shown.
        const auto failure = std::make_exception_ptr(StorageError(c.kind, c.subject, "detail"));
        EXPECT_EQ(problemText(Problem::causeOf(Problem::Kind::startupFailed, failure)), c.text);
    }
    // A start-up failure that is not a StorageError falls back to the generic sentence, with no
    // words about settings.
    EXPECT_EQ(
        problemText(Problem::causeOf(Problem::Kind::startupFailed, std::make_exception_ptr(std::runtime_error("x")))),
        "Что-то пошло не так. Попробуй позже.");
}

// While the kill switch's block holds with no tunnel, the text says so and
// how to lift it, after the connection's own sentence or alone.
TEST(ProblemTexts, TheBlocksSentenceFollowsTheConnectionsText)
{
    const QString blocked =
        "Kill Switch не пускает трафик мимо VPN. Нажми кнопку питания, чтобы отключить VPN и вернуть интернет.";
    // Built directly with no cause and empty strings, so that only the kind and the block flag can
    // shape the text.
    const Problem dropped(Problem::Kind::connectionDropped, Problem::Cause::none, QString(), QString());
    EXPECT_EQ(problemText(dropped), "VPN-соединение прервалось. Подключись снова.");
    // The flag is set on a new Problem, since `dropped` is const and keeps its own text. The
    // block's sentence follows after one space.
    EXPECT_EQ(problemText(dropped.withTrafficBlocked(true)), "VPN-соединение прервалось. Подключись снова. " + blocked);
    EXPECT_EQ(problemText(Problem(Problem::Kind::trafficBlocked, Problem::Cause::none, QString(), QString())), blocked);
    // This kind already consists of the block's sentence, so setting the flag as well must not
    // print it twice.
    EXPECT_EQ(problemText(Problem(Problem::Kind::trafficBlocked, Problem::Cause::none, QString(), QString())
                              .withTrafficBlocked(true)),
              blocked);
}
