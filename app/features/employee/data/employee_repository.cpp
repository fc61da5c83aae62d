/*
 * Turns staff and HR operations into REST calls, and their answers into typed results or error
 * texts. Writes other than the bulk imports and the photo upload list their fields as BodyField,
 * have orderedJson write the bytes and send them through rawJsonRequest. The answer then goes to a
 * read or saved helper, which words a failure by its Rule and otherwise parses the body. Where a
 * KeyedWrite is passed in, a failure is noted on it before the answer becomes a result, because
 * the result keeps only text. The repository holds nothing but the shared client.
 */
#include "features/employee/data/employee_repository.h"

#include <QJsonValue>
#include <QUrlQuery>

#include <cmath>

#include "core/network/http_client.h"
#include "core/network/json_text.h"
#include "core/network/network_providers.h"
#include "features/auth/models/json_reader.h"

const Provider<std::shared_ptr<EmployeeRepository>> employeeRepositoryProvider(
    QStringLiteral("employeeRepositoryProvider"),
    [](Ref& ref) { return std::make_shared<EmployeeRepository>(ref.watch(dioProvider)); });

namespace {

// Picks the wording of a failed request. The two rules differ only for a BadResponse: for every
// other kind failureText composes the fixed text and the description under either rule.
enum class Rule {
    ServerFirst,  // the server's "error" text alone, else the fixed text
    Composed,     // always the fixed text and the failure's description
};

// The failure in words. No answer at all always says "connection error" (with the socket's own
// words), which the staff list reads as being offline.
QString describe(const HttpError& error)
{
    // A connect timeout shares the "connection error" prefix, while a receive timeout has its own,
    // so a server that was reached but answered slowly is not read as offline. Changing these
    // prefixes changes what the staff list recognises.
    switch (error.kind) {
    case HttpError::Kind::ConnectionError:
        return QStringLiteral("connection error: %1").arg(error.message);
    case HttpError::Kind::ConnectionTimeout:
        return QStringLiteral("connection error: timed out (%1)").arg(error.message);
    case HttpError::Kind::ReceiveTimeout:
        return QStringLiteral("receive timeout: %1").arg(error.message);
    case HttpError::Kind::BadResponse:
        return QStringLiteral("bad response: %1").arg(error.message);
    case HttpError::Kind::AnswerTooLarge:
        return QStringLiteral("answer too large: %1").arg(error.message);
    case HttpError::Kind::Cancel:
        return QStringLiteral("request cancelled");
    case HttpError::Kind::Unknown:
        break;
    }
    // Unknown ends up here. The stand-alone wording keeps failureText from ending in a bare colon
    // when the error carries no message.
    return error.message.isEmpty() ? QStringLiteral("unknown error") : error.message;
}

// Under ServerFirst a bad response with the body {"error": "Name taken"} gives just "Name taken".
// A ConnectionError with the message "refused" gives "Failed to create user: connection error:
// refused" under both rules.
QString failureText(const HttpError& error, const QString& fixed, Rule rule)
{
    if (rule == Rule::ServerFirst && error.kind == HttpError::Kind::BadResponse) {
        // The response may be absent, or its body may be something other than an object, such as
        // an HTML error page; both fall through to the fixed text.
        if (error.response && error.response->data.isObject()) {
            const QJsonValue text = error.response->data.toObject().value(QLatin1String("error"));
            // An "error" that is a number, an object or null is not shown; only a text replaces
            // the fixed wording.
            if (text.isString())
                return text.toString();
        }
        return fixed;
    }
    return fixed + QStringLiteral(": ") + describe(error);
}

// Words a request that was answered but whose body could not be used, in the same "fixed:
// description" shape that failureText composes, so callers see one format for both.
QString readFailure(const QString& fixed, const QString& description)
{
    return fixed + QStringLiteral(": ") + description;
}

// Every readable record of a list; the unreadable ones are named in the list (and the log), never
// the reason the whole list fails.
template <class T, class Reader>
Result<RecordList<T>> readList(const QJsonValue& data, const QString& fixed, Reader reader)
{
    // An error at this point concerns the answer as a whole, not a single record, and is given the
    // fixed text as its prefix like the other failures.
    Result<RecordList<T>> items = readRecordAnswer<T>(data, fixed, reader);
    if (!items)
        return Err(readFailure(fixed, items.error()));
    return items;
}

// The common ending of the list requests: a failed request is worded by `rule`, an answered one is
// parsed record by record. T needs a static fromJson that takes a QJsonObject and returns a
// Result.
template <class T>
Result<RecordList<T>> readRecords(const HttpResult& answer, const QString& fixed, Rule rule)
{
    if (!answer)
        return Err(failureText(answer.error(), fixed, rule));
    return readList<T>(answer->data, fixed, [](const QJsonObject& o) { return T::fromJson(o); });
}

// Used where the body must be an object. Without the explicit check toObject() would turn an array
// or a text into an empty object, and the caller would report a missing key instead of the wrong
// shape.
Result<QJsonObject> readObject(const HttpResult& answer, const QString& fixed, Rule rule)
{
    if (!answer)
        return Err(failureText(answer.error(), fixed, rule));
    if (!answer->data.isObject())
        return Err(readFailure(fixed, QStringLiteral("the answer is not an object")));
    return answer->data.toObject();
}

// A bulk import's answer. A 2xx means the back office took the rows: one without counts is read
// as every row sent taken, not as a failure that invites importing the same rows again.
Result<QJsonObject> readBulk(const HttpResult& answer, const QString& fixed, qsizetype sent)
{
    if (!answer)
        return Err(failureText(answer.error(), fixed, Rule::ServerFirst));
    // toObject() yields an empty object for a body of any other type, so an empty or non-object
    // answer takes the path without counts below.
    const QJsonObject result = answer->data.toObject();
    // One count is enough to return the object untouched, so a caller must be ready for the other
    // count to be missing.
    if (result.contains(QLatin1String("success_count")) || result.contains(QLatin1String("error_count")))
        return result;
    // With 40 rows sent and the body {"message": "ok"}, this gives success_count 40, error_count 0
    // and an empty errors list. An "errors" array that came without counts is still handed on.
    return QJsonObject{{QStringLiteral("success_count"), sent},
                       {QStringLiteral("error_count"), 0},
                       {QStringLiteral("errors"), result.value(QLatin1String("errors")).toArray()}};
}

// For writes whose answer body is of no interest: it is not looked at, so even an unexpected body
// counts as success once the request itself succeeded.
VoidResult readNothing(const HttpResult& answer, const QString& fixed, Rule rule)
{
    if (!answer)
        return Err(failureText(answer.error(), fixed, rule));
    return {};
}

// A JSON object written with its keys in the order given (QJsonObject sorts them). A `real`
// field is written as a decimal number even when whole ("3500000.0").
struct BodyField {
    // Written as given: orderedJson does not look for duplicates, so a key listed twice appears
    // twice in the body.
    QString key;
    QJsonValue value;
    // Has an effect only on a number; a null or text value is encoded the usual way even when this
    // is set.
    bool real = false;
};

// The fields name = "A" and base_salary = 3500000 with `real` set become
// {"name":"A","base_salary":3500000.0}. An empty list gives {}.
QByteArray orderedJson(const QList<BodyField>& fields)
{
    QByteArray out("{");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const BodyField& field = fields.at(i);
        if (i > 0)
            out += ',';
        // The key takes the same encoder as the values, so it is quoted and escaped by the same
        // rules as any text.
        out += encodeJson(QJsonValue(field.key));
        out += ':';
        const double number = field.value.toDouble();
        // Only whole numbers need the added decimal: 3500000 becomes 3500000.0, while 1234.5
        // already has its fraction and goes to encodeJson. Values of 1e15 and above, and those
        // that are not finite, are left to encodeJson as well. Below that limit a double holds
        // every whole number exactly, so one decimal loses nothing.
        if (field.real && field.value.isDouble() && std::isfinite(number) && number == std::trunc(number)
            && std::abs(number) < 1e15)
            out += QByteArray::number(number, 'f', 1);
        else
            out += encodeJson(field.value);
    }
    out += '}';
    return out;
}

