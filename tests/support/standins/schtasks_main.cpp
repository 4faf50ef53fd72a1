// Stand-in for the Windows `schtasks` tool: scheduled tasks live in the
// state folder ("tasks", by full name). It takes a task only as the real
// tool does reliably: `/Create /TN NAME /XML FILE [/F]` with the file in
// UTF-16 with its byte-order mark and a definition the schema accepts. What
// the Task Scheduler decides from a definition is stored with it: the
// settings a definition leaves out take their defaults (no start and a stop
// on batteries, a 72-hour run limit, below-normal priority), and a log-on
// trigger without a user fires at anyone's log-on. Names are matched
// without regard to case, a leading "\" optional.
//
// `/Run /TN NAME` starts a task on demand as the scheduler decides: never
// when its settings say "AllowStartOnDemand" false; otherwise for an
// administrator (root here) and for whoever the task's security descriptor
// lets run it, and without one, as Windows' default access does, for the
// task's own user. A caller that is not root is the user with the SID
// "S-1-22-1-" + uid. A start is counted in the task's "runs".
#include "standin_context.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <optional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

const QString kNotFound = QStringLiteral("ERROR: The system cannot find the file specified.\r\n");
const QString kSyntax = QStringLiteral("ERROR: Invalid syntax.\r\nType \"SCHTASKS /?\" for usage.\r\n");
const QString kMalformed = QStringLiteral("ERROR: The task XML is malformed.\r\n");
const QString kDenied = QStringLiteral("ERROR: Access is denied.\r\n");
const QString kNotOnDemand = QStringLiteral("ERROR: The task cannot be started on demand.\r\n");
const QString kNamespace = QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

const QSet<QString> kSettings{"AllowStartOnDemand",
                              "RestartOnFailure",
                              "MultipleInstancesPolicy",
                              "DisallowStartIfOnBatteries",
                              "StopIfGoingOnBatteries",
                              "AllowHardTerminate",
                              "StartWhenAvailable",
                              "NetworkProfileName",
                              "RunOnlyIfNetworkAvailable",
                              "WakeToRun",
                              "Enabled",
                              "Hidden",
                              "DeleteExpiredTaskAfter",
                              "IdleSettings",
                              "NetworkSettings",
                              "ExecutionTimeLimit",
                              "Priority",
                              "RunOnlyIfIdle",
                              "UseUnifiedSchedulingEngine",
                              "DisallowStartOnRemoteAppSession",
                              "MaintenanceSettings",
                              "Volatile"};

// Where in a definition each stored field comes from.
const QHash<QString, QString> kFields{{"Task/RegistrationInfo/SecurityDescriptor", "securityDescriptor"},
                                      {"Task/Triggers/LogonTrigger/UserId", "logonUser"},
                                      {"Task/Principals/Principal/UserId", "userId"},
                                      {"Task/Principals/Principal/LogonType", "logonType"},
                                      {"Task/Principals/Principal/RunLevel", "runLevel"},
                                      {"Task/Actions/Exec/Command", "command"},
                                      {"Task/Actions/Exec/Arguments", "arguments"},
                                      {"Task/Actions/Exec/WorkingDirectory", "workingDirectory"}};

QString option(const QStringList &args, const QString &name)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return args.at(i + 1);
    }
    return {};
}

bool has(const QStringList &args, const QString &name)
{
    return args.contains(name, Qt::CaseInsensitive);
}

QString fullName(const QString &name)
{
    return name.startsWith(QLatin1Char('\\')) ? name : QLatin1Char('\\') + name;
}

// The stored name that matches `name`, or nothing.
QString storedName(const QJsonObject &tasks, const QString &name)
{
    for (const QString &key : tasks.keys()) {
        if (key.compare(fullName(name), Qt::CaseInsensitive) == 0)
            return key;
    }
    return {};
}

QJsonObject tasksOf(const StandinContext &context)
{
    return context.state().value(QStringLiteral("tasks")).toObject();
}

void storeTasks(StandinContext &context, const std::function<void(QJsonObject &)> &change)
{
    context.updateState([&](QJsonObject &state) {
        QJsonObject tasks = state.value(QStringLiteral("tasks")).toObject();
        change(tasks);
        state.insert(QStringLiteral("tasks"), tasks);
    });
}

