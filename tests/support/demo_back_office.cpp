#include <vector>

#include "support/demo_back_office.h"

#include "support/stand_in_server.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace {

// Each user object carries this same moment, whichever account it describes; the terms route
// stores nothing of its own.
const QString kAcceptedTermsAt = QStringLiteral("2026-01-01T08:00:00Z");

// The rates are filled in while their switches are off: PPN stands at 11.0 with is_ppn_enabled
// false, so switching it on needs no second edit. Fields without a value are sent as explicit
// nulls rather than left out. The id has to agree with store_id in demoBranch.
QJsonObject demoStore()
{
    return QJsonObject{
        {"id", 1},
        {"name", "Toko Demo"},
        {"logo_url", QJsonValue::Null},
        {"owner_id", 1},
        {"system_type", "retail"},
        {"address", "Jl. Merdeka No. 1, Jakarta Pusat"},
        {"company_name", "PT Toko Demo"},
        {"npwp", QJsonValue::Null},
        {"tax_ppn", 11.0},
        {"is_ppn_enabled", false},
        {"tax_pb1", 10.0},
        {"is_pb1_enabled", false},
        {"service_fee", 0.0},
        {"is_service_fee_enabled", false},
        {"is_table_management_enabled", false},
        {"is_shift_enabled", false},
        {"commission_rate", 0.0},
        {"is_commission_enabled", false},
        {"late_deduction_amount", 0.0},
        {"absent_deduction_amount", 0.0},
        {"is_membership_enabled", false},
        {"membership_point_rate", 0.0},
        {"is_pro_retail", false},
        {"is_active", true},
        {"xendit_account_id", QJsonValue::Null},
        {"xendit_account_status", QJsonValue::Null},
        {"is_xendit_active", true},
        {"xendit_payout_bank_code", QJsonValue::Null},
        {"xendit_payout_account_number", QJsonValue::Null},
        {"xendit_payout_account_name", QJsonValue::Null},
    };
}

// Also the template of the restaurant branch, so a field added or changed here shows up in both
// branches unless demoRestaurantBranch overrides it.
QJsonObject demoBranch()
{
    return QJsonObject{
        {"id", 1},
        {"store_id", 1},
        {"name", "Cabang Pusat"},
        {"address", "Jl. Merdeka No. 1, Jakarta Pusat"},
        {"phone", "021-555-0100"},
        {"email", "pusat@toko-demo.test"},
        {"tax_ppn", 11.0},
        {"is_ppn_enabled", false},
        {"tax_pb1", 10.0},
        {"is_pb1_enabled", false},
        {"service_fee", 0.0},
        {"is_service_fee_enabled", false},
        {"is_table_management_enabled", false},
        {"is_shift_enabled", false},
        {"is_kitchen_display_enabled", false},
        {"is_commission_override", false},
        {"commission_rate", 0.0},
        {"is_email_verified", true},
        {"map_area_size", 2000.0},
        {"map_grid_size", 20.0},
        {"latitude", -6.175392},
        {"longitude", 106.827153},
        {"attendance_radius", 100.0},
    };
}

// The second branch: a restaurant with tables, the kitchen display, PB1 and a service fee.
QJsonObject demoRestaurantBranch()
{
    // Works on a copy, and insert replaces a key that is already there. What is not overridden
    // stays as in the first branch: store_id 1, the 10.0 PB1 rate, the coordinates and the
    // attendance radius.
    QJsonObject branch = demoBranch();
    branch.insert("id", 2);
    branch.insert("name", "Resto Demo");
    branch.insert("address", "Jl. Sabang No. 8, Jakarta Pusat");
    branch.insert("phone", "021-555-0200");
    branch.insert("email", "resto@toko-demo.test");
    branch.insert("is_pb1_enabled", true);
    branch.insert("service_fee", 2000.0);
    branch.insert("is_service_fee_enabled", true);
    branch.insert("is_table_management_enabled", true);
    branch.insert("is_shift_enabled", true);
    branch.insert("is_kitchen_display_enabled", true);
    return branch;
}

