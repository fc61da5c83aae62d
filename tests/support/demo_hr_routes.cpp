// Demo routes of the staff area: the staff list and its accounts, photo attendance, work shifts,
// schedules, leave and shift swaps, and the three bulk imports. Everything lives in memory.
#include "support/demo_back_office.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include "core/utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// All staff-area data sits in this one object: the lists, the id counters and the answers kept by
// Idempotency-Key. It comes back by reference, so an insert into it changes the demo's state.
QJsonObject& hr(DemoBackOffice& demo)
{
    return demo.state(QStringLiteral("hr"));
}

// The counter holds the next id to give, and start counts just until it is first stored: next_user
// gives 100 and stores 101, then gives 101. Counters go up and not down, so the id of a deleted
// record is not handed out again.
int nextId(DemoBackOffice& demo, const QString& counter, int start = 100)
{
    const int id = hr(demo).value(counter).toInt(start);
    hr(demo).insert(counter, id + 1);
    return id;
}

// The staff list, seeded from the demo's sign-in accounts on first use.
QJsonArray staff(DemoBackOffice& demo)
{
    // Seeds once, going by the key and not by the length, so a list emptied by deletions stays
    // empty. From then on the list is separate from the sign-in accounts; a change meant for both
    // has to be made in both, as the PUT route for users does.
    if (!hr(demo).contains(QStringLiteral("staff"))) {
        QJsonArray list;
        for (const auto& account : demo.accounts()) {
            // The platform's administrator is no employee of the store.
            if (account.role == QLatin1String("super_admin"))
                continue;
            // With the account's employee record: position and salary.
            const QJsonObject user = demo.userJson(account);
            list.append(user);
        }
        hr(demo).insert(QStringLiteral("staff"), list);
    }
    // A copy. Changes to it count once the caller hands it to store().
    return hr(demo).value(QStringLiteral("staff")).toArray();
}

QJsonArray list(DemoBackOffice& demo, const char* key)
{
    return hr(demo).value(QLatin1String(key)).toArray();
}

// Replaces the whole list under the key. Routes read a copy, change it and put it back here; an
// early return before this call leaves the list as it was.
void store(DemoBackOffice& demo, const char* key, const QJsonArray& items)
{
    hr(demo).insert(QLatin1String(key), items);
}

// Four fields to embed in attendance, schedule, leave and swap records. They are copied in at that
// moment, so a later rename does not reach records already made. An unknown id gives an empty
// object.
QJsonObject userBrief(DemoBackOffice& demo, int id)
{
    for (const QJsonValue& u : staff(demo))
        if (u.toObject().value("id").toInt() == id) {
            const QJsonObject o = u.toObject();
            return QJsonObject{{"id", id}, {"username", o.value("username")}, {"full_name", o.value("full_name")},
                               {"role", o.value("role")}};
        }
    return {};
}

// Lays the fields of body over previous and returns the record without storing it. A create passes
// an empty previous, an edit the stored record. Body fields outside the two key lists and
// join_date are dropped, so a password in the body does not end up in a list that GET hands out.
QJsonObject staffUser(DemoBackOffice& demo, int id, const QJsonObject& body, const QJsonObject& previous)
{
    QJsonObject user = previous;
    user.insert("id", id);
    // Goes by presence: a key left out keeps its old value, while an explicit null overwrites it,
    // which is how a branch can be cleared.
    for (const char* key : {"username", "full_name", "role", "branch_id"})
        if (body.contains(QLatin1String(key)))
            user.insert(QLatin1String(key), body.value(QLatin1String(key)));
    user.insert("store_id", demo.store().value("id"));
    // The nested branch is derived from branch_id on each save so the two cannot disagree; an id
    // that finds no branch gives null and not an empty object.
    const QJsonObject branch = demo.branchById(user.value("branch_id").toInteger());
    user.insert("branch", branch.isEmpty() ? QJsonValue() : QJsonValue(branch));
    QJsonObject detail = previous.value("employee_detail").toObject();
    detail.insert("id", id);
    for (const char* key : {"position", "base_salary", "bank_name", "bank_account_no", "bank_holder", "identity_no"})
        if (body.contains(QLatin1String(key)))
            detail.insert(QLatin1String(key), body.value(QLatin1String(key)));
    // Keeps the day alone, set to midnight UTC; the first ten characters are the date part of an
    // ISO time. Blank, null or missing leaves the stored date.
    if (body.value("join_date").isString() && !body.value("join_date").toString().isEmpty())
        detail.insert("join_date", body.value("join_date").toString().left(10) + QStringLiteral("T00:00:00Z"));
    user.insert("employee_detail", detail);
    return user;
}

