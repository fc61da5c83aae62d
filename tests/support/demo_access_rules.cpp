// Who may call each demo route: one table, applied in front of every route the demo installs. A
// route the table does not name is refused (and named in the log), so a new route gets its rule
// when it is written. What depends on the record a request touches (the branch of a sale or a
// payroll, whose account is edited) is checked by the route itself with mayActOnBranch().
#include "support/demo_back_office.h"

#include "support/stand_in_server.h"

#include <QDebug>
#include <QStringList>

namespace {

// "public": no sign-in (sign-in itself, the demo's stand-ins for outside parties);
// "signed-in": any account, the platform's administrator too (its own profile and security);
// "store": any employee of the store; else the roles, space-separated.
// branch: a branch the request names (query or body "branch_id") must be a branch-bound caller's own.
// refusal: the route's own words for a caller it refuses, where it has them.
struct AccessRule {
    // Compared exactly, case included; together with the pattern it picks out the row.
    const char* method;
    // The route's template as it was registered, braces included, not the path of a request:
    // "/api/users/{id}" has to be written here just as the route writes it, and a different
    // placeholder name would not match.
    const char* pattern;
    // A role list is split at single spaces and its words are compared whole, so "owner hr" admits
    // the role "hr", while a misspelt word admits nobody.
    const char* who;
    // Left false, a branch named in the request is not looked at here and is the route's own
    // business.
    bool branch = false;
    // Used when the caller's role is turned down. Null falls back to kNoAccess; a missing sign-in
    // and a foreign branch have fixed words of their own.
    const char* refusal = nullptr;
};

// Decided before the request's account is looked up, so a stale or missing token makes no
// difference on these routes.
constexpr const char* kPublic = "public";
// Recognised only as the whole of `who`; mixed into a role list it would be taken for the name of
// a role.
constexpr const char* kSignedIn = "signed-in";
// Admits by exclusion: each role but kPlatform's passes, so a newly introduced role gets these
// routes without any change to the table.
constexpr const char* kStore = "store";
// The kitchen is not in this list; the kitchen-status route spells out its own list to add it.
constexpr const char* kSelling = "owner manager cashier";
// Guards far more than settings: writes to products, schedules, stock, suppliers and transfers use
// it too, so a role added here gains all of those.
constexpr const char* kSettings = "owner manager";
// Leaves the manager out, unlike kFigures, which is this list with the manager added.
constexpr const char* kBooks = "owner finance accounting";
// Also guards writes to categories, so a change here reaches beyond the staff routes.
constexpr const char* kEmployees = "owner hr manager";
// Names the same roles as kFigures but is a separate constant: changing who handles payroll leaves
// the dashboard and the reports as they were.
constexpr const char* kPayroll = "owner manager finance accounting";
// Covers listing and handling advances. Asking for one is open to kStore, so an employee may file
// a request without being able to list them.
constexpr const char* kAdvances = "owner hr finance";
// Reading and changing the tiers share this one list, so nobody here can have read-only access.
constexpr const char* kTiers = "owner manager hr finance accounting";
constexpr const char* kFigures = "owner manager finance accounting";
// Serves twice: as the `who` of the administration routes and as the role name that kStore shuts
// out. It must therefore stay equal to the role stored in the administrator's account.
constexpr const char* kPlatform = "super_admin";

// Rows are found by exact method and pattern and the first match wins, so order matters only where
// a pair is repeated; "/api/products/price-changes" and "/api/products/{id}" do not compete here.
// Fields are filled by position, so a row with its own refusal text has to write out the branch
// value before it. A row that stops after `who` has no branch check and uses the general refusal.
const AccessRule kRules[] = {
    // Sign-in, the account's own profile and security.
    {"GET", "/health", kPublic},
    {"GET", "/api/version", kPublic},
    {"POST", "/api/auth/login", kPublic},
    {"POST", "/api/auth/refresh", kPublic},
    {"POST", "/api/auth/register", kPublic},
    {"POST", "/api/auth/google", kPublic},
    {"POST", "/api/auth/forgot-password", kPublic},
    {"POST", "/api/auth/reset-password", kPublic},
    {"GET", "/api/auth/me", kSignedIn},
    {"DELETE", "/api/auth/me", kSignedIn},
    {"POST", "/api/auth/terms", kSignedIn},
    {"POST", "/api/auth/request-change-otp", kSignedIn},
    {"POST", "/api/auth/change-password", kSignedIn},
    {"POST", "/api/auth/2fa/generate", kSignedIn},
    {"POST", "/api/auth/2fa/verify", kSignedIn},
    {"POST", "/api/auth/2fa/disable", kSignedIn},
    {"GET", "/api/admin/security/logs", kSignedIn},
    // Own profile for everyone; another employee's account for those who manage staff (the route
    // checks whose and which branch).
    {"PUT", "/api/users/{id}", kSignedIn},
    {"POST", "/api/upload", kSignedIn},
    {"GET", "/uploads/{name}", kPublic},

    // Staff: the list for colleagues (the route leaves out what only managers of staff see).
    {"GET", "/api/users", kStore},
    {"POST", "/api/users", kEmployees},
    {"DELETE", "/api/users/{id}", kEmployees},
    {"POST", "/api/hr/employees/bulk", kEmployees},
    {"GET", "/api/hr/attendance/me", kStore},
    {"POST", "/api/hr/attendance/check-in", kStore},
    {"POST", "/api/hr/attendance/check-out", kStore},
    {"GET", "/api/hr/attendance/employees", kEmployees},
    {"POST", "/api/hr/attendance/bulk", kEmployees},
    {"GET", "/api/hr/shifts", kStore},
    {"POST", "/api/hr/shifts", "owner hr"},
    {"PUT", "/api/hr/shifts/{id}", "owner hr"},
    {"GET", "/api/hr/schedules/daily", kStore},
    {"GET", "/api/hr/schedules", kStore},
    {"POST", "/api/hr/schedules", kSettings},
    {"POST", "/api/hr/schedules/batch", kSettings},
    {"POST", "/api/hr/schedules/bulk", kSettings},
    {"GET", "/api/hr/leaves", kStore},
    {"POST", "/api/hr/leaves", kStore},
    {"PUT", "/api/hr/leaves/{id}/status", kEmployees},
    {"GET", "/api/hr/shift-changes", kStore},
    {"POST", "/api/hr/shift-changes", kStore},
    {"PUT", "/api/hr/shift-changes/{id}/status", kStore},

    // Payroll, advances, commission tiers.
    {"GET", "/api/hr/payroll/summary", kPayroll},
    {"POST", "/api/hr/payroll/generate", kPayroll},
    {"POST", "/api/hr/payroll/{id}/pay", kPayroll},
    {"DELETE", "/api/hr/payroll/{id}", kPayroll},
    {"GET", "/api/hr/advances", kAdvances},
    {"POST", "/api/hr/advances", kStore},
    {"PUT", "/api/hr/advances/{id}/handle", kAdvances},
    {"GET", "/api/hr/commissions/tiers", kTiers},
    {"POST", "/api/hr/commissions/tiers", kTiers},
    {"PUT", "/api/hr/commissions/tiers/{id}", kTiers},
    {"DELETE", "/api/hr/commissions/tiers/{id}", kTiers},

    // Selling: the catalogue, sales, payments, shifts, kitchen.
    {"GET", "/api/sync", kStore, true},
    {"POST", "/api/sync", kSelling},
    {"GET", "/api/products", kStore},
    {"GET", "/api/products/{id}", kStore},
    {"POST", "/api/products", kSettings},
    {"PUT", "/api/products/{id}", kSettings},
    {"DELETE", "/api/products/{id}", kSettings},
    {"GET", "/api/products/price-changes", kStore},
    {"POST", "/api/products/price-changes", kSettings},
    {"POST", "/api/products/price-changes/{id}/cancel", kSettings},
    {"GET", "/api/inventory/tracking", kStore, true},
    {"GET", "/api/categories", kStore},
    {"POST", "/api/categories", kEmployees},
    {"PUT", "/api/categories/{id}", kEmployees},
    {"DELETE", "/api/categories/{id}", kEmployees},
    {"GET", "/api/payment-methods", kStore},
    {"POST", "/api/payment-methods", kSettings},
    {"PUT", "/api/payment-methods/{id}", kSettings},
    {"DELETE", "/api/payment-methods/{id}", kSettings},
    {"GET", "/api/shifts/current", kSelling},
    {"POST", "/api/shifts/start", kSelling},
    {"POST", "/api/shifts/end", kSelling},
    // History, the kiosk search, the kitchen's list and status checks: a branch-bound caller sees
    // his own branch's sales only (the route narrows an unnamed branch to his).
    {"GET", "/api/orders", kStore, true},
    {"POST", "/api/orders", kSelling},
    {"POST", "/api/orders/{id}/pay", kSelling},
    {"POST", "/api/orders/{id}/cancel", kSelling},
    {"POST", "/api/orders/{id}/void", kSettings, false, "Only owners and managers can void transactions"},
    {"PUT", "/api/orders/{id}/kitchen-status", "owner manager cashier kitchen"},
    {"POST", "/api/store/payment/xendit/invoices", kSelling},
    {"GET", "/api/store/payment/xendit/invoices", kSelling},
    {"POST", "/api/store/payment/xendit/invoices/{id}/expire", kSelling},
    {"GET", "/api/promotions", kStore},
    {"GET", "/api/promotions/active", kStore},
    {"GET", "/api/promotions/validate-code", kStore},
    {"POST", "/api/promotions", kSettings},
    {"PUT", "/api/promotions/{id}", kSettings},
    {"GET", "/api/customers", kStore},
    {"POST", "/api/customers", kStore},
    {"POST", "/api/customers/bulk", kStore},
    {"GET", "/api/customers/{id}/deposits", kStore},
    {"POST", "/api/customers/{id}/topup", kSelling},
    {"GET", "/api/customers/{id}/points", kStore},
    {"POST", "/api/customers/{id}/adjust-points", kSelling},
    {"GET", "/api/membership/levels", kStore},
    {"POST", "/api/membership/levels", kSettings},
    {"PUT", "/api/membership/levels/{id}", kSettings},
    {"DELETE", "/api/membership/levels/{id}", kSettings},
    {"GET", "/api/reservations", kSelling},
    {"POST", "/api/reservations", kSelling},
    {"PUT", "/api/reservations/{id}", kSelling},
    {"DELETE", "/api/reservations/{id}", kSelling},

    // The store, its branches, tables and the payment gateway.
    {"GET", "/api/branches", kStore},
    {"POST", "/api/branches", "owner", false, "Only the owner can add branches"},
    {"PUT", "/api/branches/{id}", kSettings, false, "You cannot edit this branch"},
    {"DELETE", "/api/branches/{id}", "owner", false, "Only the owner can delete branches"},
    {"POST", "/api/branches/verify-email", kSettings},
    {"PUT", "/api/store", "owner", false, "You cannot change the store settings"},
    {"GET", "/api/branches/{id}/tables", kStore},
    {"GET", "/api/branches/{id}/floors", kStore},
    {"POST", "/api/branches/{id}/tables", kSettings},
    {"POST", "/api/branches/{id}/floors", kSettings},
    {"PUT", "/api/tables/{id}", kSettings},
    {"PUT", "/api/floors/{id}", kSettings},
    {"DELETE", "/api/tables/{id}", kSettings},
    {"DELETE", "/api/floors/{id}", kSettings},
    {"POST", "/api/store/payment/xendit/enable", "owner", false, "Only the store owner can manage online payments"},
    {"PUT", "/api/store/payment/xendit/account", "owner", false, "Only the store owner can manage online payments"},
    {"PUT", "/api/store/payment/xendit/status", "owner", false, "Only the store owner can manage online payments"},
    {"GET", "/api/store/payment/xendit/balance", "owner", false, "Only the store owner can manage online payments"},
    {"GET", "/api/store/payment/xendit/payout-channels", "owner", false, "Only the store owner can manage online payments"},
    {"POST", "/api/store/payment/payout-security/request", "owner", false, "Only the store owner can manage online payments"},
    {"POST", "/api/store/payment/payout-security/verify", "owner", false, "Only the store owner can manage online payments"},
    {"POST", "/api/store/payment/xendit/payout", "owner", false, "Only the store owner can manage online payments"},
    {"GET", "/api/store/payment/xendit/transactions", "owner", false, "Only the store owner can manage online payments"},

    // Stock, production, purchasing.
    {"GET", "/api/inventory", kStore, true},
    {"POST", "/api/inventory/update", kSettings, true},
    {"POST", "/api/inventory/bulk", kSettings, true},
    {"POST", "/api/inventory/bom/bulk", kSettings},
    {"GET", "/api/production/bom", kStore},
    {"POST", "/api/production/bom", kSettings},
    {"GET", "/api/production/orders", kStore, true},
    {"POST", "/api/production/orders", kSettings, true},
    {"PUT", "/api/production/orders/{id}/complete", kSettings},
    {"GET", "/api/suppliers", kStore},
    {"POST", "/api/suppliers", kSettings},
    {"PUT", "/api/suppliers/{id}", kSettings},
    {"DELETE", "/api/suppliers/{id}", kSettings},
    {"POST", "/api/purchase/receipts", kSettings, true, "Only owners and managers can receive goods"},
    {"GET", "/api/transfers", kStore},
    {"POST", "/api/transfers", kSettings},
    {"PUT", "/api/transfers/{id}/ship", kSettings},
    {"PUT", "/api/transfers/{id}/receive", kSettings},
    {"GET", "/api/inventory/requisitions", kStore},
    {"POST", "/api/inventory/requisitions", kStore, true},
    {"PUT", "/api/inventory/requisitions/{id}/status", "owner", false, "Only the owner decides requisitions"},
    {"POST", "/api/inventory/requisitions/{id}/fulfill", "owner", false, "Only the owner fulfils requisitions"},

    // Figures and the books (a manager's figures are his branch's: figureScope).
    {"GET", "/api/dashboard", kFigures},
    {"GET", "/api/reports/sales", kFigures},
    {"GET", "/api/reports/tax", kFigures},
    {"GET", "/api/reports/commission", kFigures},
    {"GET", "/api/reports/product-sales", kFigures},
    {"POST", "/api/reports/payout-email", kFigures},
    {"GET", "/api/reports/business", kBooks},
    {"GET", "/api/accounting/accounts", kBooks},
    {"POST", "/api/accounting/accounts", kBooks},
    {"GET", "/api/accounting/journals", kBooks},
    {"POST", "/api/accounting/journals", kBooks},
    {"GET", "/api/accounting/reports/trial-balance", kBooks},

    // The platform's administration.
    {"GET", "/api/admin/stores", kPlatform, false, "Forbidden"},
    {"PUT", "/api/admin/stores/{id}/status", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/stats", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/blog", kPlatform, false, "Forbidden"},
    {"POST", "/api/admin/blog", kPlatform, false, "Forbidden"},
    {"PUT", "/api/admin/blog/{id}", kPlatform, false, "Forbidden"},
    {"DELETE", "/api/admin/blog/{id}", kPlatform, false, "Forbidden"},
    {"POST", "/api/admin/system/migrate-s3", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/tax-reports/monthly", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/tax-reports/annual", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/tax-reports/preview", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/tax-reports/export", kPlatform, false, "Forbidden"},
    {"GET", "/api/admin/expenses", kPlatform, false, "Forbidden"},
    {"POST", "/api/admin/expenses", kPlatform, false, "Forbidden"},
    {"POST", "/api/admin/expenses/bulk", kPlatform, false, "Forbidden"},
    {"DELETE", "/api/admin/expenses/{id}", kPlatform, false, "Forbidden"},

    // The demo's stand-ins for outside parties (a customer paying at the gateway's page, a kiosk
    // customer, the books reset): no till account calls them.
    {"PUT", "/api/demo/accounting/books", kPublic},
    {"POST", "/api/demo/invoices/{id}/pay", kPublic},
    {"POST", "/api/demo/stores/{id}/gateway/live", kPublic},
    {"POST", "/api/test/xendit/invoices/{id}/paid", kPublic},
    {"POST", "/api/test/kiosk/sample-order", kPublic},
    {"POST", "/api/test/kiosk/orders/{id}/paid", kPublic},
};

// Answers two cases: a route that has no row, and a row without words of its own.
const QString kNoAccess = QStringLiteral("Anda tidak memiliki akses ke halaman ini");

// Null means that the table has no such row, and each caller must handle it: refusal() answers
// 403, applyAccessRules() logs a warning and routesWithoutRule() lists the route. The returned
// pointer leads into the constant table, so it stays valid for the whole run.
const AccessRule* ruleFor(const QString& method, const QString& pattern)
{
    for (const AccessRule& rule : kRules)
        if (method == QLatin1String(rule.method) && pattern == QLatin1String(rule.pattern))
            return &rule;
    return nullptr;
}

// The branch a request names: the query's, else the JSON body's.
std::optional<qint64> namedBranch(const RecordedRequest& request)
{
    // The query wins when both name a branch: with 2 in the query and 3 in the body, the result is
    // 2.
    const QString inQuery = request.queryValue(QStringLiteral("branch_id"));
    // Text that is not a number converts to 0, which refusal() treats like a request that names no
    // branch.
    if (!inQuery.isEmpty())
        return inQuery.toLongLong();
    const QJsonValue inBody = request.jsonObject().value(QStringLiteral("branch_id"));
    // A body without the key yields an undefined value, which is not a number, so such a request
    // ends at nullopt.
    if (inBody.isDouble())
        return inBody.toInteger();
    return std::nullopt;
}

} // namespace