// Returns an empty string both when the header is missing and when it uses another scheme;
// accountFor treats the two alike as not signed in.
QString bearerOf(const RecordedRequest& request)
{
    const QString header = request.header(QStringLiteral("Authorization"));
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return QString();
    // Seven is the length of "Bearer " with its space, so "Bearer abc" gives "abc".
    return header.mid(7).trimmed();
}

// The list is a local static, built on first use. Registration objects in other source files are
// constructed at load time in an order the language leaves open, and a list at namespace scope
// might not exist yet when the first of them adds to it.
std::vector<DemoBackOffice::Installer>& installers()
{
    static std::vector<DemoBackOffice::Installer> list;
    return list;
}

} // namespace

// Only stores the installer; it runs later, once for each back office constructed. The order of
// installers from different source files is not fixed, so none should count on another having run
// before it.
DemoBackOffice::Registration::Registration(Installer installer)
{
    installers().push_back(std::move(installer));
}

// The server becomes the QObject parent and deletes this object along with itself. The routes
// capture this, so the object must not go away while the server still answers requests.
DemoBackOffice::DemoBackOffice(StandInServer* server)
    : QObject(server), m_server(server), m_store(demoStore()), m_branch(demoBranch()),
      m_restaurant(demoRestaurantBranch()),
      m_seededAt(QDateTime::currentDateTimeUtc().addDays(-2).toString(Qt::ISODate))
{
    // Ids must be unique, because tokens point to an account by id alone. The branch numbers 1 and
    // 2 are the ids of the two seeded branches, and the closing {} leaves the two-factor code
    // empty, which keeps that step off.
    m_accounts = {
        Account{1, "owner", "owner123", "owner", "Pemilik Demo", "owner@toko-demo.test", 1, {}},
        Account{2, "kasir", "kasir123", "cashier", "Kasir Demo", "kasir@toko-demo.test", 1, {}},
        Account{3, "resto", "resto123", "cashier", "Kasir Resto", "resto@toko-demo.test", 2, {}},
        // The restaurant's kitchen works the kitchen display; its manager opens the restaurant's kiosk.
        Account{4, "dapur", "dapur123", "kitchen", "Dapur Resto", "dapur@toko-demo.test", 2, {}},
        Account{5, "manajer", "manajer123", "manager", "Manajer Resto", "manajer@toko-demo.test", 2, {}},
    };
    // A copy taken before the first route goes in, so that applyAccessRules can tell the demo's
    // own routes from those the server already had.
    const auto before = m_server->routes();
    installHealthRoutes();
    installAuthRoutes();
    // Accounts, store and branches are in place by now, so an installer may read them, add
    // accounts or fill its area.
    for (const auto& install : installers())
        install(*this);
    // Has to follow the installers, since it is meant to cover the routes they add.
    applyAccessRules(before);
}