// A create under an Idempotency-Key already taken answers what the first one answered, and
// makes nothing again.
std::optional<StandInAnswer> repeatOf(DemoBackOffice& demo, const RecordedRequest& request)
{
    // The creates that use this share one map of keys, so a client needs a new key for each
    // create, also across users, shifts, leaves and swaps.
    const QString key = request.header(QStringLiteral("Idempotency-Key"));
    const QJsonObject taken = hr(demo).value(QStringLiteral("keys")).toObject();
    if (key.isEmpty() || !taken.contains(key))
        return std::nullopt;
    return StandInAnswer{201, taken.value(key)};
}

// The other half of repeatOf: remembers the answer under the request's key and returns it as 201.
// Routes call it last, after the record is stored, so a refused create leaves its key free and a
// corrected retry can use it.
StandInAnswer keep(DemoBackOffice& demo, const RecordedRequest& request, const QJsonObject& answer)
{
    const QString key = request.header(QStringLiteral("Idempotency-Key"));
    if (!key.isEmpty()) {
        QJsonObject taken = hr(demo).value(QStringLiteral("keys")).toObject();
        taken.insert(key, answer);
        hr(demo).insert(QStringLiteral("keys"), taken);
    }
    return StandInAnswer{201, answer};
}

qint64 branchOfStaff(DemoBackOffice& demo, int id)
{
    for (const QJsonValue& u : staff(demo))
        if (u.toObject().value("id").toInt() == id)
            return u.toObject().value("branch_id").toInteger();
    return 0;
}

// Who may create, change or delete which account: only the owner touches an owner's account or
// makes one; a manager keeps to his own branch's cashiers and kitchen staff.
std::optional<StandInAnswer> staffEditRefused(const DemoBackOffice::Account& caller, const QJsonObject& target,
                                              const QJsonObject& body)
{
    const QString owner = QStringLiteral("owner");
    if (caller.role == owner)
        return std::nullopt;
    const QString role = body.value("role").toString();
    // Looks at the role the account has and the role it would get, so a non-owner can neither
    // touch an owner nor turn anyone into one.
    if (target.value("role").toString() == owner || role == owner)
        return StandInAnswer::error(403, QStringLiteral("Hanya pemilik yang dapat mengelola akun pemilik"));
    if (caller.role != QLatin1String("manager"))
        return std::nullopt;
    static const QStringList branchRoles{"cashier", "kitchen"};
    // An empty target stands for a create, where there is no stored account to judge.
    const bool targetOk = target.isEmpty() || (branchRoles.contains(target.value("role").toString())
                                               && DemoBackOffice::mayActOnBranch(caller, target.value("branch_id").toInteger()));
    // A field missing from the body changes nothing and passes. A manager who moves his own
    // cashier to a branch he may not act on passes the target test and fails here; so does one who
    // makes that cashier "hr".
    const bool bodyOk = (!body.contains("role") || branchRoles.contains(role))
                        && (!body.contains("branch_id") || DemoBackOffice::mayActOnBranch(caller, body.value("branch_id").toInteger()));
    if (!targetOk || !bodyOk)
        return StandInAnswer::error(403, QStringLiteral("Manajer hanya dapat mengelola kasir dan dapur cabangnya"));
    return std::nullopt;
}

QString today()
{
    return appClock().now().date().toString(Qt::ISODate);
}

