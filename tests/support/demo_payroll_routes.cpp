// Demo routes of payroll, salary advances and commission tiers: a month's payroll generated for the
// staff from what they did (their paid sales at the commission tiers, their attendance), paid or
// deleted as drafts; advances requested (up to half of the base salary), listed by status and
// decided; the commission tiers with their edits. Each booking posts its entries to the books.
#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include "core/utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

// Keeps payroll records, salary advances and commission tiers in one JSON area of the back office,
// seeded on first use, and serves them over HTTP. Generating a month combines sales, attendance,
// the tier reached and approved advances into one draft record per employee. That record lists the
// advances it deducts, and this list alone decides which advances still count as outstanding.
// Handlers check the role first, then change a copy of the array and write it back. Bookings are
// posted after the change is stored.
const QString kPayrollArea = QStringLiteral("payroll");

// Returns the live area, so inserts by a handler persist. Arrays read from it are copies and must
// be inserted again after a change.
QJsonObject& payrollArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kPayrollArea);
    // The counter doubles as the mark that the whole area has been seeded. Lists emptied later by
    // deletes therefore stay empty instead of being filled again.
    if (!area.contains(QStringLiteral("next_id"))) {
        area.insert("next_id", 1);
        area.insert("records", QJsonArray{});
        const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
        area.insert("advances",
                    QJsonArray{QJsonObject{{"id", 1}, {"user_id", 2}, {"amount", 500000}, {"reason", "Biaya sekolah anak"},
                                           {"status", "pending"}, {"created_at", yesterday},
                                           {"user", QJsonObject{{"username", "kasir"}, {"full_name", "Kasir Demo"}}}},
                               QJsonObject{{"id", 2}, {"user_id", 2}, {"amount", 250000}, {"reason", ""},
                                           {"status", "approved"}, {"created_at", yesterday},
                                           {"approved_at", yesterday}, {"approved_by_id", 1},
                                           {"user", QJsonObject{{"username", "kasir"}, {"full_name", "Kasir Demo"}}}}});
        // The seeded advances use ids 1 and 2.
        area.insert("next_advance_id", 3);
        area.insert("tiers", QJsonArray{QJsonObject{{"id", 1}, {"name", "Silver"}, {"min_sales", 5000000}, {"commission_percentage", 2.5}},
                                        QJsonObject{{"id", 2}, {"name", "Gold"}, {"min_sales", 15000000}, {"commission_percentage", 5}}});
        area.insert("next_tier_id", 3);
    }
    return area;
}

// The approved advances of one employee that no payroll has settled yet.
QJsonArray unsettledAdvances(const QJsonObject& area, int userId)
{
    // No flag on the advance says it is settled; that is worked out from the payroll records each
    // time. Deleting a record is therefore enough to make its advances deductible again.
    QSet<qint64> settled;
    for (const QJsonValue& r : area.value("records").toArray())
        for (const QJsonValue& a : r.toObject().value("settled_advance_ids").toArray())
            settled.insert(a.toInteger());
    QJsonArray out;
    for (const QJsonValue& a : area.value("advances").toArray()) {
        const QJsonObject advance = a.toObject();
        if (advance.value("user_id").toInt() == userId && advance.value("status").toString() == QLatin1String("approved")
            && !settled.contains(advance.value("id").toInteger()))
            out.append(advance);
    }
    return out;
}

// The paid sales an employee took at the till on the period's days (local calendar days, both
// included).
double salesOf(DemoBackOffice& demo, int userId, const QDate& start, const QDate& end)
{
    double total = 0;
    // An empty request carries no branch, search or other filter from the caller.
    for (const QJsonValue& v : demo_checkout::listTransactions(demo, RecordedRequest{})) {
        // The list leaves out who took a sale; the stored sale has it.
        const QJsonObject t = demo_checkout::transaction(demo, v.toObject().value("transaction_id").toString());
        // Sales that are not paid, such as voided ones, earn no commission.
        if (t.value("status").toString() != QLatin1String("paid") || t.value("cashier_id").toInteger() != userId)
            continue;
        // The day is taken after the change to local time. In a zone seven hours ahead of UTC, a
        // sale stamped 18:30 UTC on 31 May happened at 01:30 on 1 June and counts for June.
        const QDate day = QDateTime::fromString(t.value("created_at").toString(), Qt::ISODateWithMs).toLocalTime().date();
        if (day >= start && day <= end)
            total += t.value("total_amount").toDouble();
    }
    return total;
}