// Tells the roles that work across all branches from those held to the branch in their account.
// The manager is not in the list, so although he shares many rules with the owner he is bound to a
// branch.
bool DemoBackOffice::storeWide(const Account& account)
{
    static const QStringList roles{"owner", "hr", "finance", "accounting"};
    return roles.contains(account.role);
}

// Compares numbers only and does not look the branch up, so a store-wide role passes for an id
// that does not exist. For a cashier of branch 1, branch 1 gives true and branch 2 false. A
// branch-bound account that has no branch set may act on none.
bool DemoBackOffice::mayActOnBranch(const Account& account, qint64 branchId)
{
    return storeWide(account) || (account.branchId && *account.branchId == branchId);
}

// Goes from rule to sign-in to role to branch, and the first check that fails gives the answer;
// nullopt lets the request through. The order decides what a caller learns: without a sign-in he
// gets 401 before roles come up, and with the wrong role he gets 403 before his branch is
// compared.
std::optional<StandInAnswer> DemoBackOffice::refusal(const QString& method, const QString& pattern,
                                                     const RecordedRequest& request) const
{
    const AccessRule* rule = ruleFor(method, pattern);
    // A route without a row is closed to everyone, the owner included, and the answer is 403
    // whether or not the caller is signed in.
    if (!rule)
        return StandInAnswer::error(403, kNoAccess);
    const QString refused = rule->refusal ? QString::fromUtf8(rule->refusal) : kNoAccess;
    const QString who = QLatin1String(rule->who);
    // Has to come before the account lookup: a caller who is just signing in has no account to
    // show yet and would get 401.
    if (who == QLatin1String(kPublic))
        return std::nullopt;
    const auto account = accountFor(request);
    // 401 means that no account belongs to the request; the 403 answers below mean that the
    // account is known but not let in.
    if (!account)
        return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
    // Must be settled before the role test, where "signed-in" would be read as a list with one
    // role and turn everyone away.
    if (who == QLatin1String(kSignedIn))
        return std::nullopt;
    const bool member = account->role != QLatin1String(kPlatform);
    // With kSelling the split gives owner, manager and cashier, so a manager passes and the role
    // "kitchen" does not. For kStore there is no list to search and membership alone decides.
    const bool allowed = who == QLatin1String(kStore) ? member : who.split(QLatin1Char(' ')).contains(account->role);
    if (!allowed)
        return StandInAnswer::error(403, refused);
    // Narrows what the role check has already allowed. When a cashier of branch 1 asks for
    // /api/orders with branch_id=2 he is refused here, while an owner asking the same goes on to
    // the route.
    if (rule->branch) {
        const std::optional<qint64> branch = namedBranch(request);
        // No branch and branch 0 both pass, since neither points at a particular branch; what they
        // cover is left to the route.
        if (branch && *branch != 0 && !mayActOnBranch(*account, *branch))
            return StandInAnswer::error(403, QStringLiteral("Cabang ini bukan cabang Anda"));
    }
    return std::nullopt;
}