// The account a 2xx answer saved; none when its body does not read as one. The back office has
// stored it whatever the body holds, so that is no failure inviting a second save.
Result<std::optional<User>> savedUser(const HttpResult& answer, const QString& fixed)
{
    // Only a failed request becomes an error here; from this point on the account counts as saved.
    if (!answer)
        return Err(failureText(answer.error(), fixed, Rule::ServerFirst));
    // The empty error merely marks a body that is not an object. Its text is dropped by the return
    // below, as is the reason from User::fromJson, so neither reaches the caller.
    Result<User> user = answer->data.isObject() ? User::fromJson(answer->data.toObject())
                                                : Result<User>(Err(QString()));
    return user ? std::optional<User>(std::move(*user)) : std::optional<User>();
}

// The shift a 2xx answer saved; the shift as sent when the body does not read as one.
Result<WorkShift> savedShift(const HttpResult& answer, const QString& fixed, const WorkShift& sent)
{
    // Shifts use the Composed rule where accounts use ServerFirst, so a refused shift shows the
    // fixed text and the description, not the server's own "error" text.
    if (!answer)
        return Err(failureText(answer.error(), fixed, Rule::Composed));
    Result<WorkShift> shift = answer->data.isObject() ? WorkShift::fromJson(answer->data.toObject())
                                                      : Result<WorkShift>(Err(QString()));
    // When `sent` is returned, its id is the one the caller supplied, not one read from the back
    // office. updateWorkShift sets the id beforehand for this reason.
    return shift ? *shift : sent;
}

