#include "net/http_failure.h"
#include "problem_texts.h"

#include <gtest/gtest.h>

using namespace qrion;

// A kind that names its cause gets the cause's words after its sentence;
// the others stand alone.
TEST(ProblemTexts, CausesFollowTheirSentence)
{
    struct Case {
        const char *name;
        Problem::Kind kind;
        std::exception_ptr failure;
        QString text;
    };
    const std::vector<Case> cases = {
        {"timeout while connecting", Problem::Kind::connectError,
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::receiveTimeout, QStringLiteral("slow"))),
         "Ошибка подключения: Сервер не отвечает. Проверь соединение и попробуй ещё раз."},
        {"no connection on refresh", Problem::Kind::refreshFailed,
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::connectionError, QStringLiteral("refused"))),
         "Не удалось обновить: Нет связи с сервером. Проверь интернет и попробуй ещё раз."},
        {"anything else, on its own", Problem::Kind::requestFailed,
         std::make_exception_ptr(std::runtime_error("boom")), "Что-то пошло не так. Попробуй позже."},
        {"the platform's own sentence", Problem::Kind::notElevated,
         std::make_exception_ptr(std::runtime_error("Запусти от имени администратора.")),
         "Запусти от имени администратора."},
        {"a sentence without a cause", Problem::Kind::permissionStuck,
         std::make_exception_ptr(std::runtime_error("stuck")),
         "Запрос разрешения завис. Подожди секунду и нажми «Повторить»."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemText(Problem::causeOf(c.kind, c.failure)), c.text);
    }
}
