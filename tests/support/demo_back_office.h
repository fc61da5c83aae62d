#pragma once

#include <functional>
#include <map>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

#include "support/stand_in_server.h"

// A small stateful back office for the demo run and end-to-end tests. Each feature area installs
// its routes in its own install*Routes() function; state lives here as long as the server.
class DemoBackOffice : public QObject {
    Q_OBJECT
public:
    struct Account {
        int id = 0;
        QString username;
        QString password;
        QString role;
        QString fullName;
        QString email;
        std::optional<int> branchId;
        QString totpCode;  // non-empty: two-factor sign-in is on and this code is accepted
    };

    explicit DemoBackOffice(StandInServer* server);

    QJsonObject store() const { return m_store; }
    QJsonObject branch() const { return m_branch; }
    // The restaurant branch of the same store (tables, kitchen display, reservations, kiosk).
    QJsonObject restaurantBranch() const { return m_restaurant; }
    // A branch by id as it stands (after edits on the branch screen); empty when unknown.
    QJsonObject branchById(qint64 id);
    // The time stamp of the data the demo starts with (UTC, ISO-8601): two days before it
    // started, as a real store's catalogue was last changed before a till's one-day window.
    QString seededAt() const { return m_seededAt; }
    void setStore(const QJsonObject& store) { m_store = store; }
    void setBranch(const QJsonObject& branch) { m_branch = branch; }
    StandInServer* server() const { return m_server; }
    // Free-form state of a feature area's routes (e.g. "products"), kept as long as the server.
    QJsonObject& state(const QString& area) { return m_areas[area]; }

    // Feature areas register their route installers at load time, each in its own file:
    //   static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) { ... });
    using Installer = std::function<void(DemoBackOffice&)>;
    struct Registration {
        explicit Registration(Installer installer);
    };
    QList<Account> accounts() const { return m_accounts; }
    // Another account that can sign in (feature areas add the roles they serve).
    void addAccount(const Account& account) { m_accounts.append(account); }
    // Changes a sign-in account (the staff editor's save); nothing when the id is unknown.
    void updateAccount(int id, const std::function<void(Account&)>& change)
    {
        for (auto& account : m_accounts)
            if (account.id == id)
                change(account);
    }

    // The account a request's bearer token belongs to, if the token is valid.
    std::optional<Account> accountFor(const RecordedRequest& request) const;
    // The user object as /auth/me and sign-in answer it (with the account's branch as it stands
    // and the employee record the staff list keeps for it).
    QJsonObject userJson(const Account& account);
    // An account's employee record before the staff list has changed it: position and base salary.
    static QJsonObject defaultEmployeeDetail(const Account& account);

    // Who may read the store's figures (reports, dashboard): refused (an answer to send back), or
    // allowed for every branch (no branch) or for one branch only (a manager's own).
    struct FigureScope {
        std::optional<StandInAnswer> refused;
        std::optional<qint64> branchId;
    };
    FigureScope figureScope(const RecordedRequest& request) const;

    // The shop's time zone: its days and hours (dashboard buckets, price changes due) are Jakarta's.
    static QTimeZone shopZone();

    // Who may do what: every route the demo installs answers through one table of rules
    // (demo_access_rules.cpp). Store-wide roles act on every branch; the others on their own.
    static bool storeWide(const Account& account);
    static bool mayActOnBranch(const Account& account, qint64 branchId);
    // The routes installed without a rule (refused until they get one).
    QStringList routesWithoutRule() const;

    // The books follow what the back office books; each call posts the journal entries of one
    // booking, so the trial balance and the statements move with the day. Defined beside the
    // accounting routes.
    // A sale as it stands: in the books while paid, taken out again (a reversing entry) once it is
    // no longer paid (void, cancelled). Call after every change of a sale; repeats post nothing.
    void postSaleEntries(const QJsonObject& transaction);
    // A purchase receipt: the goods join the stock at their cost, owed to the supplier.
    void postPurchaseEntries(const QJsonObject& receipt);
    // An approved salary advance: cash lent to the employee, settled by a later payroll.
    void postAdvanceEntries(const QJsonObject& advance);
    // A payroll record run (the month's cost owed to the employee), paid out, or its draft deleted.
    enum class PayrollEvent { Run, Payout, Deleted };
    void postPayrollEntries(const QJsonObject& record, PayrollEvent event);
    // Stock that moved without a sale or a purchase, at its cost: a manual change (value signed),
    // a transfer shipped or received, a production run (the materials' cost into made goods).
    enum class StockEvent { Adjusted, Shipped, Received, Produced };
    void postStockEntries(StockEvent event, const QString& reference, qint64 branchId, double value);

    // A write the app may send again under the same "Idempotency-Key" (after a time-out or a lost
    // answer): the first successful answer is kept, and a repeat on the same route gets it back
    // without the write being applied again. A refused write keeps nothing, so it can be retried.
    StandInServer::Handler once(StandInServer::Handler handler);

    // Test hooks.
    void setTwoFactorCode(const QString& username, const QString& code);
    void setPassword(const QString& username, const QString& password);
    void expireAccessTokens() { m_accessTokens.clear(); }
    int issuedAccessTokens() const { return m_issued; }

private:
    std::optional<StandInAnswer> refusal(const QString& method, const QString& pattern,
                                         const RecordedRequest& request) const;
    void applyAccessRules(const QList<std::pair<QString, QString>>& before);
    void installHealthRoutes();
    void installAuthRoutes();

    const Account* findAccount(int id) const;
    QJsonObject employeeDetailOf(const Account& account);
    QJsonObject issueTokens(int accountId);

    StandInServer* m_server;
    QJsonObject m_store;
    QJsonObject m_branch;
    QJsonObject m_restaurant;
    QString m_seededAt;
    QList<Account> m_accounts;
    // A map, whose entries stay where they are: routes hold one area's reference while they open another.
    std::map<QString, QJsonObject> m_areas;
    QHash<QString, int> m_accessTokens;   // token -> account id
    QHash<QString, int> m_refreshTokens;
    int m_issued = 0;
    QHash<QString, StandInAnswer> m_repeats;  // method, path and key -> the first answer
};