using auth::detail::integerOrNull;
using auth::detail::textOrNull;

// Builds a request whose body is sent as ready bytes. Passing a QJsonObject instead would sort the
// keys and lose the ".0" that orderedJson wrote.
RequestOptions rawJsonRequest(const QString& method, const QString& path, QByteArray body,
                              const KeyedWrite& write = {})
{
    // The options of `write` are the starting point and the rest is filled in on top; assigning
    // them later would overwrite the method, path and body. Calls without a key use a default
    // KeyedWrite.
    RequestOptions options = write.options();
    options.method = method;
    options.path = path;
    options.rawBody = std::move(body);
    return options;
}

// Takes the values from WorkShift::toJson but sets the order itself, since the QJsonObject it gets
// back has them sorted as branch_id, end_time, name, start_time. The id is not part of the body;
// an update names it in the path.
QByteArray workShiftBody(const WorkShift& shift)
{
    const QJsonObject json = shift.toJson();
    QList<BodyField> fields;
    // A field added to toJson is sent only if its key is added to this list too.
    for (const char* key : {"name", "start_time", "end_time", "branch_id"})
        fields.append(BodyField{QString::fromLatin1(key), json.value(QLatin1String(key))});
    return orderedJson(fields);
}

// The part of a path after its last slash or backslash.
QString baseName(const QString& path)
{
    // Both separators are looked for, so a Windows path with mixed slashes works: "C:\pics/a.jpg"
    // gives "a.jpg". Without any separator both searches return -1 and the whole text is kept; a
    // path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// `withUser` decides whether the userId filter may be sent at all: getMyAttendance passes false,
// so a userId left in the query has no effect there.
QUrlQuery attendanceQuery(const AttendanceQuery& filters, bool withUser)
{
    QUrlQuery query;
    // The test is for presence, not content: a filter that holds an empty text is still sent, as
    // "start_date=".
    if (filters.startDate)
        query.addQueryItem(QStringLiteral("start_date"), *filters.startDate);
    if (filters.endDate)
        query.addQueryItem(QStringLiteral("end_date"), *filters.endDate);
    if (filters.status)
        query.addQueryItem(QStringLiteral("status"), *filters.status);
    if (withUser && filters.userId)
        query.addQueryItem(QStringLiteral("user_id"), QString::number(*filters.userId));
    return query;
}

} // namespace

// The client must not be null, since the operations use it without a check. It is shared, so it
// stays alive as long as the repository does.
EmployeeRepository::EmployeeRepository(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) {}

// ---- Staff accounts and photos -------------------------------------------------------------------

QCoro::Task<Result<RecordList<User>>> EmployeeRepository::getUsers()
{
    const QString fixed = QStringLiteral("Failed to fetch users");
    const HttpResult answer = co_await m_client->get(QStringLiteral("/users"));
    // Composed keeps the description in the text for every kind of failure, including the
    // "connection error" wording by which the staff list knows it is offline.
    if (!answer)
        co_return Err(failureText(answer.error(), fixed, Rule::Composed));
    co_return readList<User>(answer->data, fixed, [](const QJsonObject& o) { return User::fromJson(o); });
}