// Puts refusal() in front of the routes the server already lists, so it has to run after the demo
// has installed its own; a route registered later has no check until this runs over it. `before`
// holds the routes that were there earlier. One of those is left alone only when the table has no
// row for it; with a row it is wrapped like the demo's own.
void DemoBackOffice::applyAccessRules(const QList<std::pair<QString, QString>>& before)
{
    for (const auto& [method, pattern] : m_server->routes()) {
        // A test's own scripted route, there before the demo, stays as the test wrote it.
        if (before.contains(std::pair{method, pattern}) && !ruleFor(method, pattern))
            continue;
        // Only tells whoever added the route that a row is needed; the refusing itself happens in
        // refusal(), on each request.
        if (!ruleFor(method, pattern))
            qWarning().noquote() << "Demo back office: no access rule for" << method << pattern << "- refused";
        // Fetched before the wrapper is registered under the same method and pattern, because the
        // wrapper has to call the original handler.
        StandInServer::Handler handler = m_server->handlerOf(method, pattern);
        // Method, pattern and handler are captured as copies, since the loop's names are gone when
        // a request arrives. `this` is captured as a bare pointer, so this object must still exist
        // whenever the server answers one of these routes.
        m_server->on(method, pattern, [this, method, pattern, handler](const RecordedRequest& request) {
            // A refused request never reaches the route's handler, so the handler can change no
            // demo record for it.
            if (const auto refused = refusal(method, pattern, request))
                return *refused;
            return handler(request);
        });
    }
}

// Lists each uncovered route as method and pattern, such as "GET /api/orders"; an empty list means
// that the table covers everything the server has. Unlike applyAccessRules() it makes no exception
// for routes a test scripted itself, so those appear here too when they have no row.
QStringList DemoBackOffice::routesWithoutRule() const
{
    QStringList out;
    for (const auto& [method, pattern] : m_server->routes())
        if (!ruleFor(method, pattern))
            out.append(method + QLatin1Char(' ') + pattern);
    return out;
}
