/*
 * Converts a store record between JSON and the immutable Store, and derives from its fields the
 * labels and checks that the screens need. Parsing fills a StoreFields through one JsonReader and
 * moves it into a Store only when no key failed. The label methods depend on two things: whether
 * the system type is a food court and, for the shown variants, the app's current language. The
 * gateway methods read the account status text, which is kept exactly as received.
 */
#include "features/auth/models/store.h"

#include "features/auth/models/json_reader.h"

#include <QJsonValue>
#include "l10n/app_localizations.h"

namespace auth {

using detail::JsonReader;
using detail::textOrNull;

Result<Store> Store::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    StoreFields f;
    // The order of these reads decides which error is reported, since the reader keeps only the
    // first: with both "id" and "name" missing, the message names "id".
    f.id = r.requiredInteger("id");
    f.name = r.requiredText("name");
    f.logoUrl = r.optionalText("logo_url");
    f.ownerId = r.integerOr("owner_id", 0);
    // The fallbacks here repeat the defaults in StoreFields, so a change to one must be made in
    // the other too.
    f.systemType = r.textOr("system_type", QStringLiteral("retail"));
    f.address = r.optionalText("address");
    f.companyName = r.optionalText("company_name");
    f.npwp = r.optionalText("npwp");
    f.taxPpn = r.number("tax_ppn");
    f.isPpnEnabled = r.flag("is_ppn_enabled", false);
    f.taxPb1 = r.number("tax_pb1");
    f.isPb1Enabled = r.flag("is_pb1_enabled", false);
    f.serviceFee = r.number("service_fee");
    f.isServiceFeeEnabled = r.flag("is_service_fee_enabled", false);
    f.isTableManagementEnabled = r.flag("is_table_management_enabled", false);
    f.isShiftEnabled = r.flag("is_shift_enabled", false);
    f.commissionRate = r.number("commission_rate");
    f.isCommissionEnabled = r.flag("is_commission_enabled", false);
    f.lateDeductionAmount = r.number("late_deduction_amount");
    f.absentDeductionAmount = r.number("absent_deduction_amount");
    f.isMembershipEnabled = r.flag("is_membership_enabled", false);
    f.membershipPointRate = r.number("membership_point_rate");
    f.isProRetail = r.flag("is_pro_retail", false);
    // Unlike the feature switches above, a missing "is_active" means true, so a record without the
    // key is an active store.
    f.isActive = r.flag("is_active", true);
    f.xenditAccountId = r.optionalText("xendit_account_id");
    f.xenditAccountStatus = r.optionalText("xendit_account_status");
    f.isXenditActive = r.flag("is_xendit_active", true);
    f.xenditPayoutBankCode = r.optionalText("xendit_payout_bank_code");
    f.xenditPayoutAccountNumber = r.optionalText("xendit_payout_account_number");
    f.xenditPayoutAccountName = r.optionalText("xendit_payout_account_name");
    // The fields may hold placeholders such as 0 or an empty name after a failure, so this check
    // has to come before the Store is built.
    if (!r.ok())
        return Err(r.error());
    return Store(std::move(f));
}

// Writes the same keys that fromJson reads, with null for an absent optional, which the reader
// takes as absent again. A new field has to be added in both methods, or it is lost when a record
// is written and read back.
QJsonObject Store::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), f_.id},
        {QStringLiteral("name"), f_.name},
        {QStringLiteral("logo_url"), textOrNull(f_.logoUrl)},
        {QStringLiteral("owner_id"), f_.ownerId},
        {QStringLiteral("system_type"), f_.systemType},
        {QStringLiteral("address"), textOrNull(f_.address)},
        {QStringLiteral("company_name"), textOrNull(f_.companyName)},
        {QStringLiteral("npwp"), textOrNull(f_.npwp)},
        {QStringLiteral("tax_ppn"), f_.taxPpn},
        {QStringLiteral("is_ppn_enabled"), f_.isPpnEnabled},
        {QStringLiteral("tax_pb1"), f_.taxPb1},
        {QStringLiteral("is_pb1_enabled"), f_.isPb1Enabled},
        {QStringLiteral("service_fee"), f_.serviceFee},
        {QStringLiteral("is_service_fee_enabled"), f_.isServiceFeeEnabled},
        {QStringLiteral("is_table_management_enabled"), f_.isTableManagementEnabled},
        {QStringLiteral("is_shift_enabled"), f_.isShiftEnabled},
        {QStringLiteral("commission_rate"), f_.commissionRate},
        {QStringLiteral("is_commission_enabled"), f_.isCommissionEnabled},
        {QStringLiteral("late_deduction_amount"), f_.lateDeductionAmount},
        {QStringLiteral("absent_deduction_amount"), f_.absentDeductionAmount},
        {QStringLiteral("is_membership_enabled"), f_.isMembershipEnabled},
        {QStringLiteral("membership_point_rate"), f_.membershipPointRate},
        {QStringLiteral("is_pro_retail"), f_.isProRetail},
        {QStringLiteral("is_active"), f_.isActive},
        {QStringLiteral("xendit_account_id"), textOrNull(f_.xenditAccountId)},
        {QStringLiteral("xendit_account_status"), textOrNull(f_.xenditAccountStatus)},
        {QStringLiteral("is_xendit_active"), f_.isXenditActive},
        {QStringLiteral("xendit_payout_bank_code"), textOrNull(f_.xenditPayoutBankCode)},
        {QStringLiteral("xendit_payout_account_number"), textOrNull(f_.xenditPayoutAccountNumber)},
        {QStringLiteral("xendit_payout_account_name"), textOrNull(f_.xenditPayoutAccountName)},
    };
}