// Sends the whole account under the key of `write`. Success without a value means that the account
// was stored but could not be read back, so callers must not treat it as a failure and create it
// again.
QCoro::Task<Result<std::optional<User>>> EmployeeRepository::createUser(EmployeeAccountInput input, KeyedWrite write)
{
    const QString fixed = QStringLiteral("Failed to create user");
    // Every key is written, also for values that were not given: those pass through integerOrNull
    // or textOrNull instead of being left out. The `true` on base_salary sets `real`, so a whole
    // salary is sent with a decimal.
    const QList<BodyField> fields{
        {QStringLiteral("username"), input.username},
        {QStringLiteral("password"), input.password},
        {QStringLiteral("full_name"), input.fullName},
        {QStringLiteral("role"), input.role},
        {QStringLiteral("branch_id"), integerOrNull(input.branchId)},
        {QStringLiteral("position"), textOrNull(input.position)},
        {QStringLiteral("base_salary"), input.baseSalary, true},
        {QStringLiteral("join_date"), textOrNull(input.joinDate)},
        {QStringLiteral("bank_name"), textOrNull(input.bankName)},
        {QStringLiteral("bank_account_no"), textOrNull(input.bankAccountNo)},
        {QStringLiteral("bank_holder"), textOrNull(input.bankHolder)},
        {QStringLiteral("identity_no"), textOrNull(input.identityNo)},
    };
    RequestOptions options =
        rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/users"), orderedJson(fields), write);
    const HttpResult answer = co_await m_client->request(std::move(options));
    // This has to happen while the HttpError is still at hand: savedUser reduces it to a text,
    // from which the kind of failure can no longer be told.
    if (!answer)
        write.noteFailure(answer.error());
    co_return savedUser(answer, fixed);
}

