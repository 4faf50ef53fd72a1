// Stand-in for the Windows `reg` tool: values live in the state folder.
#include "standin_context.h"

namespace {

const QString kNotFound = QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\r\n");
const QString kDone = QStringLiteral("The operation completed successfully.\r\n\r\n");

QString option(const QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QJsonObject valuesOf(const StandinContext &context, const QString &key)
{
    return context.state().value(QStringLiteral("registry")).toObject().value(key).toObject();
}

void storeValues(StandinContext &context, const QString &key, const std::function<void(QJsonObject &)> &change)
{
    context.updateState([&](QJsonObject &state) {
        QJsonObject registry = state.value(QStringLiteral("registry")).toObject();
        QJsonObject values = registry.value(key).toObject();
        change(values);
        registry.insert(key, values);
        state.insert(QStringLiteral("registry"), registry);
    });
}

} // namespace

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("reg"), argc, argv);
    if (const auto failure = context.takeFailure())
        return StandinContext::fail(*failure);
    const QStringList &args = context.arguments();
    const QString command = args.value(0).toLower();
    const QString key = args.value(1);
    // "/ve" is the key's default value, listed by the real tool as "(Default)".
    const QString name = args.contains(QLatin1String("/ve")) ? QStringLiteral("(Default)") : option(args, QStringLiteral("/v"));
    if (key.isEmpty() || name.isEmpty()) {
        StandinContext::err(QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"));
        return 1;
    }

    if (command == QLatin1String("query")) {
        const QJsonObject value = valuesOf(context, key).value(name).toObject();
        if (value.isEmpty()) {
            StandinContext::err(kNotFound);
            return 1;
        }
        StandinContext::out(QStringLiteral("\r\n%1\r\n    %2    %3    %4\r\n\r\n")
                                .arg(key, name, value.value(QStringLiteral("type")).toString(),
                                     value.value(QStringLiteral("data")).toString()));
        return 0;
    }
    if (command == QLatin1String("add")) {
        if (!args.contains(QLatin1String("/f")) && valuesOf(context, key).contains(name)) {
            StandinContext::out(QStringLiteral("Value %1 exists, overwrite(Yes/No)? ").arg(name));
            return 1;
        }
        const QString type = option(args, QStringLiteral("/t"));
        const QJsonObject value{{"type", type.isEmpty() ? QStringLiteral("REG_SZ") : type},
                                {"data", option(args, QStringLiteral("/d"))}};
        storeValues(context, key, [&](QJsonObject &values) { values.insert(name, value); });
        StandinContext::out(kDone);
        return 0;
    }
    if (command == QLatin1String("delete")) {
        if (!valuesOf(context, key).contains(name)) {
            StandinContext::err(kNotFound);
            return 1;
        }
        storeValues(context, key, [&](QJsonObject &values) { values.remove(name); });
        StandinContext::out(kDone);
        return 0;
    }
    StandinContext::err(QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"));
    return 1;
}