// The highest tier the sales reach; empty when they reach none.
QJsonObject tierReached(const QJsonObject& area, double sales)
{
    QJsonObject best;
    for (const QJsonValue& t : area.value("tiers").toArray()) {
        const QJsonObject tier = t.toObject();
        // Without sales no tier is reached, not even one that starts at 0. A sum equal to
        // min_sales does reach the tier: 5000000 is enough for the seeded Silver.
        if (sales <= 0 || tier.value("min_sales").toDouble() > sales)
            continue;
        // The order of the list does not matter. With the seeded tiers, sales of 16000000 pass
        // both thresholds and Gold wins with 15000000 over 5000000. Of two tiers with the same
        // threshold the earlier one stays.
        if (best.isEmpty() || tier.value("min_sales").toDouble() > best.value("min_sales").toDouble())
            best = tier;
    }
    return best;
}

// Counts of distinct days. Late days are also in present, and workDays is present plus absent plus
// the scheduled days that are not past and have no record yet.
struct Attendance {
    int workDays = 0;
    int present = 0;
    int late = 0;
    int absent = 0;
};

// The calendar day of an attendance time: a time with a zone is the store's local day.
QDate dayOf(const QString& text)
{
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that does not parse as a date and time can still give its day from the first ten
    // characters. If those are no date either, the result is invalid and attendanceOf skips the
    // record.
    if (!at.isValid())
        return QDate::fromString(text.left(10), Qt::ISODate);
    // A time without a zone is already local, so its date is used as written. With a zone it is
    // converted first, which can move it to the next or previous day.
    return at.timeSpec() == Qt::LocalTime ? at.date() : at.toLocalTime().date();
}

// One employee's days in the period from the attendance records and the schedules: a day with a
// record counts as worked (late when it says so) unless the record says absent; a scheduled day
// already past without any record is absent.
Attendance attendanceOf(DemoBackOffice& demo, int userId, const QDate& start, const QDate& end)
{
    const QJsonObject& hr = demo.state(QStringLiteral("hr"));
    // Sets of days, so two check-ins on one day count once.
    QSet<QDate> worked, late, absent, scheduled;
    for (const QJsonValue& v : hr.value("attendance").toArray()) {
        const QJsonObject a = v.toObject();
        const QDate day = dayOf(a.value("check_in_time").toString());
        if (a.value("user_id").toInt() != userId || !day.isValid() || day < start || day > end)
            continue;
        const QString status = a.value("status").toString();
        if (status == QLatin1String("absent")) {
            absent.insert(day);
            // An absent record must not reach the worked set, which would cancel the absence
            // further down.
            continue;
        }
        worked.insert(day);
        if (status == QLatin1String("late"))
            late.insert(day);
    }
    for (const QJsonValue& v : hr.value("schedules").toArray()) {
        const QJsonObject sch = v.toObject();
        // Schedules hold plain dates, so no zone conversion is applied.
        const QDate day = QDate::fromString(sch.value("date").toString().left(10), Qt::ISODate);
        if (sch.value("user_id").toInt() == userId && day.isValid() && day >= start && day <= end)
            scheduled.insert(day);
    }
    const QDate today = appClock().now().date();
    // Today is left out because the employee may still check in. If today is the 10th, with the
    // 8th, 9th and 10th scheduled and only the 9th worked, the 8th becomes absent and the 10th
    // stays open: present 1, absent 1, workDays 3.
    for (const QDate& day : std::as_const(scheduled))
        if (day < today && !worked.contains(day))
            absent.insert(day);
    // When a day has both an absent record and a worked one, work wins. This has to happen before
    // the counts are taken, or the day would be in both present and absent.
    absent.subtract(worked);
    Attendance out;
    out.present = int(worked.size());
    out.late = int(late.size());
    out.absent = int(absent.size());
    // The union counts a day once even if it is both scheduled and worked.
    out.workDays = int((worked + absent + scheduled).size());
    return out;
}

