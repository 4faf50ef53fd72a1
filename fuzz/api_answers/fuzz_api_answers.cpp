#include "backend/api_answers.h"

#include <cstdint>
#include <stdexcept>

using qrion::ApiAnswers;

namespace {

template <typename Reader>
void read(Reader reader)
{
    try {
        reader();
    } catch (const std::invalid_argument &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto body = ApiAnswers::Json::parse(data, data + size, nullptr, false);
    if (body.is_discarded())
        return 0;
    read([&] { ApiAnswers::registration(body); });
    read([&] { ApiAnswers::accountState(body); });
    read([&] { ApiAnswers::payUrl(body); });
    read([&] { ApiAnswers::linkState(body); });
    read([&] { ApiAnswers::planList(body); });
    read([&] { ApiAnswers::supportReply(body); });
    read([&] { ApiAnswers::supportEnabled(body); });
    return 0;
}