Store Store::copyWith(std::optional<bool> isActive) const
{
    // Works on a copy, so the original store keeps its value; with no argument the result equals
    // the original.
    StoreFields f = f_;
    if (isActive)
        f.isActive = *isActive;
    return Store(std::move(f));
}

bool Store::isFoodcourt() const
{
    // The comparison is exact and case-sensitive; another spelling is treated as an ordinary store
    // with branches.
    return f_.systemType == QLatin1String("food_court");
}

bool Store::isLaundry() const
{
    return f_.systemType == QLatin1String("laundry");
}

QString Store::branchLabel() const
{
    return isFoodcourt() ? QStringLiteral("Tenant") : QStringLiteral("Branch");
}

QString Store::branchesLabel() const
{
    return isFoodcourt() ? QStringLiteral("Tenants") : QStringLiteral("Branches");
}

QString Store::shownBranchLabel() const
{
    // "Tenant" is the same word in both languages, so only the ordinary store needs the language
    // lookup.
    return isFoodcourt() ? branchLabel() : shownBranchWord(false);
}

QString Store::shownBranchesLabel() const
{
    if (!isFoodcourt())
        return shownBranchWord(true);
    // Indonesian does not mark the plural on the noun, so a food court shows "Tenant" for several
    // as well, while English shows "Tenants".
    return AppLocalizations::current().localeName() == QLatin1String("id") ? branchLabel() : branchesLabel();
}

QString Store::shownBranchWord(bool plural)
{
    // The plural flag matters only outside Indonesian: "Cabang" serves for one branch and for
    // several.
    if (AppLocalizations::current().localeName() == QLatin1String("id"))
        return QStringLiteral("Cabang");
    return plural ? QStringLiteral("Branches") : QStringLiteral("Branch");
}

bool Store::isXenditLive() const
{
    // Both conditions are needed: the switch defaults to true when its key is absent, so without
    // the status test a store that has no gateway account would count as live. The switch on with
    // status "REGISTERED" gives false; with "LIVE" it gives true.
    if (!f_.isXenditActive || !f_.xenditAccountStatus)
        return false;
    const QString& s = *f_.xenditAccountStatus;
    return s == QLatin1String("LIVE") || s == QLatin1String("LIVE_TESTMODE");
}

QString Store::xenditStatusMessage() const
{
    if (!f_.xenditAccountStatus)
        return QStringLiteral("Tidak diketahui");
    struct Label {
        const char* status;
        const char* text;
    };
    static constexpr Label labels[] = {
        {"INVITED", "Menunggu aktivasi email"},
        {"REGISTERED", "Menunggu verifikasi"},
        {"AWAITING_DOCS", "Dokumen diperlukan"},
        {"PENDING_VERIFICATION", "Sedang diverifikasi"},
        {"LIVE", "Aktif"},
        {"LIVE_TESTMODE", "Aktif (Test)"},
        {"SUSPENDED", "Ditangguhkan"},
        {"REJECTED", "Ditolak"},
        {"KYC_FAILED", "Verifikasi gagal"},
    };
    const QString& status = *f_.xenditAccountStatus;
    for (const Label& l : labels)
        if (status == QLatin1String(l.status))
            return QString::fromUtf8(l.text);
    // A status that the table does not list is shown as received, so a new gateway status stays
    // visible instead of being reported as unknown.
    return status;
}

} // namespace auth
