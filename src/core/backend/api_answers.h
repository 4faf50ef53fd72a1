#pragma once

#include "backend/plan.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace qrion {

// The backend's answers read into the client's records. Pure, so the
// readers can be fuzzed apart from the network code. A required field that
// is missing or of the wrong type raises std::invalid_argument.
class ApiAnswers {
public:
    using Json = nlohmann::ordered_json;

    struct Registration {
        QString accountToken;
        QString subUrl;
    };

    struct AccountState {
        bool active = false;
        bool autoRenew = false;
        std::optional<QString> subUrl;
        bool trialUsed = false;
    };

    struct LinkState {
        std::optional<QString> email;
        bool telegramLinked = false;
    };

    struct LegalUpdate {
        std::optional<QString> key;
        std::optional<QString> purposeShort;
        std::optional<QString> rest;
    };

    struct PlanList {
        bool cardEnabled = false;
        QList<Plan> plans;
        std::optional<LegalUpdate> legal; // when the answer carried a "legal" object
    };

    struct SupportReply {
        // Absent when the answer carries none; the screen has its own word.
        std::optional<QString> reply;
        std::optional<QString> subUrl;
    };

    static Registration registration(const Json &body);
    static AccountState accountState(const Json &body);
    static QString payUrl(const Json &body);
    static LinkState linkState(const Json &body);
    static PlanList planList(const Json &body);
    static SupportReply supportReply(const Json &body);
    static bool supportEnabled(const Json &body);
};

} // namespace qrion