const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;
    // Hands back the account, empty when the request has none; the routes turn that into their own
    // 401.
    const auto guard = [d](const RecordedRequest& request) { return d->accountFor(request); };

    // ---- Staff accounts ----
    // Those who manage staff see the records (a manager his branch's); everyone else sees his
    // branch's colleagues by name only, without salaries.
    server->on("GET", "/api/users", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // Store-wide roles get full records of the whole store, salaries included; finance and
        // accounting are held out and fall through to the branch view below.
        if (DemoBackOffice::storeWide(*account) && account->role != QLatin1String("finance")
            && account->role != QLatin1String("accounting"))
            return StandInAnswer{200, staff(*d)};
        const bool manager = account->role == QLatin1String("manager");
        QJsonArray out;
        for (const QJsonValue& u : staff(*d)) {
            const QJsonObject user = u.toObject();
            // An account without a branch matches nobody here and gets an empty list.
            if (!account->branchId || user.value("branch_id").toInteger() != *account->branchId)
                continue;
            if (manager) {
                out.append(user);
                continue;
            }
            // Built from named fields and not by removing some, so a field later added to the
            // staff record stays out until it is listed. employee_detail, with the salary, is left
            // out this way.
            QJsonObject colleague;
            for (const char* key : {"id", "username", "full_name", "role", "store_id", "branch_id"})
                colleague.insert(QLatin1String(key), user.value(QLatin1String(key)));
            out.append(colleague);
        }
        return StandInAnswer{200, out};
    });
    server->on("POST", "/api/users", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        // Has to come before the username check: on a retry the first attempt's user is already in
        // the list, and the answer would be "Username sudah digunakan" instead of the kept one.
        if (const auto repeat = repeatOf(*d, request))
            return *repeat;
        const QJsonObject body = request.jsonObject();
        if (const auto refused = staffEditRefused(*guard(request), QJsonObject(), body))
            return *refused;
        if (body.value("username").toString().isEmpty() || body.value("password").toString().isEmpty())
            return StandInAnswer::error(400, "Username dan password wajib diisi");
        QJsonArray all = staff(*d);
        for (const QJsonValue& u : all)
            if (u.toObject().value("username") == body.value("username"))
                return StandInAnswer::error(400, "Username sudah digunakan");
        const QJsonObject user = staffUser(*d, nextId(*d, "next_user"), body, {});
        all.append(user);
        store(*d, "staff", all);
        return keep(*d, request, user);
    });
    server->on("DELETE", "/api/users/{id}", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const int id = request.param("id").toInt();
        if (id == account->id)
            return StandInAnswer::error(400, "Tidak dapat menghapus akun sendiri");
        QJsonArray all = staff(*d);
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).toObject().value("id").toInt() == id) {
                // An empty body marks a delete, so the stored account alone is judged.
                if (const auto refused = staffEditRefused(*account, all.at(i).toObject(), QJsonObject()))
                    return *refused;
                all.removeAt(i);
                store(*d, "staff", all);
                return StandInAnswer{200, QJsonObject{{"message", "User deleted"}}};
            }
        return StandInAnswer::error(404, "User not found");
    });
    // The account editor saves another employee's account here; one's own goes to the profile route.
    const StandInServer::Handler ownProfile = server->handlerOf("PUT", "/api/users/{id}");
    // ownProfile is fetched above, before this handler takes the same method and path; fetched
    // later, it could be this handler and call itself.
    server->on("PUT", "/api/users/{id}", [d, guard, ownProfile](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const int id = request.param("id").toInt();
        // If no handler was there before, ownProfile is empty and one's own account goes through
        // the same rules as another's.
        if (id == account->id && ownProfile)
            return ownProfile(request);
        if (!QStringList{"owner", "hr", "manager"}.contains(account->role))
            return StandInAnswer::error(403, "Anda tidak memiliki akses ke halaman ini");
        QJsonArray all = staff(*d);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QJsonObject target = all.at(i).toObject();
            if (target.value("id").toInt() != id)
                continue;
            const QJsonObject body = request.jsonObject();
            if (const auto refused = staffEditRefused(*account, target, body))
                return *refused;
            const QString username = body.value("username").toString(target.value("username").toString());
            if (username.isEmpty())
                return StandInAnswer::error(400, "Username wajib diisi");
            // Skips the account being saved, or an unchanged username would clash with itself.
            // as_const keeps the loop from detaching the array.
            for (const QJsonValue& u : std::as_const(all))
                if (u.toObject().value("id").toInt() != id && u.toObject().value("username").toString() == username)
                    return StandInAnswer::error(400, "Username sudah digunakan");
            const QJsonObject user = staffUser(*d, id, body, target);
            all[i] = user;
            store(*d, "staff", all);
            // The employee signs in with what the owner saved.
            d->updateAccount(id, [&user, &body](DemoBackOffice::Account& a) {
                // Read from the merged record and not from body, so fields the editor left out
                // keep their values in the sign-in account too.
                a.username = user.value("username").toString();
                a.fullName = user.value("full_name").toString();
                a.role = user.value("role").toString();
                // A null or missing branch_id means no branch; toInt alone would turn it into
                // branch 0.
                a.branchId = user.value("branch_id").isDouble() ? std::optional<int>(user.value("branch_id").toInt())
                                                                : std::nullopt;
                // The password comes from body, as staffUser does not copy it; a blank one leaves
                // the old password in force.
                if (!body.value("password").toString().isEmpty())
                    a.password = body.value("password").toString();
            });
            return StandInAnswer{200, user};
        }
        return StandInAnswer::error(404, "User not found");
    });
    server->on("POST", "/api/hr/employees/bulk", d->once([d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        // One working copy for the whole sheet. Accepted rows are added to it at once, so two rows
        // with the same username clash with each other and not just with older staff.
        QJsonArray all = staff(*d);
        int ok = 0;
        QJsonArray errors;
        const QJsonArray rows = request.json.toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            const QString role = row.value("role").toString().toLower();
            if (role.isEmpty()) {
                // Index 0 is reported as row 2, which leaves row 1 to the sheet's heading line.
                errors.append(QStringLiteral("Baris %1: role kosong").arg(i + 2));
                continue;
            }
            const QString name = row.value("full_name").toString();
            // The sheet's username where it gives one, else one made from the name; one sign-in
            // name is one account.
            const QString username = row.value("username").toString().trimmed().isEmpty()
                                         ? name.toLower().remove(QLatin1Char(' '))
                                         : row.value("username").toString().trimmed();
            // Ignores case: with "kasir1" in the list, "Kasir1" is taken. A name such as "Kasir
            // Satu" without a username arrives here as "kasirsatu".
            const bool taken = std::any_of(all.cbegin(), all.cend(), [&username](const QJsonValue& u) {
                return u.toObject().value("username").toString().compare(username, Qt::CaseInsensitive) == 0;
            });
            if (taken) {
                errors.append(QStringLiteral("Baris %1: username %2 sudah digunakan").arg(i + 2).arg(username));
                continue;
            }
            // Put back into the row because the permission check and staffUser read them from
            // there.
            row.insert("username", username);
            row.insert("role", role);
            // A row the caller may not create becomes an error line with the refusal's own text,
            // and the rows after it still get their turn.
            if (const auto refused = staffEditRefused(*guard(request), QJsonObject(), row)) {
                errors.append(QStringLiteral("Baris %1: %2").arg(i + 2).arg(refused->json.toObject().value("error").toString()));
                continue;
            }
            all.append(staffUser(*d, nextId(*d, "next_user"), row, {}));
            ++ok;
        }
        store(*d, "staff", all);
        // Refused rows do not fail the request: the answer is 200, and success_count plus
        // error_count equals the number of rows.
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", errors.size()}, {"errors", errors}}};
    }));

    // ---- Attendance ----
    const auto attendanceOf = [d](std::optional<int> userId, const RecordedRequest& request) {
        // Shared by both listing routes. An empty userId means everyone; a blank status or date
        // switches that filter off.
        QJsonArray out;
        const QString status = request.queryValue("status");
        const QString start = request.queryValue("start_date");
        const QString end = request.queryValue("end_date");
        const QJsonArray all = list(*d, "attendance");
        for (qsizetype i = all.size() - 1; i >= 0; --i) {  // newest first
            const QJsonObject a = all.at(i).toObject();
            if (userId && a.value("user_id").toInt() != *userId)
                continue;
            if (!status.isEmpty() && a.value("status").toString() != status)
                continue;
            const QString at = a.value("check_in_time").toString();
            // Compares ISO text. A time on the start day is longer than the bare date and so sorts
            // after it, which makes the start inclusive.
            if (!start.isEmpty() && at < start.left(10))
                continue;
            // For the same reason the end day itself is left out: start Monday and end Tuesday
            // gives Monday's records, and end equal to start gives none.
            if (!end.isEmpty() && at >= end.left(10))
                continue;
            out.append(a);
        }
        return out;
    };
    server->on("GET", "/api/hr/attendance/me", [guard, attendanceOf](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, attendanceOf(account->id, request)};
    });
    server->on("GET", "/api/hr/attendance/employees", [d, guard, attendanceOf](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString user = request.queryValue("user_id");
        const QJsonArray all = attendanceOf(user.isEmpty() ? std::nullopt : std::optional<int>(user.toInt()), request);
        if (DemoBackOffice::storeWide(*account))
            return StandInAnswer{200, all};
        QJsonArray own;
        // The branch is the one the employee has now, looked up for each record, so past
        // attendance moves with a transfer.
        for (const QJsonValue& a : all)
            if (DemoBackOffice::mayActOnBranch(*account, branchOfStaff(*d, a.toObject().value("user_id").toInt())))
                own.append(a);
        return StandInAnswer{200, own};
    });
    server->on("POST", "/api/hr/attendance/check-in", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "attendance");
        // A null check_out_time marks an open record; while there is one, a further check-in is
        // refused.
        for (const QJsonValue& a : all)
            if (a.toObject().value("user_id").toInt() == account->id && a.toObject().value("check_out_time").isNull())
                return StandInAnswer::error(400, "Anda sudah check-in");
        const QDateTime now = appClock().now().toUTC();
        // check_out_time has to be written as null: a missing key reads as undefined, isNull() is
        // false for that, and neither the test above nor check-out would find the record. The time
        // is stored in UTC, but lateness goes by the clock's own time: 09:00:00 sharp is on_time,
        // 09:00:01 late.
        all.append(QJsonObject{{"id", nextId(*d, "next_attendance")}, {"user_id", account->id},
                               {"user", userBrief(*d, account->id)}, {"check_in_time", now.toString(Qt::ISODate)},
                               {"check_out_time", QJsonValue()}, {"photo_url", request.jsonObject().value("photo_url")},
                               {"status", appClock().now().time() > QTime(9, 0) ? "late" : "on_time"}, {"note", QJsonValue()}});
        store(*d, "attendance", all);
        return StandInAnswer{201, QJsonObject{{"message", "Check-in recorded"}}};
    });
    server->on("POST", "/api/hr/attendance/check-out", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "attendance");
        // Goes backwards to close the open record entered last. There can be more than one, since
        // an import may add rows without a check-out.
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            QJsonObject a = all.at(i).toObject();
            if (a.value("user_id").toInt() == account->id && a.value("check_out_time").isNull()) {
                a.insert("check_out_time", appClock().now().toUTC().toString(Qt::ISODate));
                a.insert("check_out_photo_url", request.jsonObject().value("photo_url"));
                all[i] = a;
                store(*d, "attendance", all);
                return StandInAnswer{200, QJsonObject{{"message", "Check-out recorded"}}};
            }
        }
        return StandInAnswer::error(400, "Belum check-in");
    });
    server->on("POST", "/api/hr/attendance/bulk", d->once([d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "attendance");
        int ok = 0;
        QJsonArray errors;
        const QJsonArray rows = request.json.toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            int userId = 0;
            for (const QJsonValue& u : staff(*d)) {
                const QJsonObject o = u.toObject();
                // Blank cells are kept from matching, or an empty email would find staff whose
                // email is empty as well. A row matches by either field, and if several people
                // match, the last one wins.
                if ((!row.value("username").toString().isEmpty() && o.value("username") == row.value("username"))
                    || (!row.value("email").toString().isEmpty() && o.value("email") == row.value("email")))
                    userId = o.value("id").toInt();
            }
            if (userId == 0) {
                errors.append(QStringLiteral("Baris %1: karyawan tidak ditemukan").arg(i + 2));
                continue;
            }
            const QString day = row.value("date").toString().left(10);
            // A bare time such as "17:00" is joined to the row's day as day + "T17:00:00". A value
            // with a T has its own day, and its first 16 characters are the date, the T and hours
            // and minutes; seconds become 00.
            const QString out = row.value("check_out").toString();
            // A check-out past midnight comes with its own day.
            const QString outTime = out.contains(QLatin1Char('T')) ? out.left(16) + ":00" : day + "T" + out.left(5) + ":00";
            // A row without check_out gets null and so counts as open for the check-in and
            // check-out routes.
            all.append(QJsonObject{{"id", nextId(*d, "next_attendance")}, {"user_id", userId}, {"user", userBrief(*d, userId)},
                                   {"check_in_time", day + "T" + row.value("check_in").toString().left(5) + ":00"},
                                   {"check_out_time", out.isEmpty() ? QJsonValue() : QJsonValue(outTime)},
                                   {"status", "on_time"}, {"note", row.value("note")}});
            ++ok;
        }
        store(*d, "attendance", all);
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", errors.size()}, {"errors", errors}}};
    }));

    // ---- Work shifts and schedules ----
    if (!hr(demo).contains(QStringLiteral("shifts")))
        store(demo, "shifts", QJsonArray{QJsonObject{{"id", 1}, {"name", "Pagi"}, {"start_time", "08:00"}, {"end_time", "16:00"}, {"branch_id", QJsonValue()}},
                                         QJsonObject{{"id", 2}, {"name", "Malam"}, {"start_time", "22:00"}, {"end_time", "06:00"}, {"branch_id", QJsonValue()}}});
    const auto shiftById = [d](int id) {
        for (const QJsonValue& s : list(*d, "shifts"))
            if (s.toObject().value("id").toInt() == id)
                return s.toObject();
        return QJsonObject();
    };
    server->on("GET", "/api/hr/shifts", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, list(*d, "shifts")};
    });
    server->on("POST", "/api/hr/shifts", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        if (const auto repeat = repeatOf(*d, request))
            return *repeat;
        QJsonObject shift = request.jsonObject();
        if (shift.value("name").toString().isEmpty())
            return StandInAnswer::error(400, "Nama shift wajib diisi");
        // Starts at 10, clear of the seeded shifts 1 and 2, and overwrites any id the client sent.
        shift.insert("id", nextId(*d, "next_shift", 10));
        QJsonArray all = list(*d, "shifts");
        all.append(shift);
        store(*d, "shifts", all);
        return keep(*d, request, shift);
    });
    server->on("PUT", "/api/hr/shifts/{id}", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "shifts");
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).toObject().value("id").toInt() == request.param("id").toInt()) {
                // Replaces the whole shift: unlike a staff edit, a field left out of the body is
                // gone. The id from the path wins over one in the body.
                QJsonObject shift = request.jsonObject();
                shift.insert("id", request.param("id").toInt());
                all[i] = shift;
                store(*d, "shifts", all);
                return StandInAnswer{200, shift};
            }
        return StandInAnswer::error(404, "Shift not found");
    });
    const auto assign = [d, shiftById](int userId, int shiftId, const QString& date) {
        QJsonArray all = list(*d, "schedules");
        // One shift per person and day: an earlier one for the same day is taken out first. Runs
        // backwards because removeAt moves the later entries down, and a forward loop would skip
        // one.
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            const QJsonObject s = all.at(i).toObject();
            if (s.value("user_id").toInt() == userId && s.value("date").toString().left(10) == date.left(10))
                all.removeAt(i);
        }
        // The shift and the person are embedded as they are now; a later edit of the shift does
        // not change schedules already made.
        all.append(QJsonObject{{"id", nextId(*d, "next_schedule")}, {"user_id", userId}, {"work_shift_id", shiftId},
                               {"date", date.left(10) + "T00:00:00Z"}, {"work_shift", shiftById(shiftId)},
                               {"user", userBrief(*d, userId)}});
        store(*d, "schedules", all);
    };
    const auto schedulesBetween = [d](const QString& from, const QString& to) {
        QJsonArray out;
        for (const QJsonValue& s : list(*d, "schedules")) {
            const QString day = s.toObject().value("date").toString().left(10);
            // Both ends are included, unlike the end date of the attendance filter, so the same
            // day twice gives that one day. A missing end reads as empty and matches nothing.
            if (day >= from.left(10) && day <= to.left(10))
                out.append(s);
        }
        return out;
    };
    server->on("GET", "/api/hr/schedules/daily", [guard, schedulesBetween](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QString day = request.queryValue("date").isEmpty() ? today() : request.queryValue("date");
        return StandInAnswer{200, schedulesBetween(day, day)};
    });
    server->on("GET", "/api/hr/schedules", [guard, schedulesBetween](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, schedulesBetween(request.queryValue("start_date"), request.queryValue("end_date"))};
    });
    server->on("POST", "/api/hr/schedules", [guard, assign](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        assign(body.value("user_id").toInt(), body.value("work_shift_id").toInt(), body.value("date").toString());
        return StandInAnswer{201, QJsonObject{{"message", "Shift assigned"}}};
    });
    server->on("POST", "/api/hr/schedules/batch", [guard, assign](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        const QDate from = QDate::fromString(body.value("start_date").toString().left(10), Qt::ISODate);
        const QDate to = QDate::fromString(body.value("end_date").toString().left(10), Qt::ISODate);
        if (!from.isValid() || !to.isValid() || to < from)
            return StandInAnswer::error(400, "Rentang tanggal tidak valid");
        // One assign per person and day, ends included: 3 people over 7 days make 21 calls, each
        // replacing what that person had on that day.
        for (const QJsonValue& id : body.value("user_ids").toArray())
            for (QDate day = from; day <= to; day = day.addDays(1))
                assign(id.toInt(), body.value("work_shift_id").toInt(), day.toString(Qt::ISODate));
        return StandInAnswer{201, QJsonObject{{"message", "Shifts assigned"}}};
    });
    server->on("POST", "/api/hr/schedules/bulk", d->once([d, guard, assign](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        int ok = 0;
        QJsonArray errors;
        const QJsonArray rows = request.json.toArray();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            int userId = 0;
            // The username has to match exactly, the shift name below in any case, so "pagi" finds
            // "Pagi".
            for (const QJsonValue& u : staff(*d))
                if (u.toObject().value("username") == row.value("username"))
                    userId = u.toObject().value("id").toInt();
            int shiftId = 0;
            for (const QJsonValue& s : list(*d, "shifts"))
                if (s.toObject().value("name").toString().compare(row.value("shift_name").toString(), Qt::CaseInsensitive) == 0)
                    shiftId = s.toObject().value("id").toInt();
            if (!userId || !shiftId) {
                errors.append(QStringLiteral("Baris %1: karyawan atau shift tidak ditemukan").arg(i + 2));
                continue;
            }
            // assign stores at once, so rows take effect one by one, and a later row for the same
            // person and day replaces the earlier one while both count as successes.
            assign(userId, shiftId, row.value("date").toString());
            ++ok;
        }
        return StandInAnswer{200, QJsonObject{{"success_count", ok}, {"error_count", errors.size()}, {"errors", errors}}};
    }));

    // ---- Leave and shift swaps ----
    server->on("GET", "/api/hr/leaves", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, list(*d, "leaves")};
    });
    server->on("POST", "/api/hr/leaves", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        if (const auto repeat = repeatOf(*d, request))
            return *repeat;
        const QJsonObject body = request.jsonObject();
        // Text comparison, which follows the calendar as long as both are ISO dates in the same
        // form; a leave of one day, with equal dates, passes.
        if (body.value("start_date").toString() > body.value("end_date").toString())
            return StandInAnswer::error(400, "Tanggal mulai setelah tanggal selesai");
        QJsonArray all = list(*d, "leaves");
        // Put in front, so the list route can return the array as it is with the newest request
        // first.
        all.prepend(QJsonObject{{"id", nextId(*d, "next_leave")}, {"user_id", account->id}, {"user", userBrief(*d, account->id)},
                                {"type", body.value("type")}, {"start_date", body.value("start_date").toString().left(10) + "T00:00:00Z"},
                                {"end_date", body.value("end_date").toString().left(10) + "T00:00:00Z"},
                                {"reason", body.value("reason")}, {"status", "pending"}});
        store(*d, "leaves", all);
        return keep(*d, request, QJsonObject{{"message", "Leave requested"}});
    });
    server->on("PUT", "/api/hr/leaves/{id}/status", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "leaves");
        for (qsizetype i = 0; i < all.size(); ++i) {
            QJsonObject l = all.at(i).toObject();
            if (l.value("id").toInt() != request.param("id").toInt())
                continue;
            // Needs the record first, as the requester is known from it; one's own leave cannot be
            // decided, whatever the role.
            if (l.value("user_id").toInt() == account->id)
                return StandInAnswer::error(403, "Tidak dapat memutuskan pengajuan sendiri");
            const QJsonObject body = request.jsonObject();
            l.insert("status", body.value("status"));
            // Written just when sent, so a decision without a reason leaves the field as it was.
            if (body.contains("rejection_reason"))
                l.insert("rejection_reason", body.value("rejection_reason"));
            all[i] = l;
            store(*d, "leaves", all);
            return StandInAnswer{200, QJsonObject{{"message", "Leave updated"}}};
        }
        return StandInAnswer::error(404, "Leave not found");
    });
    server->on("GET", "/api/hr/shift-changes", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, list(*d, "swaps")};
    });
    server->on("POST", "/api/hr/shift-changes", [d, guard](const RecordedRequest& request) {
        const auto account = guard(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        if (const auto repeat = repeatOf(*d, request))
            return *repeat;
        const QJsonObject body = request.jsonObject();
        const int target = body.value("target_user_id").toInt();
        if (target == account->id)
            return StandInAnswer::error(400, "Tidak dapat bertukar dengan diri sendiri");
        QJsonArray all = list(*d, "swaps");
        // Both people are embedded as they are named now; a target not on the staff list gives an
        // empty target_user. Goes in front, like leaves.
        all.prepend(QJsonObject{{"id", nextId(*d, "next_swap")}, {"user_id", account->id}, {"user", userBrief(*d, account->id)},
                                {"target_user_id", target}, {"target_user", userBrief(*d, target)},
                                {"date", body.value("date").toString().left(10) + "T00:00:00Z"}, {"status", "pending"}});
        store(*d, "swaps", all);
        return keep(*d, request, QJsonObject{{"message", "Swap requested"}});
    });
    server->on("PUT", "/api/hr/shift-changes/{id}/status", [d, guard](const RecordedRequest& request) {
        if (!guard(request))
            return StandInAnswer::error(401, "Unauthorized");
        QJsonArray all = list(*d, "swaps");
        for (qsizetype i = 0; i < all.size(); ++i) {
            QJsonObject s = all.at(i).toObject();
            if (s.value("id").toInt() != request.param("id").toInt())
                continue;
            s.insert("status", request.jsonObject().value("status"));
            all[i] = s;
            store(*d, "swaps", all);
            return StandInAnswer{200, QJsonObject{{"message", "Request updated"}}};
        }
        return StandInAnswer::error(404, "Request not found");
    });
});

} // namespace

// The way in for other files, since the function it calls is in the unnamed namespace. The leading
// :: is needed: plain staff(demo) would find this function itself and recurse without end. Like
// the inner one, it seeds the list on first use and returns a copy.
QJsonArray demo_data::staff(DemoBackOffice& demo)
{
    return ::staff(demo);
}