// Unlike createUser it leaves out the password and the join date when they are empty; the
// remaining fields are sent on every call. A caller changing one value must therefore pass the
// current ones for the others, because an absent optional is not skipped.
QCoro::Task<Result<std::optional<User>>> EmployeeRepository::updateUser(qint64 id, EmployeeAccountInput input)
{
    const QString fixed = QStringLiteral("Failed to update user");
    QList<BodyField> fields{
        {QStringLiteral("username"), input.username},
        {QStringLiteral("full_name"), input.fullName},
    };
    // With an empty password the key itself is missing from the body, so the request does not
    // carry an empty password.
    if (!input.password.isEmpty())
        fields.append({QStringLiteral("password"), input.password});
    fields.append({QStringLiteral("role"), input.role});
    fields.append({QStringLiteral("branch_id"), integerOrNull(input.branchId)});
    fields.append({QStringLiteral("position"), textOrNull(input.position)});
    fields.append({QStringLiteral("base_salary"), input.baseSalary, true});
    fields.append({QStringLiteral("bank_name"), textOrNull(input.bankName)});
    fields.append({QStringLiteral("bank_account_no"), textOrNull(input.bankAccountNo)});
    fields.append({QStringLiteral("bank_holder"), textOrNull(input.bankHolder)});
    fields.append({QStringLiteral("identity_no"), textOrNull(input.identityNo)});
    // An empty join date would be stored as an empty text; without the key the stored date stays.
    if (input.joinDate && !input.joinDate->isEmpty())
        fields.append({QStringLiteral("join_date"), *input.joinDate});
    RequestOptions options =
        rawJsonRequest(QStringLiteral("PUT"), QStringLiteral("/users/%1").arg(id), orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return savedUser(answer, fixed);
}

// Yields true or an error, never false.
QCoro::Task<Result<bool>> EmployeeRepository::deleteUser(qint64 id, KeyedWrite write)
{
    // The options of `write` are not sent with this request; it serves only to record the failure
    // below.
    const HttpResult answer = co_await m_client->del(QStringLiteral("/users/%1").arg(id));
    if (!answer)
        write.noteFailure(answer.error());
    // The body of the answer is ignored, and a refusal is worded by the Composed rule, so the
    // server's own "error" text is not quoted alone.
    const VoidResult done = readNothing(answer, QStringLiteral("Failed to delete user"), Rule::Composed);
    if (!done)
        co_return Err(done.error());
    co_return true;
}

// Uploads the file as a multipart form and yields the URL from the answer, which can then be
// passed to submitAttendance as its photoUrl. That makes the upload the first of the two steps.
QCoro::Task<Result<QString>> EmployeeRepository::uploadAttendancePhoto(QString filePath)
{
    const QString fixed = QStringLiteral("Failed to upload photo");
    MultipartForm form;
    MultipartFile file;
    file.field = QStringLiteral("image");
    file.filePath = filePath;
    // The form's file name is the last part of the path only, so the folders of the device do not
    // appear in it.
    file.fileName = baseName(filePath);
    form.files.append(file);
    const HttpResult answer = co_await m_client->upload(QStringLiteral("/upload"), std::move(form));
    const Result<QJsonObject> object = readObject(answer, fixed, Rule::Composed);
    if (!object)
        co_return Err(object.error());
    const QJsonValue url = object->value(QLatin1String("url"));
    // value() gives an undefined value for a missing key, so a missing, null or numeric url all
    // fail here. Calling toString() directly would hand back an empty URL as if the upload had
    // worked.
    if (!url.isString())
        co_return Err(readFailure(fixed, QStringLiteral("the answer holds no \"url\" text")));
    co_return url.toString();
}

// ---- Attendance ----------------------------------------------------------------------------------

QCoro::Task<Result<RecordList<Attendance>>> EmployeeRepository::getMyAttendance(AttendanceQuery query)
{
    // `false` keeps a userId in the filters out of the query; this path is asked only for the
    // caller's own records.
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/attendance/me"), attendanceQuery(query, false));
    co_return readRecords<Attendance>(answer, QStringLiteral("Failed to fetch attendance logs"), Rule::ServerFirst);
}

QCoro::Task<Result<RecordList<Attendance>>> EmployeeRepository::getEmployeeAttendance(AttendanceQuery query)
{
    // `true` lets the userId filter through; when it is not set, the query names no user.
    const HttpResult answer =
        co_await m_client->get(QStringLiteral("/hr/attendance/employees"), attendanceQuery(query, true));
    co_return readRecords<Attendance>(answer, QStringLiteral("Failed to fetch attendance logs"), Rule::ServerFirst);
}

// Check-in and check-out send the same body and differ only in the path. The photo URL is sent as
// given, without a test for an empty text.
QCoro::Task<VoidResult> EmployeeRepository::submitAttendance(bool checkIn, QString photoUrl)
{
    const QString path = checkIn ? QStringLiteral("/hr/attendance/check-in") : QStringLiteral("/hr/attendance/check-out");
    // `real` makes both coordinates appear as 0.0 instead of 0, and the note is written as an
    // explicit null.
    const QList<BodyField> fields{
        {QStringLiteral("photo_url"), photoUrl},
        {QStringLiteral("lat"), 0.0, true},
        {QStringLiteral("lng"), 0.0, true},
        {QStringLiteral("note"), QJsonValue(QJsonValue::Null)},
    };
    RequestOptions options = rawJsonRequest(QStringLiteral("POST"), path, orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return readNothing(answer, QStringLiteral("Failed to submit attendance"), Rule::ServerFirst);
}

// ---- Work shifts and schedules -------------------------------------------------------------------

QCoro::Task<Result<RecordList<WorkShift>>> EmployeeRepository::getWorkShifts()
{
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/shifts"));
    co_return readRecords<WorkShift>(answer, QStringLiteral("Failed to fetch shifts"), Rule::Composed);
}

// Sends the shift without its id, under the key of `write`. Success does not prove that the answer
// was readable, because savedShift falls back to the shift passed in.
QCoro::Task<Result<WorkShift>> EmployeeRepository::createWorkShift(WorkShift shift, KeyedWrite write)
{
    const QString fixed = QStringLiteral("Failed to create shift");
    RequestOptions options =
        rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/hr/shifts"), workShiftBody(shift), write);
    const HttpResult answer = co_await m_client->request(std::move(options));
    // Noted before savedShift turns the error into text, as in createUser.
    if (!answer)
        write.noteFailure(answer.error());
    co_return savedShift(answer, fixed, shift);
}

QCoro::Task<Result<WorkShift>> EmployeeRepository::updateWorkShift(qint64 id, WorkShift shift)
{
    const QString fixed = QStringLiteral("Failed to update shift");
    RequestOptions options =
        rawJsonRequest(QStringLiteral("PUT"), QStringLiteral("/hr/shifts/%1").arg(id), workShiftBody(shift));
    const HttpResult answer = co_await m_client->request(std::move(options));
    // Ensures that the fallback in savedShift carries the id from the path, whatever id the
    // caller's shift had. The body was built earlier, but it holds no id, so the order does not
    // matter to the request.
    shift.id = id;
    co_return savedShift(answer, fixed, shift);
}

// Both bounds are required and go into the query as given; their format is not checked here.
QCoro::Task<Result<RecordList<EmployeeSchedule>>> EmployeeRepository::getAllSchedules(QString startDate, QString endDate)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("start_date"), startDate);
    query.addQueryItem(QStringLiteral("end_date"), endDate);
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/schedules"), query);
    co_return readRecords<EmployeeSchedule>(answer, QStringLiteral("Failed to fetch schedules"), Rule::ServerFirst);
}

