/*
 * Checks how the user, store and employee-detail models read JSON, write it back and answer
 * questions about themselves. Small fixtures are varied one key at a time, and the strictness rows
 * pair such a variant with the key its error must name, or with none when it must parse. Other
 * tests send a full and a minimal user through toJson and fromJson again and compare the objects,
 * since a cached profile has to come back as it was written. The rest covers role tests, store
 * labels, the payment gateway status and copyWith.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "features/auth/models/store.h"
#include "features/auth/models/user.h"

namespace {

// Turns a literal into an object. A syntax error ends the whole run through qFatal, because a
// broken fixture would otherwise come back as an empty object and look like a model that refuses
// its input.
QJsonObject parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

// The least a user needs: id, username and role. Whatever a test finds beyond these three came
// from its own change or from a default.
QJsonObject minimalUser()
{
    return parse(R"({"id": 5, "username": "kasir1", "role": "cashier"})");
}

QJsonObject minimalStore()
{
    return parse(R"({"id": 3, "name": "Toko Maju"})");
}

// Takes the object by value, so the caller's fixture stays as it was and can serve the next row.
// An existing key is replaced: with(u, "id", "5") gives the minimal user with a text id.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value)
{
    o.insert(key, value);
    return o;
}

QJsonObject without(QJsonObject o, const QString& key)
{
    o.remove(key);
    return o;
}

} // namespace

class TestUserModel : public QObject {
    Q_OBJECT

private slots:
    void userStrictness_data();
    void userStrictness();
    void storeStrictness_data();
    void storeStrictness();
    void nullableKeysGiveNothing();
    void storeDefaults();
    void numbersAreReals();
    void employeeDetailDefaults();
    void roundTripWithEverything();
    void roundTripOfMinimalUser();
    void roleTestsAreExact_data();
    void roleTestsAreExact();
    void storeLabels_data();
    void storeLabels();
    void xendit_data();
    void xendit();
    void copyWith();
};

// A user parse fails for a wrong or missing required key, also deep inside the nested store.
void TestUserModel::userStrictness_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("failingKey"); // empty: parses

    const QJsonObject u = minimalUser();
    QTest::newRow("minimal") << u << QString();
    QTest::newRow("no role") << without(u, "role") << "role";
    QTest::newRow("no id") << without(u, "id") << "id";
    QTest::newRow("id as text") << with(u, "id", "5") << "id";
    // JSON has one number type, so a whole number has to be told from a fraction by its value: 5
    // is an id, 5.5 is refused and not rounded.
    QTest::newRow("id with fraction") << with(u, "id", 5.5) << "id";
    QTest::newRow("username null") << with(u, "username", QJsonValue::Null) << "username";
    QTest::newRow("role as number") << with(u, "role", 1) << "role";
    QTest::newRow("full_name as number") << with(u, "full_name", 7) << "full_name";
    QTest::newRow("store_id as text") << with(u, "store_id", "3") << "store_id";
    QTest::newRow("branch_id as bool") << with(u, "branch_id", true) << "branch_id";
    QTest::newRow("terms not a date") << with(u, "accepted_terms_at", "yesterday") << "accepted_terms_at";
    QTest::newRow("terms as number") << with(u, "accepted_terms_at", 1700000000) << "accepted_terms_at";
    QTest::newRow("branch as text") << with(u, "branch", "Pusat") << "branch";
    // The error has to name the inner key: a tax rate sent as text makes the nested store fail,
    // and with it the whole user.
    QTest::newRow("store tax as text")
        << with(u, "store", with(minimalStore(), "tax_ppn", "11")) << "tax_ppn";
    QTest::newRow("store without name") << with(u, "store", without(minimalStore(), "name")) << "name";
    QTest::newRow("employee detail without id")
        << with(u, "employee_detail", parse(R"({"position": "Kasir"})")) << "id";
    QTest::newRow("employee salary as text")
        << with(u, "employee_detail", parse(R"({"id": 1, "base_salary": "5000000"})")) << "base_salary";
    QTest::newRow("employee join date garbage")
        << with(u, "employee_detail", parse(R"({"id": 1, "join_date": "kemarin"})")) << "join_date";
    // A branch never fails: its bad values fall back.
    QTest::newRow("branch with bad values")
        << with(u, "branch", parse(R"({"id": "7", "tax_ppn": "11"})")) << QString();
    QTest::newRow("unknown keys ignored") << with(u, "favourite_colour", "teal") << QString();
}

void TestUserModel::userStrictness()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, failingKey);
    const Result<User> user = User::fromJson(json);
    if (failingKey.isEmpty()) {
        // The conditional keeps error() from being called on a result that holds a value, since
        // the message may be built even when the check passes.
        QVERIFY2(user.has_value(), qPrintable(user ? QString() : user.error()));
        return;
    }
    QVERIFY(!user.has_value());
    // The key is searched for together with its quotes. An error about "store_id" holds the
    // letters id but not "id" in quotes, so a complaint about the wrong key does not pass.
    QVERIFY2(user.error().contains(QLatin1Char('"') + failingKey + QLatin1Char('"')), qPrintable(user.error()));
}

void TestUserModel::storeStrictness_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("failingKey");

    const QJsonObject s = minimalStore();
    QTest::newRow("minimal") << s << QString();
    QTest::newRow("no id") << without(s, "id") << "id";
    QTest::newRow("name as number") << with(s, "name", 3) << "name";
    QTest::newRow("owner_id as text") << with(s, "owner_id", "9") << "owner_id";
    QTest::newRow("system_type as bool") << with(s, "system_type", true) << "system_type";
    QTest::newRow("tax_ppn as text") << with(s, "tax_ppn", "11") << "tax_ppn";
    QTest::newRow("service_fee as bool") << with(s, "service_fee", false) << "service_fee";
    // Flags take a JSON boolean: neither the number 1 nor the text "true" is converted.
    QTest::newRow("flag as 1") << with(s, "is_ppn_enabled", 1) << "is_ppn_enabled";
    QTest::newRow("flag as text") << with(s, "is_active", "true") << "is_active";
    QTest::newRow("gateway status as number") << with(s, "xendit_account_status", 1) << "xendit_account_status";
    // Null counts like a key that is not there, so the flag falls back to its default and the
    // store parses.
    QTest::newRow("flag null") << with(s, "is_ppn_enabled", QJsonValue::Null) << QString();
    // The system type is free text to the parser: a word it does not know is kept and not refused.
    // storeLabels shows what such a store then answers.
    QTest::newRow("unknown system type kept") << with(s, "system_type", "bakery") << QString();
}

void TestUserModel::storeStrictness()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, failingKey);
    const Result<auth::Store> store = auth::Store::fromJson(json);
    if (failingKey.isEmpty()) {
        QVERIFY2(store.has_value(), qPrintable(store ? QString() : store.error()));
        return;
    }
    QVERIFY(!store.has_value());
    QVERIFY2(store.error().contains(QLatin1Char('"') + failingKey + QLatin1Char('"')), qPrintable(store.error()));
}

void TestUserModel::nullableKeysGiveNothing()
{
    const Result<User> absent = User::fromJson(minimalUser());
    QVERIFY(absent);
    QVERIFY(!absent->fullName() && !absent->email() && !absent->avatarUrl());
    QVERIFY(!absent->storeId() && !absent->branchId());
    QVERIFY(!absent->branch() && !absent->store() && !absent->employeeDetail());
    QVERIFY(!absent->acceptedTermsAt());

    QJsonObject nulls = minimalUser();
    for (const char* key : {"full_name", "email", "avatar_url", "store_id", "branch_id", "branch", "store",
                            "accepted_terms_at", "employee_detail"})
        nulls.insert(QLatin1String(key), QJsonValue::Null);
    const Result<User> explicitNulls = User::fromJson(nulls);
    QVERIFY(explicitNulls);
    // Explicit nulls for the nine optional keys must give an object equal to the one built without
    // them, so a reader cannot tell which form the server sent.
    QCOMPARE(*explicitNulls, *absent);
}

void TestUserModel::storeDefaults()
{
    const Result<auth::Store> store = auth::Store::fromJson(minimalStore());
    QVERIFY(store);
    // A store with nothing but an id and a name is an active retail store with its gateway switch
    // on. The PPN, membership and pro-retail flags are off, the owner id is 0 and the PPN rate is
    // 0. Changing one of these defaults changes how sparse server answers are understood.
    QCOMPARE(store->systemType(), QStringLiteral("retail"));
    QVERIFY(!store->isFoodcourt() && !store->isLaundry());
    QVERIFY(store->isActive());
    QVERIFY(store->isXenditActive());
    QCOMPARE(store->ownerId(), qint64(0));
    QVERIFY(!store->isPpnEnabled() && !store->isMembershipEnabled() && !store->isProRetail());
    QCOMPARE(store->taxPpn(), 0.0);
    // Only the status decides while the gateway switch is absent (on).
    const Result<auth::Store> live = auth::Store::fromJson(with(minimalStore(), "xendit_account_status", "LIVE"));
    QVERIFY(live && live->isXenditLive());
}

void TestUserModel::numbersAreReals()
{
    const Result<auth::Store> store = auth::Store::fromJson(
        parse(R"({"id": 1, "name": "A", "tax_ppn": 11, "tax_pb1": 10.5, "service_fee": 2000})"));
    QVERIFY(store);
    QCOMPARE(store->taxPpn(), 11.0);
    QCOMPARE(store->taxPb1(), 10.5);
    const QJsonValue written = store->toJson().value("tax_ppn");
    // isDouble is true for a JSON number, whole or not, so this rules out a rate written as text,
    // which fromJson would refuse on the next read.
    QVERIFY(written.isDouble());
    QCOMPARE(written.toDouble(), 11.0);
}

void TestUserModel::employeeDetailDefaults()
{
    // The join date comes without a time. Just its date part is compared below, which leaves open
    // the time and zone that the parser gives it.
    const Result<EmployeeDetail> detail = EmployeeDetail::fromJson(parse(R"({"id": 4, "join_date": "2023-02-01"})"));
    QVERIFY(detail);
    QCOMPARE(detail->baseSalary(), 0.0);
    QVERIFY(!detail->position());
    QVERIFY(detail->joinDate());
    QCOMPARE(detail->joinDate()->date(), QDate(2023, 2, 1));
}

// The cached profile: everything written comes back, nested objects and terms time included.
void TestUserModel::roundTripWithEverything()
{
    // Some values differ from the defaults on purpose: is_active and is_xendit_active are false
    // though both default to true, so a key lost on the way would show. The branch phone is a JSON
    // number to test its reading as text.
    const QJsonObject json = parse(R"({
        "id": 42, "username": "budi", "full_name": "Budi Santoso", "email": "budi@example.com",
        "avatar_url": "https://cdn.example.com/a.png", "role": "manager", "store_id": 3, "branch_id": 7,
        "branch": {"id": 7, "store_id": 3, "name": "Cabang Timur", "phone": 81234567, "tax_ppn": 11,
                   "is_ppn_enabled": true, "is_shift_enabled": true, "map_area_size": 3000,
                   "latitude": -6.2, "longitude": 106.8, "attendance_radius": 150},
        "store": {"id": 3, "name": "Toko Maju", "system_type": "food_court", "owner_id": 1, "npwp": "01.234",
                  "tax_ppn": 11, "is_ppn_enabled": true, "service_fee": 2500.5, "is_active": false,
                  "is_xendit_active": false, "xendit_account_status": "LIVE", "membership_point_rate": 10000},
        "accepted_terms_at": "2024-03-05T08:09:10.123+07:00",
        "employee_detail": {"id": 9, "position": "Supervisor", "base_salary": 5500000,
                            "join_date": "2023-01-15T00:00:00Z", "bank_name": "BCA",
                            "bank_account_no": "123", "bank_holder": "Budi", "identity_no": "317"}
    })");
    const Result<User> user = User::fromJson(json);
    QVERIFY2(user, qPrintable(user ? QString() : user.error()));
    QVERIFY(user->branch() && user->store() && user->employeeDetail() && user->acceptedTermsAt());
    QCOMPARE(user->branch()->phone(), std::optional<QString>(QStringLiteral("81234567")));
    QVERIFY(!user->store()->isActive());
    // 08:09:10.123 at +07:00 is 01:09:10.123 UTC on the same day. Milliseconds since the epoch
    // compare the instant and leave the offset out.
    QCOMPARE(user->acceptedTermsAt()->toMSecsSinceEpoch(),
             QDateTime(QDate(2024, 3, 5), QTime(1, 9, 10, 123), Qt::UTC).toMSecsSinceEpoch());

    // Through text, as the preference store keeps it.
    const QByteArray cached = QJsonDocument(user->toJson()).toJson(QJsonDocument::Compact);
    const Result<User> again = User::fromJson(QJsonDocument::fromJson(cached).object());
    QVERIFY2(again, qPrintable(again ? QString() : again.error()));
    QCOMPARE(*again, *user);
    // QDateTime equality compares instants, so a time rewritten in UTC would still count as equal.
    // The offset is therefore checked by itself: 7 * 3600 = 25200 seconds east of UTC.
    QCOMPARE(again->acceptedTermsAt()->offsetFromUtc(), 7 * 3600);
    QCOMPARE(*again->employeeDetail()->joinDate(), QDateTime(QDate(2023, 1, 15), QTime(0, 0), Qt::UTC));
}

void TestUserModel::roundTripOfMinimalUser()
{
    const Result<User> user = User::fromJson(minimalUser());
    QVERIFY(user);
    const QJsonObject written = user->toJson();
    // Every key is written, nulls included.
    for (const char* key : {"id", "username", "full_name", "email", "avatar_url", "role", "store_id", "branch_id",
                            "branch", "store", "accepted_terms_at", "employee_detail"})
        QVERIFY2(written.contains(QLatin1String(key)), key);
    // isNull is false for a key that is not in the object, so this confirms a written null and not
    // an absent key.
    QVERIFY(written.value("branch").isNull());
    const Result<User> again = User::fromJson(written);
    QVERIFY(again);
    QCOMPARE(*again, *user);
}

void TestUserModel::roleTestsAreExact_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("matches"); // the one test that is true, or empty
    QTest::newRow("owner") << "owner" << "isOwner";
    QTest::newRow("super_admin") << "super_admin" << "isSuperAdmin";
    QTest::newRow("manager") << "manager" << "isManager";
    QTest::newRow("cashier") << "cashier" << "isCashier";
    QTest::newRow("kitchen") << "kitchen" << "isKitchen";
    QTest::newRow("accounting") << "accounting" << "isAccounting";
    QTest::newRow("finance") << "finance" << "isFinance";
    QTest::newRow("hr") << "hr" << "isHr";
    QTest::newRow("capitalised") << "Owner" << QString();
    QTest::newRow("trailing space") << "owner " << QString();
    QTest::newRow("unknown") << "janitor" << QString();
}

void TestUserModel::roleTestsAreExact()
{
    QFETCH(QString, role);
    QFETCH(QString, matches);
    const Result<User> user = User::fromJson(with(minimalUser(), "role", role));
    QVERIFY(user);
    QCOMPARE(user->role(), role);
    const QList<QPair<QString, bool>> tests = {
        {"isOwner", user->isOwner()},       {"isSuperAdmin", user->isSuperAdmin()},
        {"isManager", user->isManager()},   {"isCashier", user->isCashier()},
        {"isKitchen", user->isKitchen()},   {"isAccounting", user->isAccounting()},
        {"isFinance", user->isFinance()},   {"isHr", user->isHr()},
    };
    // Runs over the eight tests for one role, so both directions are covered: for manager,
    // isManager must be true and the other seven false, and for janitor all eight must be false.
    for (const auto& [name, value] : tests)
        QVERIFY2(value == (name == matches), qPrintable(name));
}

void TestUserModel::storeLabels_data()
{
    QTest::addColumn<QString>("systemType");
    QTest::addColumn<bool>("foodcourt");
    QTest::addColumn<bool>("laundry");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("labels");
    QTest::newRow("retail") << "retail" << false << false << "Branch" << "Branches";
    QTest::newRow("food court") << "food_court" << true << false << "Tenant" << "Tenants";
    QTest::newRow("laundry") << "laundry" << false << true << "Branch" << "Branches";
    // Food_Court differs from food_court in case alone and is treated as an unknown type, with the
    // ordinary branch wording.
    QTest::newRow("unknown") << "Food_Court" << false << false << "Branch" << "Branches";
}

void TestUserModel::storeLabels()
{
    QFETCH(QString, systemType);
    const Result<auth::Store> store = auth::Store::fromJson(with(minimalStore(), "system_type", systemType));
    QVERIFY(store);
    QTEST(store->isFoodcourt(), "foodcourt");
    QTEST(store->isLaundry(), "laundry");
    QTEST(store->branchLabel(), "label");
    QTEST(store->branchesLabel(), "labels");
}

void TestUserModel::xendit_data()
{
    // Being live takes a fitting status and a gateway switch that is not off. The message follows
    // from the status alone: LIVE with the switch off is not live but still reads Aktif.
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<QJsonValue>("active");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("message");
    const QJsonValue absent;
    QTest::newRow("live") << QJsonValue("LIVE") << QJsonValue(true) << true << "Aktif";
    QTest::newRow("test mode") << QJsonValue("LIVE_TESTMODE") << QJsonValue(true) << true << "Aktif (Test)";
    QTest::newRow("live, switched off") << QJsonValue("LIVE") << QJsonValue(false) << false << "Aktif";
    QTest::newRow("live, switch absent") << QJsonValue("LIVE") << absent << true << "Aktif";
    QTest::newRow("no status") << QJsonValue(QJsonValue::Null) << QJsonValue(true) << false << "Tidak diketahui";
    QTest::newRow("invited") << QJsonValue("INVITED") << absent << false << "Menunggu aktivasi email";
    QTest::newRow("registered") << QJsonValue("REGISTERED") << absent << false << "Menunggu verifikasi";
    QTest::newRow("awaiting docs") << QJsonValue("AWAITING_DOCS") << absent << false << "Dokumen diperlukan";
    QTest::newRow("pending") << QJsonValue("PENDING_VERIFICATION") << absent << false << "Sedang diverifikasi";
    QTest::newRow("suspended") << QJsonValue("SUSPENDED") << absent << false << "Ditangguhkan";
    QTest::newRow("rejected") << QJsonValue("REJECTED") << absent << false << "Ditolak";
    QTest::newRow("kyc failed") << QJsonValue("KYC_FAILED") << absent << false << "Verifikasi gagal";
    // A status with no wording of its own is shown as it came. Lower-case live below ends up here
    // as well, since the comparison is case-sensitive.
    QTest::newRow("other word") << QJsonValue("ON_HOLD") << absent << false << "ON_HOLD";
    QTest::newRow("lower-case live") << QJsonValue("live") << absent << false << "live";
}

void TestUserModel::xendit()
{
    QFETCH(QJsonValue, status);
    QFETCH(QJsonValue, active);
    QJsonObject json = with(minimalStore(), "xendit_account_status", status);
    if (!active.isUndefined())
        json.insert("is_xendit_active", active);
    const Result<auth::Store> store = auth::Store::fromJson(json);
    QVERIFY(store);
    QTEST(store->isXenditLive(), "live");
    QTEST(store->xenditStatusMessage(), "message");
}

void TestUserModel::copyWith()
{
    const Result<User> user = User::fromJson(with(minimalUser(), "store", minimalStore()));
    QVERIFY(user);
    const QDateTime accepted(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const User accepting = user->copyWith(accepted);
    QCOMPARE(accepting.acceptedTermsAt(), std::optional<QDateTime>(accepted));
    // The original has no terms time, so passing nullopt must clear the time of the copy and not
    // mean keep. The comparison also needs the original to be unchanged by the first copy.
    QCOMPARE(accepting.copyWith(std::nullopt), *user);

    const auth::Store store = *user->store();
    const auth::Store suspended = store.copyWith(false);
    QVERIFY(!suspended.isActive());
    QCOMPARE(suspended.copyWith(true), store);
    // Here leaving the argument out means keep: a suspended store stays suspended. A default of
    // true in its place would quietly reactivate it.
    QCOMPARE(suspended.copyWith(), suspended);
}

// The models need no window system, so the run gets a core application alone.
QTEST_GUILESS_MAIN(TestUserModel)
#include "tst_user_model.moc"