// One employee's month: the base salary the staff records give, commission on the employee's own
// paid sales at the tier they reach (the owner draws none), deductions as the store sets them per
// late and absent day, and the approved advances the payroll settles (a deleted draft frees its
// advances for the next one).
QJsonObject payrollRecordFor(DemoBackOffice& demo, const QJsonObject& area, const QJsonObject& user, int id,
                             const QString& month, const QString& start, const QString& end)
{
    const int userId = user.value("id").toInt();
    const bool owner = user.value("role").toString() == QLatin1String("owner");
    const double base = user.value("employee_detail").toObject().value("base_salary").toDouble();
    const QDate from = QDate::fromString(start, Qt::ISODate);
    const QDate to = QDate::fromString(end, Qt::ISODate);
    // Zero sales reach no tier, so the owner's rate and commission both come out as 0 without a
    // further special case.
    const double sales = owner ? 0 : salesOf(demo, userId, from, to);
    const QJsonObject tier = tierReached(area, sales);
    const double rate = tier.value("commission_percentage").toDouble();
    // Rounded to whole currency units. Sales of 16000000 at 5 percent give 800000; sales of
    // 6100010 at 2.5 percent give 152500.25, which becomes 152500.
    const double commissions = std::round(sales * rate / 100);
    const Attendance days = attendanceOf(demo, userId, from, to);
    // All approved advances still open are taken, whatever day they were requested; the period
    // does not limit them.
    const QJsonArray advances = unsettledAdvances(area, userId);
    QJsonArray advanceIds;
    double advanced = 0;
    // Ids and amounts are gathered in the same pass, so the advances marked as settled are exactly
    // those deducted from this salary.
    for (const QJsonValue& a : advances) {
        advanceIds.append(a.toObject().value("id"));
        advanced += a.toObject().value("amount").toDouble();
    }
    // With 2 late days at 10000, 1 absent day at 50000 and 250000 in advances, the deductions are
    // 320000. A store setting that is missing reads as 0 and deducts nothing.
    const double deductions = days.late * demo.store().value("late_deduction_amount").toDouble()
                              + days.absent * demo.store().value("absent_deduction_amount").toDouble() + advanced;
    // The user object is stored inside the record, and payrollInReach later reads its role and
    // branch from there. advance_deduction is shown separately but is already part of deductions,
    // so it must not be subtracted from the net salary again.
    return QJsonObject{{"id", id},
                       {"user_id", userId},
                       {"month", month},
                       {"start_date", start},
                       {"end_date", end},
                       {"base_salary", base},
                       {"allowances", 0},
                       {"commissions", commissions},
                       {"deductions", deductions},
                       {"net_salary", base + commissions - deductions},
                       {"status", "draft"},
                       {"user", user},
                       {"applied_tier_name", tier.value("name").toString()},
                       {"commission_rate", rate},
                       {"total_work_days", days.workDays},
                       {"total_present", days.present},
                       {"total_late", days.late},
                       {"total_absent", days.absent},
                       {"advance_deduction", advanced},
                       {"settled_advance_ids", advanceIds}};
}

// The roles that reach each screen: the payroll dashboard, the advance approvals, and the
// commission tiers (from their own tile and from the payroll dashboard's header).
const QStringList kPayrollRoles{"owner", "manager", "finance", "accounting"};
// Guards listing and deciding advances. Requesting one needs no more than a valid session.
const QStringList kAdvanceRoles{"owner", "hr", "finance"};
const QStringList kTierRoles{"owner", "manager", "hr", "finance", "accounting"};

