/*
 * Checks how a branch is read from and written to JSON, and how the settings of a store and a
 * branch combine into the ones that apply to a user. The JSON tests feed in missing or wrongly
 * typed values and send whole branches through text and back. The settings tests build users from
 * a role, an optional store and an optional branch, and compare the results of the free functions
 * with a table. The helpers give store and branch different rates and separate on/off switches, so
 * a result shows which of the two it came from. No window, server or database is involved.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>

#include "features/auth/models/user.h"
#include "features/branch/data/branch.h"
#include "features/branch/data/effective_settings.h"

// Lets these types be stored in a QVariant, which is how Qt Test keeps the values of data columns
// such as "branch" and "user".
Q_DECLARE_METATYPE(Branch)
Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(EffectiveFees)

namespace {

// Text that is not valid JSON gives an empty object and no error, so a typing mistake in a row
// would test the defaults instead.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The full set of keys that toJson() must write, whatever the branch holds. A new field in the
// JSON has to be added here too, because roundTrip() also compares the number of keys.
const QStringList kBranchKeys = {
    "id", "store_id", "name", "address", "phone", "email", "tax_ppn", "is_ppn_enabled", "tax_pb1",
    "is_pb1_enabled", "service_fee", "is_service_fee_enabled", "is_table_management_enabled",
    "is_shift_enabled", "is_kitchen_display_enabled", "is_commission_override", "commission_rate",
    "is_email_verified", "map_area_size", "map_grid_size", "latitude", "longitude", "attendance_radius"};

// A branch with every switch and charge set to `on`, PPN 11 %, PB1 10 %, fee 2,000.
Branch branchWith(bool on)
{
    return Branch({.id = 7, .storeId = 3, .name = "Tenant A", .taxPpn = 11, .isPpnEnabled = on, .taxPb1 = 10,
                   .isPb1Enabled = on, .serviceFee = 2000, .isServiceFeeEnabled = on,
                   .isTableManagementEnabled = on, .isShiftEnabled = on, .isKitchenDisplayEnabled = on});
}

// The rates differ on purpose from those in branchWith(): 12, 5 and 1000 here against 11, 10 and
// 2000 there. A result of 12 can therefore only be the store's PPN.
auth::Store storeWith(const QString& systemType, bool on)
{
    return auth::Store({.id = 3, .name = "Toko", .systemType = systemType, .taxPpn = 12, .isPpnEnabled = on,
                        .taxPb1 = 5, .isPb1Enabled = on, .serviceFee = 1000, .isServiceFeeEnabled = on,
                        .isTableManagementEnabled = on, .isShiftEnabled = on, .isMembershipEnabled = on,
                        .isProRetail = on});
}

// Either part may be std::nullopt, for a user without a store or without a branch. The id and
// username are the same for all, so only role, store and branch make a difference.
User userWith(const QString& role, std::optional<auth::Store> store, std::optional<Branch> branch)
{
    return User({.id = 1, .username = "u", .role = role, .branch = std::move(branch), .store = std::move(store)});
}

} // namespace

class TestBranchModel : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row.
    void fromJsonFallbacks_data();
    void fromJsonFallbacks();
    void emptyObjectGivesDefaults();
    void codeDefaults();
    void roundTrip_data();
    void roundTrip();
    void fees_data();
    void fees();
    void tableManagement_data();
    void tableManagement();
    void shiftGate_data();
    void shiftGate();
    void kitchenDisplayIsTheBranchsAlone();
    void storeOnlySettings();
    void commissionRate();
};

// Each row has one JSON key, the name of the field to look at and the value expected there. The
// field name is the key used in the hash in fromJsonFallbacks(), not the JSON key.
void TestBranchModel::fromJsonFallbacks_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Ids are not converted from other types: "7" as text and 7.5 both give 0, and only a whole
    // number is taken as it is.
    QTest::newRow("id as text") << parse(R"({"id": "7"})") << "id" << QVariant(qint64(0));
    QTest::newRow("id with fraction") << parse(R"({"id": 7.5})") << "id" << QVariant(qint64(0));
    QTest::newRow("id") << parse(R"({"id": 7})") << "id" << QVariant(qint64(7));
    QTest::newRow("store_id as bool") << parse(R"({"store_id": true})") << "storeId" << QVariant(qint64(0));
    // Texts are more lenient than ids: the number 12 becomes "12" and false becomes "false". A
    // null name turns into "Unknown", while a null phone stays absent.
    QTest::newRow("name null") << parse(R"({"name": null})") << "name" << QVariant("Unknown");
    QTest::newRow("name as number") << parse(R"({"name": 12})") << "name" << QVariant("12");
    QTest::newRow("phone as number") << parse(R"({"phone": 81234567})") << "phone" << QVariant("81234567");
    QTest::newRow("phone null") << parse(R"({"phone": null})") << "phone" << QVariant();
    QTest::newRow("email as bool") << parse(R"({"email": false})") << "email" << QVariant("false");
    // A rate given as text counts as 0 and is not parsed, so "11" does not become 11.
    QTest::newRow("tax as text") << parse(R"({"tax_ppn": "11"})") << "taxPpn" << QVariant(0.0);
    QTest::newRow("tax integer") << parse(R"({"tax_ppn": 11})") << "taxPpn" << QVariant(11.0);
    QTest::newRow("fee decimal") << parse(R"({"service_fee": 2500.5})") << "serviceFee" << QVariant(2500.5);
    // Only the JSON value true switches a flag on; 1 and "true" both leave it off.
    QTest::newRow("flag 1") << parse(R"({"is_ppn_enabled": 1})") << "isPpnEnabled" << QVariant(false);
    QTest::newRow("flag text") << parse(R"({"is_ppn_enabled": "true"})") << "isPpnEnabled" << QVariant(false);
    QTest::newRow("flag true") << parse(R"({"is_ppn_enabled": true})") << "isPpnEnabled" << QVariant(true);
    // The map sizes fall back to 2000 and 20, not to 0 as the rates do.
    QTest::newRow("map area text") << parse(R"({"map_area_size": "big"})") << "mapAreaSize" << QVariant(2000.0);
    QTest::newRow("map grid null") << parse(R"({"map_grid_size": null})") << "mapGridSize" << QVariant(20.0);
    QTest::newRow("map grid") << parse(R"({"map_grid_size": 25})") << "mapGridSize" << QVariant(25.0);
    QTest::newRow("latitude") << parse(R"({"latitude": -6.2})") << "latitude" << QVariant(-6.2);
}

void TestBranchModel::fromJsonFallbacks()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const Branch b = Branch::fromJson(json);
    // Turns an absent text into an invalid QVariant, which is what the "phone null" row expects.
    // An empty text would give a valid one, so the two stay distinct.
    const auto opt = [](const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); };
    const QHash<QString, QVariant> actual = {
        {"id", b.id()},
        {"storeId", b.storeId()},
        {"name", b.name()},
        {"phone", opt(b.phone())},
        {"email", opt(b.email())},
        {"taxPpn", b.taxPpn()},
        {"serviceFee", b.serviceFee()},
        {"isPpnEnabled", b.isPpnEnabled()},
        {"mapAreaSize", b.mapAreaSize()},
        {"mapGridSize", b.mapGridSize()},
        {"latitude", b.latitude()},
    };
    // Catches a field name that is not in the hash. Without this, value() would return an invalid
    // QVariant, which looks the same as an absent text.
    QVERIFY(actual.contains(field));
    QCOMPARE(actual.value(field), expected);
}

void TestBranchModel::emptyObjectGivesDefaults()
{
    // Three oddities at once: an id of the wrong type, a null name and an unknown key. Each is
    // passed over without spoiling the rest, so the result equals a branch with nothing but the
    // fallback name.
    const Branch b = Branch::fromJson(parse(R"({"id": "7", "name": null, "unknown": 1})"));
    QCOMPARE(b, Branch({.name = "Unknown"}));
    QCOMPARE(Branch::fromJson(QJsonObject()), Branch({.name = "Unknown"}));
}

void TestBranchModel::codeDefaults()
{
    // Builds the branch in code and not from JSON: the map sizes must have the same defaults, 2000
    // and 20, as the JSON fallbacks.
    const Branch b({.id = 4, .storeId = 2, .name = "Dapur", .address = "Jl. Mawar 1", .phone = "021"});
    QCOMPARE(b.mapAreaSize(), 2000.0);
    QCOMPARE(b.mapGridSize(), 20.0);
    QVERIFY(!b.email() && !b.isEmailVerified());
    QVERIFY(!b.isPpnEnabled() && !b.isShiftEnabled() && !b.isKitchenDisplayEnabled());
    QCOMPARE(b.taxPpn() + b.commissionRate() + b.latitude() + b.attendanceRadius(), 0.0);
}

void TestBranchModel::roundTrip_data()
{
    QTest::addColumn<Branch>("branch");
    QTest::newRow("absent texts") << Branch({.id = 1, .storeId = 2, .name = "Pusat"});
    // The id is 2^53 + 1, the first whole number that a double cannot hold; as a double it would
    // come back as 9007199254740992. The row therefore fails if the id loses precision on the way
    // through JSON.
    QTest::newRow("everything") << Branch({.id = 9007199254740993LL, .storeId = 3, .name = "Timur",
                                            .address = "Jl. Sudirman", .phone = "0812", .taxPpn = 11,
                                            .isPpnEnabled = true, .taxPb1 = 10.5, .isPb1Enabled = true,
                                            .serviceFee = 2500, .isServiceFeeEnabled = true,
                                            .isTableManagementEnabled = true, .isShiftEnabled = true,
                                            .isKitchenDisplayEnabled = true, .isCommissionOverride = true,
                                            .commissionRate = 2.5, .email = "t@example.com",
                                            .isEmailVerified = true, .mapAreaSize = 3000, .mapGridSize = 25,
                                            .latitude = -6.175392, .longitude = 106.827153,
                                            .attendanceRadius = 150});
    // Empty texts have to come back as empty and not as absent. The first row covers the other
    // case, where the texts were never set.
    QTest::newRow("empty texts") << Branch({.name = "", .address = "", .phone = "", .email = ""});
}

void TestBranchModel::roundTrip()
{
    QFETCH(Branch, branch);
    const QJsonObject json = branch.toJson();
    // An equal count together with the check of every key below means that the keys are exactly
    // those listed, with none missing and none extra. This holds for absent texts too, whose keys
    // are still written.
    QCOMPARE(QStringList(json.keys()).size(), kBranchKeys.size());
    for (const QString& key : kBranchKeys)
        QVERIFY2(json.contains(key), qPrintable(key));
    // Through text, as the cached profile is stored.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QCOMPARE(Branch::fromJson(QJsonDocument::fromJson(text).object()), branch);
}

// In a food court the store's charges apply, with or without a tenant. In retail, in a laundry and
// for a user without a store, the branch's apply. When the side that decides is missing, nothing
// is charged.
void TestBranchModel::fees_data()
{
    QTest::addColumn<User>("user");
    QTest::addColumn<EffectiveFees>("expected");

    const EffectiveFees none;
    // The values come in pairs of rate and switch: PPN, PB1, then the service fee. The rates stay
    // filled in when the switches are off, as in branchOff.
    const EffectiveFees branchOn{11, true, 10, true, 2000, true};
    const EffectiveFees branchOff{11, false, 10, false, 2000, false};
    // The tenant's switches are on, yet the result has the store's 12, 5 and 1000, all switched
    // off: the tenant's settings are ignored completely.
    QTest::newRow("food court, store off, tenant on: nothing charged")
        << userWith("cashier", storeWith("food_court", false), branchWith(true))
        << EffectiveFees{12, false, 5, false, 1000, false};
    QTest::newRow("food court, store on") << userWith("cashier", storeWith("food_court", true), branchWith(false))
                                          << EffectiveFees{12, true, 5, true, 1000, true};
    QTest::newRow("food court without tenant") << userWith("owner", storeWith("food_court", true), std::nullopt)
                                               << EffectiveFees{12, true, 5, true, 1000, true};
    QTest::newRow("retail, branch on") << userWith("cashier", storeWith("retail", false), branchWith(true))
                                       << branchOn;
    QTest::newRow("retail ignores the store") << userWith("cashier", storeWith("retail", true), branchWith(false))
                                              << branchOff;
    QTest::newRow("laundry, branch on") << userWith("cashier", storeWith("laundry", true), branchWith(true))
                                        << branchOn;
    // The store's charges are on but do not step in for the missing branch, so the result is the
    // default value.
    QTest::newRow("retail without branch") << userWith("cashier", storeWith("retail", true), std::nullopt) << none;
    QTest::newRow("no store, branch on") << userWith("cashier", std::nullopt, branchWith(true)) << branchOn;
    QTest::newRow("nothing") << userWith("owner", std::nullopt, std::nullopt) << none;
}

void TestBranchModel::fees()
{
    QFETCH(User, user);
    QFETCH(EffectiveFees, expected);
    const EffectiveFees fees = effectiveFees(user);
    // The switches are compared one by one first, so a failure names the one that is wrong. The
    // last check covers the rates as well.
    QCOMPARE(fees.isPpnEnabled, expected.isPpnEnabled);
    QCOMPARE(fees.isPb1Enabled, expected.isPb1Enabled);
    QCOMPARE(fees.isServiceFeeEnabled, expected.isServiceFeeEnabled);
    QVERIFY(fees == expected);
}

// Two questions for the same user: "cart" is the answer of effectiveTableManagement(),
// "branchList" that of branchTableManagementEnabled().
void TestBranchModel::tableManagement_data()
{
    QTest::addColumn<User>("user");
    QTest::addColumn<bool>("cart");
    QTest::addColumn<bool>("branchList");

    QTest::newRow("food court store on, tenant off")
        << userWith("cashier", storeWith("food_court", true), branchWith(false)) << true << true;
    // The one row where the answers differ. The cart follows the food court's store switch, which
    // is off, while the branch list accepts the tenant's switch as well.
    QTest::newRow("food court store off, tenant on")
        << userWith("cashier", storeWith("food_court", false), branchWith(true)) << false << true;
    QTest::newRow("retail store on, branch off")
        << userWith("cashier", storeWith("retail", true), branchWith(false)) << false << false;
    QTest::newRow("retail branch on") << userWith("cashier", storeWith("retail", false), branchWith(true)) << true
                                      << true;
    QTest::newRow("retail without branch") << userWith("cashier", storeWith("retail", true), std::nullopt) << false
                                           << false;
}

void TestBranchModel::tableManagement()
{
    QFETCH(User, user);
    // QTEST compares the result with the value of the named column in the current row, so that
    // column needs no QFETCH.
    QTEST(effectiveTableManagement(user), "cart");
    // The branch list function needs a branch. A user without one gets a plain branch with its
    // table switch off, so the "retail without branch" row also shows that the store's switch does
    // not count in retail.
    const Branch listed = user.branch().value_or(Branch({.id = 8, .name = "Lain"}));
    QTEST(branchTableManagementEnabled(listed, user.store()), "branchList");
}

// The role is decisive first: an owner or a manager is not held even when store and branch both
// require shifts. For a cashier or kitchen user, the store's switch counts in a food court and the
// branch's in retail.
void TestBranchModel::shiftGate_data()
{
    QTest::addColumn<User>("user");
    QTest::addColumn<bool>("held");

    QTest::newRow("cashier, retail branch on") << userWith("cashier", storeWith("retail", false), branchWith(true))
                                               << true;
    QTest::newRow("cashier, retail branch off, store on")
        << userWith("cashier", storeWith("retail", true), branchWith(false)) << false;
    QTest::newRow("cashier, food court store on")
        << userWith("cashier", storeWith("food_court", true), branchWith(false)) << true;
    QTest::newRow("cashier, food court store off, tenant on")
        << userWith("cashier", storeWith("food_court", false), branchWith(true)) << false;
    // The store's switch is on, but without a branch there is nothing in retail to require a
    // shift, so the user is not held.
    QTest::newRow("cashier without branch, retail")
        << userWith("cashier", storeWith("retail", true), std::nullopt) << false;
    QTest::newRow("owner never held") << userWith("owner", storeWith("food_court", true), branchWith(true)) << false;
    QTest::newRow("manager never held") << userWith("manager", storeWith("retail", true), branchWith(true))
                                        << false;
    QTest::newRow("kitchen held") << userWith("kitchen", storeWith("retail", false), branchWith(true)) << true;
}

void TestBranchModel::shiftGate()
{
    QFETCH(User, user);
    QTEST(isShiftRequired(user), "held");
}

void TestBranchModel::kitchenDisplayIsTheBranchsAlone()
{
    // Even in a food court, where charges and shifts follow the store, this setting comes from the
    // branch: store off and tenant on gives true, the reverse gives false. Without a branch it is
    // off.
    QVERIFY(hasKitchenDisplay(userWith("kitchen", storeWith("food_court", false), branchWith(true))));
    QVERIFY(!hasKitchenDisplay(userWith("kitchen", storeWith("food_court", true), branchWith(false))));
    QVERIFY(!hasKitchenDisplay(userWith("cashier", storeWith("retail", true), std::nullopt)));
}

void TestBranchModel::storeOnlySettings()
{
    // Membership and Pro-Retail are the store's, whatever the store type.
    const User on = userWith("cashier", storeWith("retail", true), branchWith(false));
    const User off = userWith("cashier", storeWith("food_court", false), branchWith(true));
    QVERIFY(isMembershipEnabled(on) && isProRetail(on));
    QVERIFY(!isMembershipEnabled(off) && !isProRetail(off));
    // Without a store the answer is no, even though the branch has all of its switches on.
    QVERIFY(!isMembershipEnabled(userWith("owner", std::nullopt, branchWith(true))));
}

void TestBranchModel::commissionRate()
{
    // The second argument is the rate used when the branch does not override it. With the override
    // on, the branch's 2.5 wins over 5; with it off, the 2.5 is ignored and 5 is returned.
    QCOMPARE(effectiveCommissionRate(Branch({.isCommissionOverride = true, .commissionRate = 2.5}), 5), 2.5);
    QCOMPARE(effectiveCommissionRate(Branch({.isCommissionOverride = false, .commissionRate = 2.5}), 5), 5.0);
}

// Starts a QCoreApplication only, so these tests run without a display; nothing here may create a
// widget.
QTEST_GUILESS_MAIN(TestBranchModel)
#include "tst_branch_model.moc"