// Asks for a single day through a path of its own. A refusal is composed here, whereas
// getAllSchedules shows the server's "error" text.
QCoro::Task<Result<RecordList<EmployeeSchedule>>> EmployeeRepository::getDailySchedules(QString date)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("date"), date);
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/schedules/daily"), query);
    co_return readRecords<EmployeeSchedule>(answer, QStringLiteral("Failed to fetch daily schedules"), Rule::Composed);
}

QCoro::Task<VoidResult> EmployeeRepository::assignWorkShift(qint64 userId, qint64 workShiftId, QString date)
{
    // The ids are left without `real`, so orderedJson does not give them a decimal.
    const QList<BodyField> fields{
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("work_shift_id"), workShiftId},
        {QStringLiteral("date"), date},
    };
    RequestOptions options = rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/hr/schedules"), orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return readNothing(answer, QStringLiteral("Failed to assign shift"), Rule::Composed);
}

QCoro::Task<VoidResult> EmployeeRepository::assignBatchShifts(QList<qint64> userIds, qint64 workShiftId,
                                                              QString startDate, QString endDate)
{
    // The ids keep their order and any duplicates, and an empty list is sent as [] instead of
    // being stopped here.
    QJsonArray ids;
    for (const qint64 id : userIds)
        ids.append(id);
    const QList<BodyField> fields{
        {QStringLiteral("user_ids"), ids},
        {QStringLiteral("work_shift_id"), workShiftId},
        {QStringLiteral("start_date"), startDate},
        {QStringLiteral("end_date"), endDate},
    };
    RequestOptions options =
        rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/hr/schedules/batch"), orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return readNothing(answer, QStringLiteral("Failed to batch assign shifts"), Rule::ServerFirst);
}

// ---- Leave and shift swaps -----------------------------------------------------------------------

QCoro::Task<Result<RecordList<LeaveRequest>>> EmployeeRepository::getLeaveRequests()
{
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/leaves"));
    co_return readRecords<LeaveRequest>(answer, QStringLiteral("Failed to fetch leave requests"), Rule::Composed);
}

QCoro::Task<VoidResult> EmployeeRepository::createLeaveRequest(QString type, QString startDate, QString endDate,
                                                               std::optional<QString> reason, KeyedWrite write)
{
    // A missing reason keeps its key in the body, unlike the rejection reason in
    // updateLeaveStatus, which is dropped.
    const QList<BodyField> fields{
        {QStringLiteral("type"), type},
        {QStringLiteral("start_date"), startDate},
        {QStringLiteral("end_date"), endDate},
        {QStringLiteral("reason"), textOrNull(reason)},
    };
    RequestOptions options =
        rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/hr/leaves"), orderedJson(fields), write);
    const HttpResult answer = co_await m_client->request(std::move(options));
    // Noted before readNothing reduces the error to text, so `write` sees the failure itself.
    if (!answer)
        write.noteFailure(answer.error());
    co_return readNothing(answer, QStringLiteral("Failed to submit leave"), Rule::ServerFirst);
}