// Returns the answer to send when the caller is refused, or nothing when the handler may go on.
// Handlers that later dereference accountFor for the same request rely on this having passed, so
// it has to come first.
std::optional<StandInAnswer> refuseUnless(DemoBackOffice& demo, const RecordedRequest& request, const QStringList& roles)
{
    const auto account = demo.accountFor(request);
    if (!account)
        return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
    if (!roles.contains(account->role))
        return StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
    return std::nullopt;
}

// A manager's payroll is his branch's staff: not the owner's, not his own.
bool payrollInReach(const DemoBackOffice::Account& account, const QJsonObject& record)
{
    // The limits below concern managers alone; the other roles let in by kPayrollRoles reach every
    // record.
    if (account.role != QLatin1String("manager"))
        return true;
    // Role and branch come from the copy made when the payroll was generated, not from the current
    // staff list.
    const QJsonObject user = record.value("user").toObject();
    return record.value("user_id").toInt() != account.id && user.value("role").toString() != QLatin1String("owner")
           && DemoBackOffice::mayActOnBranch(account, user.value("branch_id").toInteger());
}

// What an employee already has out or asked for: approved advances no payroll settled yet and
// pending requests. Half the base salary bounds their total, not each request alone.
double advancesOutstanding(const QJsonObject& area, int userId)
{
    // For the seeded employee 2 this is 250000 approved plus 500000 pending, so 750000. The two
    // loops cannot count an advance twice, because one takes approved and the other pending ones.
    double total = 0;
    for (const QJsonValue& a : unsettledAdvances(area, userId))
        total += a.toObject().value("amount").toDouble();
    for (const QJsonValue& a : area.value("advances").toArray())
        if (a.toObject().value("user_id").toInt() == userId && a.toObject().value("status").toString() == QLatin1String("pending"))
            total += a.toObject().value("amount").toDouble();
    return total;
}

// An unknown employee gives 0, the same as one without a salary, and the approval applies no cap
// to a base of 0.
double employeeBase(DemoBackOffice& demo, int userId)
{
    for (const QJsonValue& u : demo_data::staff(demo))
        if (u.toObject().value("id").toInt() == userId)
            return u.toObject().value("employee_detail").toObject().value("base_salary").toDouble();
    return 0;
}

StandInAnswer overLimit(double base)
{
    return StandInAnswer::error(400, QStringLiteral("Permintaan melebihi batas kepatuhan sebesar Rp ")
                                         + QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(qRound64(base / 2)));
}

// Ids are compared as text, so a path id of "01" or "abc" finds nothing instead of being parsed
// into some number. The result is -1 when there is no match, which callers must check before
// indexing.
qsizetype indexById(const QJsonArray& items, const QString& id)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (QString::number(items[i].toObject().value("id").toInteger()) == id)
            return i;
    return -1;
}

// Only these fields are taken over from the body, and a missing number becomes 0. A tier with
// min_sales 0 is reached by any positive sales.
QJsonObject tierFromBody(const QJsonObject& body, int id)
{
    return QJsonObject{{"id", id},
                       {"name", body.value("name").toString()},
                       {"min_sales", body.value("min_sales").toDouble()},
                       {"commission_percentage", body.value("commission_percentage").toDouble()}};
}

} // namespace