// The task a definition describes, with the scheduler's defaults filled in;
// an empty object when the definition is refused.
QJsonObject readDefinition(const QString &text)
{
    QJsonObject settings{{"AllowStartOnDemand", "true"},           {"DisallowStartIfOnBatteries", "true"},
                         {"StopIfGoingOnBatteries", "true"},       {"ExecutionTimeLimit", "PT72H"},
                         {"MultipleInstancesPolicy", "IgnoreNew"}, {"Priority", "7"}};
    QJsonObject task{{"logonType", "InteractiveToken"}, {"runLevel", "LeastPrivilege"}};
    QXmlStreamReader xml(text);
    QStringList path;
    bool logonTrigger = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            path.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.namespaceUri() != kNamespace)
            return {};
        path << xml.name().toString();
        const QString where = path.join(QLatin1Char('/'));
        if (path.size() == 1 && path.first() != QLatin1String("Task"))
            return {};
        if (where == QLatin1String("Task/Triggers/LogonTrigger"))
            logonTrigger = true;
        if (path.size() == 3 && path.at(1) == QLatin1String("Settings") && !kSettings.contains(path.last()))
            return {};
        if (path.size() == 3 && path.at(1) == QLatin1String("Settings") && path.last() != QLatin1String("IdleSettings")
            && path.last() != QLatin1String("RestartOnFailure") && path.last() != QLatin1String("NetworkSettings")
            && path.last() != QLatin1String("MaintenanceSettings")) {
            settings.insert(path.last(), xml.readElementText().trimmed());
            path.removeLast();
            continue;
        }
        if (kFields.contains(where)) {
            const QString value = xml.readElementText().trimmed();
            // Every field of the schema that names something is a non-empty string.
            if (value.isEmpty())
                return {};
            task.insert(kFields.value(where), value);
            path.removeLast();
        }
    }
    const QString runLevel = task.value(QStringLiteral("runLevel")).toString();
    if (xml.hasError() || !task.contains(QStringLiteral("command"))
        || (runLevel != QLatin1String("LeastPrivilege") && runLevel != QLatin1String("HighestAvailable")))
        return {};
    if (logonTrigger)
        task.insert(QStringLiteral("trigger"), QStringLiteral("logon"));
    task.insert(QStringLiteral("settings"), settings);
    return task;
}

int create(StandinContext &context, const QStringList &args)
{
    const QString name = option(args, QStringLiteral("/TN"));
    const QString file = option(args, QStringLiteral("/XML"));
    if (name.isEmpty() || file.isEmpty() || has(args, QStringLiteral("/SC")) || has(args, QStringLiteral("/TR"))) {
        StandinContext::err(kSyntax);
        return 1;
    }
    QFile definition(file);
    if (!definition.open(QIODevice::ReadOnly)) {
        StandinContext::err(kNotFound);
        return 1;
    }
    const QByteArray bytes = definition.readAll();
    if (!bytes.startsWith("\xFF\xFE")) {
        StandinContext::err(kMalformed);
        return 1;
    }
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QJsonObject task = readDefinition(text);
    if (task.isEmpty()) {
        StandinContext::err(kMalformed);
        return 1;
    }
    const QString existing = storedName(tasksOf(context), name);
    if (!existing.isEmpty() && !has(args, QStringLiteral("/F"))) {
        // The real tool asks on the console; with no one to answer, nothing changes.
        StandinContext::out(
            QStringLiteral("WARNING: The task name \"%1\" already exists. Do you want to replace it (Y/N)? ")
                .arg(name));
        return 1;
    }
    storeTasks(context, [&](QJsonObject &tasks) {
        tasks.remove(existing);
        tasks.insert(fullName(name), task);
    });
    StandinContext::out(
        QStringLiteral("SUCCESS: The scheduled task \"%1\" has successfully been created.\r\n").arg(name));
    return 0;
}

// The stored name of the task /TN names; empty, with the tool's error
// printed, when there is none.
QString namedTask(const StandinContext &context, const QStringList &args)
{
    const QString name = option(args, QStringLiteral("/TN"));
    const QString stored = name.isEmpty() ? QString() : storedName(tasksOf(context), name);
    if (stored.isEmpty())
        StandinContext::err(kNotFound);
    return stored;
}