QCoro::Task<VoidResult> EmployeeRepository::updateLeaveStatus(qint64 id, QString status,
                                                              std::optional<QString> rejectionReason)
{
    QList<BodyField> fields{{QStringLiteral("status"), status}};
    // Without a reason the key is left out altogether; a reason that is present but empty is still
    // sent as an empty text.
    if (rejectionReason)
        fields.append({QStringLiteral("rejection_reason"), *rejectionReason});
    RequestOptions options = rawJsonRequest(QStringLiteral("PUT"), QStringLiteral("/hr/leaves/%1/status").arg(id),
                                            orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return readNothing(answer, QStringLiteral("Failed to update leave"), Rule::ServerFirst);
}

QCoro::Task<Result<RecordList<ShiftChangeRequest>>> EmployeeRepository::getShiftChangeRequests()
{
    const HttpResult answer = co_await m_client->get(QStringLiteral("/hr/shift-changes"));
    co_return readRecords<ShiftChangeRequest>(answer, QStringLiteral("Failed to fetch shift change requests"),
                                              Rule::Composed);
}

// The date comes first in the arguments but second in the body; the named keys, not the position,
// tell the two values apart.
QCoro::Task<VoidResult> EmployeeRepository::createShiftChangeRequest(QString date, qint64 targetUserId,
                                                                     KeyedWrite write)
{
    const QList<BodyField> fields{
        {QStringLiteral("target_user_id"), targetUserId},
        {QStringLiteral("date"), date},
    };
    RequestOptions options =
        rawJsonRequest(QStringLiteral("POST"), QStringLiteral("/hr/shift-changes"), orderedJson(fields), write);
    const HttpResult answer = co_await m_client->request(std::move(options));
    if (!answer)
        write.noteFailure(answer.error());
    co_return readNothing(answer, QStringLiteral("Failed to request shift change"), Rule::ServerFirst);
}

// The status is passed on unchecked, so the caller is responsible for using a value the back
// office knows.
QCoro::Task<VoidResult> EmployeeRepository::updateShiftChangeStatus(qint64 id, QString status)
{
    const QList<BodyField> fields{{QStringLiteral("status"), status}};
    RequestOptions options = rawJsonRequest(
        QStringLiteral("PUT"), QStringLiteral("/hr/shift-changes/%1/status").arg(id), orderedJson(fields));
    const HttpResult answer = co_await m_client->request(std::move(options));
    co_return readNothing(answer, QStringLiteral("Failed to update request"), Rule::ServerFirst);
}

// ---- Bulk imports --------------------------------------------------------------------------------

QCoro::Task<Result<QJsonObject>> EmployeeRepository::bulkImportEmployees(QJsonArray rows, KeyedWrite write)
{
    // The rows are posted as a top-level array and do not pass through orderedJson, so the keys
    // inside each row come in QJsonObject's sorted order. `rows` is copied here, not moved,
    // because its size is needed again below.
    const HttpResult answer =
        co_await m_client->post(QStringLiteral("/hr/employees/bulk"), QJsonValue(rows), write.options());
    if (!answer)
        write.noteFailure(answer.error());
    // rows.size() becomes the success count when the answer has none: 25 rows and an empty 2xx
    // body read as 25 taken.
    co_return readBulk(answer, QStringLiteral("Failed to import employees"), rows.size());
}

// Works like bulkImportEmployees on a path of its own. Single rows refused by the back office do
// not make this an error: they are found in the returned object.
QCoro::Task<Result<QJsonObject>> EmployeeRepository::bulkImportAttendance(QJsonArray rows, KeyedWrite write)
{
    const HttpResult answer =
        co_await m_client->post(QStringLiteral("/hr/attendance/bulk"), QJsonValue(rows), write.options());
    if (!answer)
        write.noteFailure(answer.error());
    co_return readBulk(answer, QStringLiteral("Failed to import attendance"), rows.size());
}

QCoro::Task<Result<QJsonObject>> EmployeeRepository::bulkImportSchedules(QJsonArray rows, KeyedWrite write)
{
    const HttpResult answer =
        co_await m_client->post(QStringLiteral("/hr/schedules/bulk"), QJsonValue(rows), write.options());
    // A failed request is noted first, then worded by readBulk. A successful one leaves `write`
    // untouched here, even when error_count is above zero.
    if (!answer)
        write.noteFailure(answer.error());
    co_return readBulk(answer, QStringLiteral("Failed to import schedules"), rows.size());
}