// The handlers hold a plain pointer to the back office, which must therefore outlive them. Those
// that change data are wrapped in once, while the plain reads are registered directly.
static const DemoBackOffice::Registration payrollRoutes([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;
    const auto unauthorized = [] { return StandInAnswer::error(401, QStringLiteral("Unauthorized")); };

    server->on("GET", "/api/hr/payroll/summary", [office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kPayrollRoles))
            return *refused;
        const QString month = request.queryValue("month");
        // A missing or unreadable page reads as 0 and is raised to 1.
        const int page = qMax(1, request.queryValue("page").toInt());
        // Kept between 1 and 100, so a request without a limit gets one record per page.
        const int limit = qBound(1, request.queryValue("limit").toInt(), 100);
        const auto account = office->accountFor(request);
        // Records out of the caller's reach are dropped before the pages are cut, so a manager
        // sees full pages and no gaps.
        QJsonArray ofMonth;
        for (const QJsonValue& r : payrollArea(*office).value("records").toArray())
            if (r.toObject().value("month").toString() == month && payrollInReach(*account, r.toObject()))
                ofMonth.append(r);
        QJsonArray pageItems;
        // Page 2 with a limit of 10 covers indexes 10 to 19, and a page past the end is empty. The
        // product is computed in qsizetype so that a huge page number does not overflow int.
        for (qsizetype i = qsizetype(page - 1) * limit; i < ofMonth.size() && i < qsizetype(page) * limit; ++i)
            pageItems.append(ofMonth[i]);
        return StandInAnswer{200, pageItems};
    });

    server->on("POST", "/api/hr/payroll/generate", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kPayrollRoles))
            return *refused;
        const QJsonObject body = request.jsonObject();
        const QString month = body.value("month").toString();
        const QString start = body.value("start_date").toString();
        const QString end = body.value("end_date").toString();
        // Both dates must parse, because payrollRecordFor parses the same strings again without
        // checking them.
        if (month.isEmpty() || !QDate::fromString(start, Qt::ISODate).isValid()
            || !QDate::fromString(end, Qt::ISODate).isValid())
            return StandInAnswer::error(400, QStringLiteral("Periode tidak valid"));
        QJsonObject& area = payrollArea(*office);
        QJsonArray records = area.value("records").toArray();
        int nextId = area.value("next_id").toInt();
        for (const QJsonValue& member : demo_data::staff(*office)) {
            const QJsonObject user = member.toObject();
            bool exists = false;
            // There is one record per employee and month. Generating the same month again adds
            // only the employees who have none, for example after a draft was deleted, and leaves
            // the existing records and their bookings alone.
            for (const QJsonValue& r : std::as_const(records))
                exists = exists || (r.toObject().value("month").toString() == month
                                    && r.toObject().value("user_id").toInt() == user.value("id").toInt());
            if (!exists) {
                const QJsonObject record = payrollRecordFor(*office, area, user, nextId++, month, start, end);
                records.append(record);
                // Written back inside the loop so that the record is already in the area when its
                // entries are posted.
                area.insert("records", records);
                office->postPayrollEntries(record, DemoBackOffice::PayrollEvent::Run);
            }
        }
        area.insert("records", records);
        // Counts on from the last id used. A run that added nothing stores the same number again.
        area.insert("next_id", nextId);
        return StandInAnswer{200, QJsonObject{{"message", "Payroll generated"}}};
    }));

    server->on("POST", "/api/hr/payroll/{id}/pay", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kPayrollRoles))
            return *refused;
        QJsonObject& area = payrollArea(*office);
        QJsonArray records = area.value("records").toArray();
        // The index refers to this local copy of the array, which is also the one changed and
        // stored below.
        const qsizetype i = indexById(records, request.param("id"));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Payroll tidak ditemukan"));
        QJsonObject record = records[i].toObject();
        // The role check above let managers in, so the single record still has to be checked
        // against their branch.
        if (!payrollInReach(*office->accountFor(request), record))
            return StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        // Paid once: a second payout would take the cash out twice.
        if (record.value("status").toString() == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Payroll sudah dibayar"));
        // This status also blocks a later delete.
        record.insert("status", "paid");
        record.insert("paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        records[i] = record;
        area.insert("records", records);
        // Posted once the paid record is stored, and with paid_at already set in it.
        office->postPayrollEntries(record, DemoBackOffice::PayrollEvent::Payout);
        return StandInAnswer{200, record};
    }));

    server->on("DELETE", "/api/hr/payroll/{id}", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kPayrollRoles))
            return *refused;
        QJsonObject& area = payrollArea(*office);
        QJsonArray records = area.value("records").toArray();
        const qsizetype i = indexById(records, request.param("id"));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Payroll tidak ditemukan"));
        if (!payrollInReach(*office->accountFor(request), records[i].toObject()))
            return StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        // A paid record stays, and with it the list of advances it settled. Removing it would make
        // those advances deductible a second time.
        if (records[i].toObject().value("status").toString() == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Payroll yang sudah dibayar tidak dapat dihapus"));
        // Copied before the removal, because the posting below still needs the record's contents.
        const QJsonObject draft = records[i].toObject();
        records.removeAt(i);
        // From here on the draft's advances count as unsettled and go into the next payroll
        // generated for that employee.
        area.insert("records", records);
        office->postPayrollEntries(draft, DemoBackOffice::PayrollEvent::Deleted);
        return StandInAnswer{200, QJsonObject{{"message", "Deleted"}}};
    }));

    server->on("GET", "/api/hr/advances", [office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kAdvanceRoles))
            return *refused;
        const QString status = request.queryValue("status");
        QJsonArray out;
        // Without a status in the query, all advances are listed.
        for (const QJsonValue& a : payrollArea(*office).value("advances").toArray())
            if (status.isEmpty() || a.toObject().value("status").toString() == status)
                out.append(a);
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/hr/advances", office->once([office, unauthorized](const RecordedRequest& request) {
        // There is no role check: any signed-in account may ask, and the advance is always booked
        // on the caller, not on a user named in the body.
        const std::optional<DemoBackOffice::Account> account = office->accountFor(request);
        if (!account)
            return unauthorized();
        const QJsonObject body = request.jsonObject();
        // A missing or non-numeric amount reads as 0 and is refused along with negative ones.
        if (!(body.value("amount").toDouble() > 0))
            return StandInAnswer::error(400, QStringLiteral("Jumlah tidak valid"));
        // Advances are capped at half of the base salary (exactly half passes), with what is
        // already out or asked for; no salary, no cap.
        const double base = office->userJson(*account).value("employee_detail").toObject().value("base_salary").toDouble();
        QJsonObject& area = payrollArea(*office);
        // With a base of 4500000 the limit is 2250000. If 750000 is already out or pending, a
        // request for 1500000 just passes and 1500001 is refused.
        if (base > 0 && advancesOutstanding(area, account->id) + body.value("amount").toDouble() > base / 2)
            return overLimit(base);
        QJsonArray advances = area.value("advances").toArray();
        const int id = area.value("next_advance_id").toInt();
        // The names are copied in so the list can show who asked without looking up the staff.
        QJsonObject advance{{"id", id},
                            {"user_id", account->id},
                            {"amount", body.value("amount").toDouble()},
                            {"reason", body.value("reason").toString()},
                            {"status", "pending"},
                            {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                            {"user", QJsonObject{{"username", account->username}, {"full_name", account->fullName}}}};
        advances.append(advance);
        area.insert("advances", advances);
        area.insert("next_advance_id", id + 1);
        return StandInAnswer{201, advance};
    }));

    server->on("PUT", "/api/hr/advances/{id}/handle", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kAdvanceRoles))
            return *refused;
        // This is the person deciding; the employee who asked is in the advance's user_id.
        const std::optional<DemoBackOffice::Account> account = office->accountFor(request);
        const QJsonObject body = request.jsonObject();
        const QString action = body.value("action").toString();
        QJsonObject& area = payrollArea(*office);
        QJsonArray advances = area.value("advances").toArray();
        const qsizetype i = indexById(advances, request.param("id"));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Kasbon tidak ditemukan"));
        QJsonObject advance = advances[i].toObject();
        // An advance is decided once. Approving it again would post its entries twice.
        if (advance.value("status").toString() != QLatin1String("pending"))
            return StandInAnswer::error(400, QStringLiteral("Kasbon sudah diproses"));
        if (action == QLatin1String("approve")) {
            // Approved with the others already out, the total still keeps to half the salary.
            const int userId = advance.value("user_id").toInt();
            // The advance in hand is still pending, so it is not in this sum and is added exactly
            // once below. Other pending requests are ignored here, unlike when a request is made,
            // because they may yet be rejected.
            double out = 0;
            for (const QJsonValue& a : unsettledAdvances(area, userId))
                out += a.toObject().value("amount").toDouble();
            const double base = employeeBase(*office, userId);
            // With 250000 out and 500000 to approve, the total of 750000 passes for any base from
            // 1500000 up.
            if (base > 0 && out + advance.value("amount").toDouble() > base / 2)
                return overLimit(base);
            advance.insert("status", "approved");
        } else if (action == QLatin1String("reject")) {
            // A reason made of spaces alone counts as missing.
            if (body.value("rejection_reason").toString().trimmed().isEmpty())
                return StandInAnswer::error(400, QStringLiteral("Alasan penolakan wajib diisi"));
            advance.insert("status", "rejected");
            advance.insert("rejection_reason", body.value("rejection_reason").toString());
        } else {
            // Returns before anything is written, so an unknown action leaves the advance pending.
            return StandInAnswer::error(400, QStringLiteral("Aksi tidak dikenal"));
        }
        // Both fields are written for rejections too, where they hold the time of the decision and
        // who made it.
        advance.insert("approved_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        advance.insert("approved_by_id", account->id);
        advances[i] = advance;
        area.insert("advances", advances);
        // A rejected advance pays nothing out, so it has no entries to post.
        if (action == QLatin1String("approve"))
            office->postAdvanceEntries(advance);
        return StandInAnswer{200, advance};
    }));

    server->on("GET", "/api/hr/commissions/tiers", [office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kTierRoles))
            return *refused;
        return StandInAnswer{200, payrollArea(*office).value("tiers").toArray()};
    });

    server->on("POST", "/api/hr/commissions/tiers", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kTierRoles))
            return *refused;
        const QJsonObject body = request.jsonObject();
        if (body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(400, QStringLiteral("Nama tingkatan wajib diisi"));
        QJsonObject& area = payrollArea(*office);
        QJsonArray tiers = area.value("tiers").toArray();
        // The counter is not lowered by deletes, so the id of a removed tier is not given out
        // again.
        const int id = area.value("next_tier_id").toInt();
        const QJsonObject tier = tierFromBody(body, id);
        tiers.append(tier);
        area.insert("tiers", tiers);
        area.insert("next_tier_id", id + 1);
        return StandInAnswer{201, tier};
    }));

    server->on("PUT", "/api/hr/commissions/tiers/{id}", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kTierRoles))
            return *refused;
        QJsonObject& area = payrollArea(*office);
        QJsonArray tiers = area.value("tiers").toArray();
        const qsizetype i = indexById(tiers, request.param("id"));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Tingkatan tidak ditemukan"));
        // The tier is replaced as a whole, so a field left out of the body becomes empty or 0
        // instead of keeping its old value. The id comes from the path, and an id in the body is
        // ignored.
        const QJsonObject tier = tierFromBody(request.jsonObject(), request.param("id").toInt());
        tiers[i] = tier;
        // Payroll already generated keeps the rate and tier name stored in its record; the new
        // values apply to records generated from now on.
        area.insert("tiers", tiers);
        return StandInAnswer{200, tier};
    }));

    server->on("DELETE", "/api/hr/commissions/tiers/{id}", office->once([office](const RecordedRequest& request) {
        if (const auto refused = refuseUnless(*office, request, kTierRoles))
            return *refused;
        QJsonObject& area = payrollArea(*office);
        QJsonArray tiers = area.value("tiers").toArray();
        const qsizetype i = indexById(tiers, request.param("id"));
        if (i < 0)
            return StandInAnswer::error(404, QStringLiteral("Tingkatan tidak ditemukan"));
        // Records that used this tier hold its name and rate themselves, so they do not depend on
        // it staying in the list.
        tiers.removeAt(i);
        area.insert("tiers", tiers);
        return StandInAnswer{200, QJsonObject{{"message", "Deleted"}}};
    }));
});