// The pointer leads into m_accounts and is only good until that list changes; accountFor therefore
// hands out a copy.
const DemoBackOffice::Account* DemoBackOffice::findAccount(int id) const
{
    for (const auto& account : m_accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

// Wraps a handler so that a repeat is answered from m_repeats without calling it. The returned
// handler owns the wrapped one but refers to this object for the kept answers.
StandInServer::Handler DemoBackOffice::once(StandInServer::Handler handler)
{
    return [this, handler = std::move(handler)](const RecordedRequest& request) {
        const QString key = request.header(QStringLiteral("Idempotency-Key"));
        // Without a key there is nothing to recognise a repeat by. Without a valid token the
        // handler runs as well, so the refusal is its own and no kept answer is given out.
        if (key.isEmpty() || !accountFor(request))
            return handler(request);
        // For example, a PUT to /api/payment-methods/3 with key k1 is kept under "PUT
        // /api/payment-methods/3", a line break and "k1". The body is not part of the slot, so a
        // new write needs a new key.
        const QString slot = request.method + QLatin1Char(' ') + request.path + QLatin1Char('\n') + key;
        if (const auto kept = m_repeats.constFind(slot); kept != m_repeats.cend())
            return *kept;
        StandInAnswer answer = handler(request);
        // Only answers from 200 to 299 are kept; after a 400 or 404 the same key reaches the
        // handler again.
        if (answer.status >= 200 && answer.status < 300)
            m_repeats.insert(slot, answer);
        return answer;
    };
}

// Gives a copy, so a route can go on using it while it edits or removes the stored account. A
// token whose account no longer exists counts as not signed in.
std::optional<DemoBackOffice::Account> DemoBackOffice::accountFor(const RecordedRequest& request) const
{
    const QString token = bearerOf(request);
    // The contains check is needed because value() returns 0 for an unknown token, which would
    // then be looked up as an account id.
    if (token.isEmpty() || !m_accessTokens.contains(token))
        return std::nullopt;
    if (const Account* account = findAccount(m_accessTokens.value(token)))
        return *account;
    return std::nullopt;
}

// Looks among the edited branches first and falls back to the two seeded ones, so an edit hides
// the original. It cannot be const, because state() creates the area when it is first asked for.
QJsonObject DemoBackOffice::branchById(qint64 id)
{
    // The branch screen keeps its edits in its own area once it has been used.
    for (const QJsonValue& v : state(QStringLiteral("branches")).value(QStringLiteral("items")).toArray())
        if (v.toObject().value("id").toInteger() == id)
            return v.toObject();
    if (m_branch.value("id").toInteger() == id)
        return m_branch;
    if (m_restaurant.value("id").toInteger() == id)
        return m_restaurant;
    return QJsonObject();
}

// The branch is looked up afresh on each call, so edits show at once. An account without a branch
// gets null for both branch_id and branch; one with an unknown id keeps the id and gets a null
// branch.
QJsonObject DemoBackOffice::userJson(const Account& account)
{
    const QJsonObject branch = account.branchId ? branchById(*account.branchId) : QJsonObject();
    return QJsonObject{
        {"id", account.id},
        {"username", account.username},
        {"full_name", account.fullName},
        {"email", account.email},
        {"avatar_url", QJsonValue::Null},
        {"role", account.role},
        {"store_id", m_store.value("id")},
        {"branch_id", account.branchId ? QJsonValue(*account.branchId) : QJsonValue()},
        {"branch", branch.isEmpty() ? QJsonValue() : QJsonValue(branch)},
        {"store", m_store},
        {"accepted_terms_at", kAcceptedTermsAt},
        {"employee_detail", employeeDetailOf(account)},
        {"is_2fa_enabled", !account.totpCode.isEmpty()},
    };
}

QJsonObject DemoBackOffice::defaultEmployeeDetail(const Account& account)
{
    // Roles not named here fall through to "Kasir": that covers "cashier", but also a role such as
    // "finance" added by a feature area.
    const QString position = account.role == "owner"     ? QStringLiteral("Pemilik")
                             : account.role == "kitchen" ? QStringLiteral("Juru Masak")
                             : account.role == "manager" ? QStringLiteral("Manajer")
                                                         : QStringLiteral("Kasir");
    // The owner draws no salary; the staff are paid monthly (their advances are capped at half of it).
    return QJsonObject{{"id", account.id}, {"position", position},
                       {"base_salary", account.role == "owner" ? 0 : 3500000},
                       {"join_date", "2024-01-15T00:00:00Z"}};
}

// The record the staff list keeps (with the owner's edits), else the account's first one.
QJsonObject DemoBackOffice::employeeDetailOf(const Account& account)
{
    // Uses find instead of state(), so that asking for a user does not create an empty "hr" area.
    // A staff entry without an employee_detail object is passed over, and the default record is
    // used.
    const auto hr = m_areas.find(QStringLiteral("hr"));
    if (hr != m_areas.end())
        for (const QJsonValue& u : hr->second.value(QStringLiteral("staff")).toArray())
            if (u.toObject().value("id").toInt() == account.id && u.toObject().value("employee_detail").isObject())
                return u.toObject().value("employee_detail").toObject();
    return defaultEmployeeDetail(account);
}

// The fallback is 7 * 3600 = 25200 seconds, that is UTC+7. The zone is worked out on the first
// call and reused after that.
QTimeZone DemoBackOffice::shopZone()
{
    // Western Indonesian Time keeps no daylight saving: a fixed offset where the zone database lacks it.
    static const QTimeZone zone = QTimeZone("Asia/Jakarta").isValid() ? QTimeZone("Asia/Jakarta") : QTimeZone(7 * 3600);
    return zone;
}

// Callers must look at refused first: a refusal also leaves branchId empty, which on its own means
// every branch.
DemoBackOffice::FigureScope DemoBackOffice::figureScope(const RecordedRequest& request) const
{
    const auto account = accountFor(request);
    if (!account)
        return FigureScope{StandInAnswer::error(401, QStringLiteral("Unauthorized")), std::nullopt};
    static const QStringList everyBranch{"owner", "finance", "accounting"};
    if (everyBranch.contains(account->role))
        return FigureScope{};
    // A manager sees his own branch; one without a branch sees none.
    if (account->role == QLatin1String("manager"))
        return FigureScope{std::nullopt, account->branchId.value_or(0)};
    return FigureScope{StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini")), std::nullopt};
}

// An empty code turns the second step off again, and an unknown user name changes nothing. The
// code is asked for at sign-in only, so sessions already open go on.
void DemoBackOffice::setTwoFactorCode(const QString& username, const QString& code)
{
    for (auto& account : m_accounts)
        if (account.username == username)
            account.totpCode = code;
}

// Tokens issued earlier stay valid; the new password counts from the next sign-in.
void DemoBackOffice::setPassword(const QString& username, const QString& password)
{
    for (auto& account : m_accounts)
        if (account.username == username)
            account.password = password;
}

// Adds a new pair and leaves earlier ones alone, so one account can hold several sessions. The
// counter rises for sign-in, registration and refresh alike, and expireAccessTokens does not reset
// it, so a test can see that a refresh took place.
QJsonObject DemoBackOffice::issueTokens(int accountId)
{
    const QString access = QStringLiteral("demo-access-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString refresh = QStringLiteral("demo-refresh-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_accessTokens.insert(access, accountId);
    m_refreshTokens.insert(refresh, accountId);
    ++m_issued;
    return QJsonObject{{"token", access}, {"refresh_token", refresh}};
}

void DemoBackOffice::installHealthRoutes()
{
    m_server->on("GET", "/health", StandInAnswer{200, QJsonObject{{"status", "ok"}}});
}

// The handlers share the "auth" area for pending codes: "reset:" plus the code leads to an account
// id, while "otp:" plus an account id leads to the code.
void DemoBackOffice::installAuthRoutes()
{
    m_server->on("POST", "/api/auth/login", [this](const RecordedRequest& request) {
        const QJsonObject body = request.jsonObject();
        const QString username = body.value("username").toString();
        const QString password = body.value("password").toString();
        // std::as_const keeps the loop from detaching the list, which could copy it, when accounts
        // are only read.
        for (const auto& account : std::as_const(m_accounts)) {
            if (account.username != username || account.password != password)
                continue;
            // Reached only after the password matched. A missing code and a wrong one get
            // different messages, so a client can tell when to ask for the code and when to report
            // an error.
            if (!account.totpCode.isEmpty()) {
                if (!body.contains("totp_code"))
                    return StandInAnswer::error(401, "2FA code required");
                if (body.value("totp_code").toString() != account.totpCode)
                    return StandInAnswer::error(401, "Invalid 2FA code");
            }
            QJsonObject answer = issueTokens(account.id);
            answer.insert("user", userJson(account));
            return StandInAnswer{200, answer};
        }
        return StandInAnswer::error(401, "Invalid credentials");
    });

    m_server->on("POST", "/api/auth/refresh", [this](const RecordedRequest& request) {
        const QString refresh = request.jsonObject().value("refresh_token").toString();
        if (refresh.isEmpty() || !m_refreshTokens.contains(refresh))
            return StandInAnswer::error(401, "Invalid refresh token");
        // take removes the refresh token as it reads it, so each one works once and the client
        // must store the new one from the answer.
        const int accountId = m_refreshTokens.take(refresh);
        return StandInAnswer{200, issueTokens(accountId)};
    });

    // The session is checked before the store, so a bad token gets 401 even while the store is
    // off. A store object without is_active counts as active.
    m_server->on("GET", "/api/auth/me", [this](const RecordedRequest& request) {
        const auto account = accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // A store switched off in the demo state raises the deactivated-store gate.
        if (!m_store.value("is_active").toBool(true))
            return StandInAnswer::error(403, "Store is inactive");
        return StandInAnswer{200, userJson(*account)};
    });

    m_server->on("POST", "/api/auth/terms", [this](const RecordedRequest& request) {
        if (!accountFor(request))
            return StandInAnswer::error(401, "Unauthorized");
        return StandInAnswer{200, QJsonObject{{"message", "Terms accepted"}}};
    });

    // A new owner account in the demo store; the session opens at once.
    m_server->on("POST", "/api/auth/register", [this](const RecordedRequest& request) {
        const QJsonObject body = request.jsonObject();
        const QString username = body.value("username").toString();
        // These four fields are required, while full_name may be empty. The store name is only
        // checked for presence, as the new owner joins the existing demo store.
        if (body.value("store_name").toString().isEmpty() || username.isEmpty()
            || body.value("password").toString().isEmpty() || body.value("email").toString().isEmpty())
            return StandInAnswer::error(400, "Data registrasi tidak lengkap");
        if (!body.value("accepted_terms").toBool())
            return StandInAnswer::error(400, "Syarat & Ketentuan harus disetujui");
        for (const auto& account : std::as_const(m_accounts))
            if (account.username == username)
                return StandInAnswer::error(409, "Username sudah digunakan");
        // One above the highest id in use: with accounts 1 to 5 the new one gets 6, and with an
        // empty list it gets 1.
        int id = 1;
        for (const auto& account : std::as_const(m_accounts))
            id = std::max(id, account.id + 1);
        Account account{id, username, body.value("password").toString(), "owner", body.value("full_name").toString(),
                        body.value("email").toString(), 1, {}};
        m_accounts.append(account);
        QJsonObject answer = issueTokens(id);
        answer.insert("user", userJson(account));
        return StandInAnswer{200, answer};
    });

    // No Google account is known here: every ID token is asked to register.
    m_server->on("POST", "/api/auth/google", [](const RecordedRequest& request) {
        // Any non-empty token leads to the same demo identity, and it is handed back as
        // google_token.
        const QString token = request.jsonObject().value("token").toString();
        if (token.isEmpty())
            return StandInAnswer::error(400, "Token Google tidak valid");
        return StandInAnswer{200, QJsonObject{{"status", "register_required"}, {"email", "google@toko-demo.test"},
                                              {"full_name", "Pengguna Google"}, {"google_token", token}}};
    });

    // Reset codes are not mailed in the demo: the code is printed to the log.
    m_server->on("POST", "/api/auth/forgot-password", [this](const RecordedRequest& request) {
        const QString email = request.jsonObject().value("email").toString();
        for (const auto& account : std::as_const(m_accounts)) {
            if (account.email.compare(email, Qt::CaseInsensitive) != 0)
                continue;
            // The code comes from the account id, so account 2 gets RESET-2, kept under
            // "reset:RESET-2" with the value 2. Asking again writes the same entry.
            const QString code = QStringLiteral("RESET-%1").arg(account.id);
            state("auth").insert("reset:" + code, account.id);
            qInfo().noquote() << "Demo back office: password reset code for" << account.username << "is" << code;
            return StandInAnswer{200, QJsonObject{{"message", "Kode reset telah dikirim ke email Anda"}}};
        }
        return StandInAnswer::error(404, "Email tidak terdaftar");
    });

    m_server->on("POST", "/api/auth/reset-password", [this](const RecordedRequest& request) {
        const QJsonObject body = request.jsonObject();
        const QString key = "reset:" + body.value("token").toString();
        const QString password = body.value("password").toString();
        if (!state("auth").contains(key))
            return StandInAnswer::error(400, "Token tidak valid atau kedaluwarsa");
        // Checked before the code is taken, so a password that is too short does not use it up.
        if (password.size() < 6)
            return StandInAnswer::error(400, "Password minimal 6 karakter");
        // Taking the entry makes the code good for one reset.
        const int id = state("auth").take(key).toInt();
        for (auto& account : m_accounts)
            if (account.id == id)
                account.password = password;
        return StandInAnswer{200, QJsonObject{{"message", "Password berhasil diubah"}}};
    });

    m_server->on("POST", "/api/auth/request-change-otp", [this](const RecordedRequest& request) {
        const auto account = accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString code = QStringLiteral("123456");
        // Keyed by account id, so a new request replaces the pending code and one account's entry
        // does not serve another.
        state("auth").insert(QStringLiteral("otp:%1").arg(account->id), code);
        qInfo().noquote() << "Demo back office: verification code for" << account->username << "is" << code;
        return StandInAnswer{200, QJsonObject{{"message", "Kode verifikasi telah dikirim ke email Anda"}}};
    });

    // Changing the user name or e-mail needs the code of request-change-otp.
    m_server->on("PUT", "/api/users/{id}", [this](const RecordedRequest& request) {
        const auto account = accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // An account can edit only itself here. An id that is not a number becomes 0, which no
        // seeded or registered account has.
        if (request.param("id").toInt() != account->id)
            return StandInAnswer::error(403, "Forbidden");
        const QJsonObject body = request.jsonObject();
        // Fields left out of the body default to the current values, so a change of full_name
        // alone needs no code.
        const QString username = body.value("username").toString(account->username);
        const QString email = body.value("email").toString(account->email);
        if (username != account->username || email != account->email) {
            const QString otpKey = QStringLiteral("otp:%1").arg(account->id);
            // The empty check matters: when no code was requested, the stored value also reads as
            // an empty string, and an empty otp would match it.
            if (body.value("otp").toString().isEmpty() || body.value("otp").toString() != state("auth").value(otpKey).toString())
                return StandInAnswer::error(400, "Kode verifikasi tidak valid");
            state("auth").remove(otpKey);
        }
        // account is a copy, so the change has to be made on the stored entry to last.
        for (auto& stored : m_accounts) {
            if (stored.id != account->id)
                continue;
            stored.username = username;
            stored.email = email;
            if (body.value("full_name").isString())
                stored.fullName = body.value("full_name").toString();
            QJsonObject user = userJson(stored);
            if (body.value("avatar_url").isString())
                user.insert("avatar_url", body.value("avatar_url"));
            return StandInAnswer{200, user};
        }
        return StandInAnswer::error(404, "User not found");
    });

    m_server->on("DELETE", "/api/auth/me", [this](const RecordedRequest& request) {
        const auto account = accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // The tokens below have to go with the account: registration can hand out the same id
        // again if it was the highest, and an old token would then open the new account.
        m_accounts.removeIf([&account](const Account& a) { return a.id == account->id; });
        // erase already returns the following entry, so the iterator moves on by itself only when
        // nothing was removed.
        for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
            it = it.value() == account->id ? m_accessTokens.erase(it) : std::next(it);
        for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
            it = it.value() == account->id ? m_refreshTokens.erase(it) : std::next(it);
        return StandInAnswer{200, QJsonObject{{"message", "Account deleted"}}};
    });
}
