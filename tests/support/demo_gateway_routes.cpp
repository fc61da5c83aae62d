// Demo routes of the store's own payment-gateway account: activation, account details, the
// acceptance switch, the balance, payout channels, the e-mailed payout security code, payouts and
// the cursor-paged transactions. Only the owner may touch them.
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The code the demo "e-mails" for payout changes.
const QString kDemoPayoutCode = QStringLiteral("246810");

// The state these routes share, handed out by reference so an insert sticks without a write-back.
// The balance, the last verification token and the payouts kept by key all live in this one
// object.
QJsonObject& gateway(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(QStringLiteral("gateway"));
    // Tests for the key and not for zero, so a balance paid down to 0 stays 0 and is not filled up
    // again.
    if (!area.contains(QStringLiteral("balance")))
        area.insert(QStringLiteral("balance"), 1250000.0);
    return area;
}

QJsonArray payoutChannels()
{
    const auto channel = [](const char* code, const char* name, const char* category, const char* currency) {
        return QJsonObject{{"channel_code", code}, {"channel_name", name}, {"channel_category", category}, {"currency", currency}};
    };
    return QJsonArray{
        channel("ID_BCA", "Bank Central Asia (BCA)", "BANK", "IDR"),
        channel("ID_BRI", "Bank Rakyat Indonesia (BRI)", "BANK", "IDR"),
        channel("ID_MANDIRI", "Bank Mandiri", "BANK", "IDR"),
        channel("ID_OVO", "OVO", "EWALLET", "IDR"),
        channel("ID_DANA", "DANA", "EWALLET", "IDR"),
        channel("PH_BDO", "Banco de Oro", "BANK", "PHP"),
    };
}

// Twenty-three transactions over the last days, newest first, as the gateway lists them.
QJsonArray demoTransactions()
{
    QJsonArray out;
    // Read once, so the entries keep their even spacing. The times move with the clock from call
    // to call, while the ids depend on the index alone; that is what lets a cursor from one
    // request be found in the next.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 23; ++i) {
        // True for i = 3, 10 and 17: three payouts of a flat 500000 among twenty incoming
        // payments.
        const bool payout = i % 7 == 3;
        // Ids fall from txn_1000 to txn_978 and times go back five hours a step, so the last entry
        // is 110 hours old. Amounts climb by 1500: i = 4 gives 25000 + 6000 = 31000.
        QJsonObject tx{{"id", QStringLiteral("txn_%1").arg(1000 - i)},
                       {"created", now.addSecs(-i * 5 * 3600).toString(Qt::ISODate)},
                       {"amount", payout ? 500000.0 : 25000.0 + i * 1500.0},
                       {"type", payout ? "DISBURSEMENT" : (i % 2 ? "PAYMENT" : "INVOICE_PAYMENT")},
                       {"status", i == 1 ? "PENDING" : "SUCCESS"},
                       {"reference_id", QStringLiteral("order-%1").arg(500 - i)}};
        if (!payout) {
            // Repeats the amount formula above, so the two must change together. For i = 2 the
            // amount is 28000, the fee 0.7 % of it = 196, and the tax 11 % of the fee = 21.56,
            // rounded to 22. Payouts carry no fee key at all.
            const double fee = std::round((25000.0 + i * 1500.0) * 0.007);
            tx.insert("fee", QJsonObject{{"xendit_fee", fee}, {"value_added_tax", std::round(fee * 0.11)}});
        }
        out.append(tx);
    }
    return out;
}

bool isOwner(const std::optional<DemoBackOffice::Account>& account)
{
    return account && account->role == QLatin1String("owner");
}