int query(StandinContext &context, const QStringList &args)
{
    const QString stored = namedTask(context, args);
    if (stored.isEmpty())
        return 1;
    const qsizetype slash = stored.lastIndexOf(QLatin1Char('\\'));
    StandinContext::out(
        QStringLiteral("\r\nFolder: %1\r\n"
                       "TaskName                                 Next Run Time          Status\r\n"
                       "======================================== ====================== ===============\r\n"
                       "%2 N/A                    Ready\r\n")
            .arg(slash == 0 ? QStringLiteral("\\") : stored.left(slash), stored.mid(slash + 1).leftJustified(40)));
    return 0;
}

// Whether the caller may start `task` on demand: by the SDDL's allowing
// entries that carry an execute or all-access right, or by the defaults.
// The caller's account as a SID ("S-1-22-1-UID" for a POSIX account);
// nothing for an administrator (root), who passes every check.
std::optional<QString> callerSid()
{
#ifdef Q_OS_WIN
    // Where the stand-ins run on Windows, they run as the tests' administrator.
    return std::nullopt;
#else
    if (::getuid() == 0)
        return std::nullopt;
    return QStringLiteral("S-1-22-1-%1").arg(::getuid());
#endif
}

bool mayRun(const QJsonObject &task)
{
    const std::optional<QString> callerAccount = callerSid();
    if (!callerAccount)
        return true;
    const QString caller = *callerAccount;
    const QString descriptor = task.value(QStringLiteral("securityDescriptor")).toString();
    if (descriptor.isEmpty())
        return caller == task.value(QStringLiteral("userId")).toString();
    static const QRegularExpression entry(QStringLiteral("\\(A;[^;]*;([^;]*);[^;]*;[^;]*;([^)]*)\\)"));
    for (auto match = entry.globalMatch(descriptor); match.hasNext();) {
        const QRegularExpressionMatch ace = match.next();
        const QString rights = ace.captured(1);
        const bool runs = rights.contains(QLatin1String("FA")) || rights.contains(QLatin1String("GA"))
            || rights.contains(QLatin1String("FX")) || rights.contains(QLatin1String("GX"));
        if (runs && (ace.captured(2) == caller || ace.captured(2) == QLatin1String("WD")))
            return true;
    }
    return false;
}

int run(StandinContext &context, const QStringList &args)
{
    const QString stored = namedTask(context, args);
    if (stored.isEmpty())
        return 1;
    const QJsonObject task = tasksOf(context).value(stored).toObject();
    if (task.value(QStringLiteral("settings")).toObject().value(QStringLiteral("AllowStartOnDemand")).toString()
        == QLatin1String("false")) {
        StandinContext::err(kNotOnDemand);
        return 1;
    }
    if (!mayRun(task)) {
        StandinContext::err(kDenied);
        return 1;
    }
    storeTasks(context, [&](QJsonObject &tasks) {
        QJsonObject started = tasks.value(stored).toObject();
        started.insert(QStringLiteral("runs"), started.value(QStringLiteral("runs")).toInt() + 1);
        tasks.insert(stored, started);
    });
    StandinContext::out(QStringLiteral("SUCCESS: Attempted to run the scheduled task \"%1\".\r\n")
                            .arg(option(args, QStringLiteral("/TN"))));
    return 0;
}

int remove(StandinContext &context, const QStringList &args)
{
    const QString stored = namedTask(context, args);
    if (stored.isEmpty())
        return 1;
    const QString name = option(args, QStringLiteral("/TN"));
    if (!has(args, QStringLiteral("/F"))) {
        StandinContext::out(
            QStringLiteral("WARNING: Are you sure you want to remove the task \"%1\" (Y/N)? ").arg(name));
        return 1;
    }
    storeTasks(context, [&](QJsonObject &tasks) { tasks.remove(stored); });
    StandinContext::out(QStringLiteral("SUCCESS: The scheduled task \"%1\" was successfully deleted.\r\n").arg(name));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    StandinContext context(QStringLiteral("schtasks"), argc, argv);
    if (const auto failure = context.takeFailure())
        return StandinContext::fail(*failure);
    const QStringList &args = context.arguments();
    const QString command = args.value(0).toLower();
    if (command == QLatin1String("/create"))
        return create(context, args);
    if (command == QLatin1String("/query"))
        return query(context, args);
    if (command == QLatin1String("/delete"))
        return remove(context, args);
    if (command == QLatin1String("/run"))
        return run(context, args);
    StandinContext::err(kSyntax);
    return 1;
}
