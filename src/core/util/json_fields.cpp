#include "util/json_fields.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace qrion {
namespace {

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw std::invalid_argument(std::string("\"") + key + "\" must be " + expected);
}

const JsonFields::Json *find(const JsonFields::Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

const JsonFields::Json &JsonFields::object(const Json &value, const char *what)
{
    if (!value.is_object())
        wrongType(what, "an object");
    return value;
}

QString JsonFields::string(const Json &object, const char *key)
{
    const Json *value = find(JsonFields::object(object, "answer"), key);
    if (!value || !value->is_string())
        wrongType(key, "a string");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> JsonFields::nullableString(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a string or null");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> JsonFields::stringIfAny(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

bool JsonFields::isTrue(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

qint64 JsonFields::integer(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return 0;
    if (!value->is_number())
        wrongType(key, "a number");
    if (value->is_number_unsigned()) {
        const auto number = value->get<unsigned long long>();
        if (number > static_cast<unsigned long long>(std::numeric_limits<qint64>::max()))
            wrongType(key, "a number in range");
        return static_cast<qint64>(number);
    }
    if (value->is_number_integer())
        return value->get<long long>();
    // 2^63 is exact as a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    const double truncated = std::trunc(value->get<double>());
    if (!(truncated >= -kLimit && truncated < kLimit))
        wrongType(key, "a number in range");
    return static_cast<qint64>(truncated);
}

bool JsonFields::boolean(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || value->is_null())
        return false;
    if (!value->is_boolean())
        wrongType(key, "true or false");
    return value->get<bool>();
}

} // namespace qrion