const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* d = &demo;

    // Every gateway path: signed in, and the owner only.
    const auto guard = [d](const RecordedRequest& request) -> std::optional<StandInAnswer> {
        // An empty result means go on; anything else is the answer the route must return at once,
        // before it reads the body or changes state. Nobody signed in gives 401, a signed-in
        // non-owner 403.
        const auto account = d->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        if (!isOwner(account))
            return StandInAnswer::error(403, "Only the store owner can manage online payments");
        return std::nullopt;
    };

    server->on("POST", "/api/store/payment/xendit/enable", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        const QJsonObject body = request.jsonObject();
        if (!body.value("email").toString().contains(QLatin1Char('@')))
            return StandInAnswer::error(400, "A valid e-mail is required");
        // A local copy: nothing changes in the demo until setStore puts it back.
        QJsonObject store = d->store();
        store.insert("xendit_account_id", QStringLiteral("acc_") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        store.insert("xendit_account_status", "INVITED");
        store.insert("is_xendit_active", true);
        if (!body.value("business_name").toString().isEmpty())
            store.insert("name", body.value("business_name"));
        d->setStore(store);
        return StandInAnswer{200, store};
    });

    server->on("PUT", "/api/store/payment/xendit/account", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        QJsonObject store = d->store();
        if (store.value("xendit_account_id").isNull())
            return StandInAnswer::error(400, "Xendit account not activated");
        const QJsonObject body = request.jsonObject();
        if (!body.value("business_name").toString().isEmpty())
            store.insert("name", body.value("business_name"));
        d->setStore(store);
        return StandInAnswer{200, store};
    });

    server->on("PUT", "/api/store/payment/xendit/status", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        const QJsonValue active = request.jsonObject().value("is_active");
        // Takes a real JSON boolean: a missing field, 1 or the text "true" gets 400 rather than
        // being read as false.
        if (!active.isBool())
            return StandInAnswer::error(400, "is_active must be true or false");
        QJsonObject store = d->store();
        store.insert("is_xendit_active", active);
        d->setStore(store);
        return StandInAnswer{200, store};
    });

    server->on("GET", "/api/store/payment/xendit/balance", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        return StandInAnswer{200, QJsonObject{{"balance", gateway(*d).value("balance").toDouble()}}};
    });

    server->on("GET", "/api/store/payment/xendit/payout-channels", [guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        return StandInAnswer{200, QJsonObject{{"data", payoutChannels()}}};
    });

    server->on("POST", "/api/store/payment/payout-security/request", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        // guard hands back refusals and not the account, so it is looked up again; it has a value
        // here because guard let the same request through.
        const auto account = d->accountFor(request);
        return StandInAnswer{200, QJsonObject{{"message", "Code sent"}, {"email", account->email}}};
    });

    server->on("POST", "/api/store/payment/payout-security/verify", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        // Compared as text: a code sent as a JSON number reads as an empty string and is refused.
        if (request.jsonObject().value("code").toString() != kDemoPayoutCode)
            return StandInAnswer::error(400, "Kode verifikasi salah");
        const QString token = QStringLiteral("pvt_") + QUuid::createUuid().toString(QUuid::Id128);
        gateway(*d).insert("verification_token", token);
        return StandInAnswer{200, QJsonObject{{"payout_verification_token", token}}};
    });

    server->on("POST", "/api/store/payment/xendit/payout", [d, guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        const QJsonObject body = request.jsonObject();
        const QJsonValue amount = body.value("amount");
        if (!amount.isDouble() || body.value("bank_code").toString().isEmpty()
            || body.value("account_number").toString().isEmpty() || body.value("account_name").toString().isEmpty())
            return StandInAnswer::error(400, "amount, bank_code, account_number and account_name are required");
        QJsonObject& area = gateway(*d);
        // A repeat under the same Idempotency-Key gets the first payout back, and pays nothing twice.
        const QString key = request.header("Idempotency-Key");
        // A copy of the nested object, so a new payout has to be written back into area below.
        QJsonObject byKey = area.value("payouts_by_key").toObject();
        // Looked up before the balance check, so a retry succeeds even when the first payout used
        // up the money: 1000000 out of 1250000 leaves 250000, and the repeat still gets its payout
        // and not "Insufficient balance".
        if (!key.isEmpty() && byKey.contains(key))
            return StandInAnswer{200, QJsonObject{{"payout", byKey.value(key)}}};
        const double balance = area.value("balance").toDouble();
        // Also stops zero and negative amounts, which would otherwise raise the balance in the
        // subtraction below. Exactly 10000 passes.
        if (amount.toDouble() < 10000)
            return StandInAnswer::error(400, "Minimum payout is Rp 10.000");
        if (amount.toDouble() > balance)
            return StandInAnswer::error(400, "Insufficient balance");
        area.insert("balance", balance - amount.toDouble());
        const QJsonObject payout{{"id", QStringLiteral("disb_") + QUuid::createUuid().toString(QUuid::Id128).left(10)},
                                 {"amount", amount},
                                 {"status", "PENDING"},
                                 {"channel_code", body.value("bank_code")}};
        // Without a key nothing is remembered, and the same request sent again is a new payout.
        if (!key.isEmpty()) {
            byKey.insert(key, payout);
            area.insert("payouts_by_key", byKey);
        }
        return StandInAnswer{200, QJsonObject{{"payout", payout}}};
    });

    // Demo-only: the gateway finished checking the store's account and it is live, so the till and
    // the kiosk offer QRIS (the users signed in see it at their next sign-in). There is no real
    // gateway behind the demo to do so.
    server->on("POST", "/api/demo/stores/{id}/gateway/live", [d](const RecordedRequest& request) {
        QJsonObject store = d->store();
        if (request.param("id") != QString::number(store.value("id").toInteger()))
            return StandInAnswer::error(404, "Store not found");
        // An account id from the enable route is kept; one is made just where it is missing, null
        // or empty.
        if (store.value("xendit_account_id").toString().isEmpty())
            store.insert("xendit_account_id", QStringLiteral("acc_") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        store.insert("xendit_account_status", "LIVE");
        store.insert("is_xendit_active", true);
        d->setStore(store);
        return StandInAnswer{200, store};
    });

    server->on("GET", "/api/store/payment/xendit/transactions", [guard](const RecordedRequest& request) {
        if (auto refused = guard(request))
            return *refused;
        const QJsonArray all = demoTransactions();
        // A missing or unreadable limit becomes 0 and is raised to 1, so a client has to ask for
        // its page size; above 50 it is cut to 50.
        const int limit = std::clamp(request.queryValue("limit").toInt(), 1, 50);
        const QString after = request.queryValue("after_id");
        qsizetype start = 0;
        // The cursor is the last id the client has seen, and the page starts right after it. With
        // limit 10 the pages are txn_1000 to txn_991, txn_990 to txn_981 and txn_980 to txn_978.
        // An unknown id leaves start at the end and gives an empty page instead of the first one
        // again.
        if (!after.isEmpty()) {
            start = all.size();
            for (qsizetype i = 0; i < all.size(); ++i)
                if (all[i].toObject().value("id").toString() == after)
                    start = i + 1;
        }
        QJsonArray page;
        // A page shorter than the limit, or empty, is the sign of the end; the answer carries no
        // other.
        for (qsizetype i = start; i < all.size() && page.size() < limit; ++i)
            page.append(all[i]);
        return StandInAnswer{200, QJsonObject{{"data", page}}};
    });
});

} // namespace
