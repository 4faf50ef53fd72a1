#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace qrion {

// Strict reading of answer fields. A required field that is missing or of
// the wrong JSON type raises std::invalid_argument naming the key.
class JsonFields {
public:
    using Json = nlohmann::ordered_json;

    static const Json &object(const Json &value, const char *what);
    static QString string(const Json &object, const char *key);
    // A string or null; any other type fails; absent gives none.
    static std::optional<QString> nullableString(const Json &object, const char *key);
    // The value when it is a string, none for anything else.
    static std::optional<QString> stringIfAny(const Json &object, const char *key);
    // True only for the JSON value true (a non-object gives false).
    static bool isTrue(const Json &object, const char *key);
    // Any JSON number within 64 bits, truncated toward zero; absent or null
    // gives 0.
    static qint64 integer(const Json &object, const char *key);
    // A JSON boolean; absent or null gives false.
    static bool boolean(const Json &object, const char *key);
};

} // namespace qrion
