// Demo routes of the account security screens: password change, two-factor set-up and switch-off,
// the security log of the day and the update check (which offers nothing newer).
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include "core/utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <QUrl>

namespace {

// Builds a new random secret of 16 characters. Each is one of 32 symbols and so carries 5 bits, 80
// bits in total, which fills whole bytes and needs no padding. bounded(32) yields 0 to 31, so the
// array's closing zero is never picked.
QString base32Secret()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString secret;
    for (int i = 0; i < 16; ++i)
        secret.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]));
    return secret;
}

// Security events recorded by the demo, newest last.
QJsonArray events(DemoBackOffice& demo)
{
    // Returns a copy, empty while nothing has been recorded. Changing it does not change the log;
    // record() has to store the array again.
    return demo.state(QStringLiteral("security_log")).value(QStringLiteral("events")).toArray();
}

// Appends one event and writes the whole log back. The time comes from the application clock and
// is kept in UTC, so the log route must convert it to local time before comparing it with a
// calendar day.
void record(DemoBackOffice& demo, const DemoBackOffice::Account& account, const QString& type, bool success)
{
    QJsonArray all = events(demo);
    all.append(QJsonObject{{"event_type", type},
                           {"username", account.username},
                           {"user_id", account.id},
                           {"ip_address", "127.0.0.1"},
                           {"success", success},
                           {"details", QJsonValue::Null},
                           {"timestamp", appClock().now().toUTC().toString(Qt::ISODate)}});
    demo.state(QStringLiteral("security_log")).insert(QStringLiteral("events"), all);
}

// Adds the routes when a demo is set up. The handlers hold the demo by reference, so it has to
// live as long as the server may call them.
const DemoBackOffice::Registration registration([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();

    server->on("POST", "/api/auth/change-password", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QJsonObject body = request.jsonObject();
        // The current password is checked before the new one is looked at. A wrong one is logged
        // as a failed change, whereas a new password that is too short is refused without a log
        // entry.
        if (body.value("current_password").toString() != account->password) {
            record(demo, *account, QStringLiteral("PASSWORD_CHANGE"), false);
            return StandInAnswer::error(400, "Current password is incorrect");
        }
        if (body.value("new_password").toString().size() < 6)
            return StandInAnswer::error(400, "New password must be at least 6 characters");
        demo.setPassword(account->username, body.value("new_password").toString());
        record(demo, *account, QStringLiteral("PASSWORD_CHANGE"), true);
        return StandInAnswer{200, QJsonObject{{"message", "Password updated"}}};
    });

    server->on("POST", "/api/auth/2fa/generate", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString secret = base32Secret();
        // The stored entry marks a set-up as begun for this user, which the verify route requires.
        // Generating again overwrites it, and two-factor sign-in is not switched on yet.
        demo.state(QStringLiteral("two_factor")).insert(account->username, secret);
        // The user name is percent-encoded so that special characters cannot break the address.
        // Both values go into one arg() call on purpose: "a+b" is encoded as "a%2Bb", and a
        // second, chained arg() would take its "%2" for the place of the secret.
        const QString url = QStringLiteral("otpauth://totp/Quorvel:%1?secret=%2&issuer=Quorvel")
                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(account->username)), secret);
        return StandInAnswer{200, QJsonObject{{"secret", secret}, {"url", url}}};
    });

    // The demo has no authenticator: any six digits confirm, and become the sign-in code.
    server->on("POST", "/api/auth/2fa/verify", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QString code = request.jsonObject().value("code").toString();
        const bool pending = demo.state(QStringLiteral("two_factor")).contains(account->username);
        // The length test is needed beside all_of, which is true for an empty text.
        const bool digits = code.size() == 6 && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); });
        // A code sent without a set-up begun first is refused even if it has six digits. A refusal
        // leaves the pending entry in place, so the user can simply try another code.
        if (!pending || !digits)
            return StandInAnswer::error(400, "Invalid code");
        // Removing the entry ends the set-up: a further verify call is refused until a new secret
        // is generated.
        demo.state(QStringLiteral("two_factor")).remove(account->username);
        demo.setTwoFactorCode(account->username, code);
        record(demo, *account, QStringLiteral("2FA_ENABLED"), true);
        return StandInAnswer{200, QJsonObject{{"message", "2FA enabled"}}};
    });

    server->on("POST", "/api/auth/2fa/disable", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        // Unlike a failed password change, a wrong password here is not recorded; only a
        // successful switch-off reaches the log.
        if (request.jsonObject().value("password").toString() != account->password)
            return StandInAnswer::error(400, "Invalid password");
        demo.setTwoFactorCode(account->username, QString());
        record(demo, *account, QStringLiteral("2FA_DISABLED"), true);
        return StandInAnswer{200, QJsonObject{{"message", "2FA disabled"}}};
    });

    server->on("GET", "/api/admin/security/logs", [&demo](const RecordedRequest& request) {
        const auto account = demo.accountFor(request);
        if (!account)
            return StandInAnswer::error(401, "Unauthorized");
        const QDate day = QDate::fromString(request.queryValue("date"), Qt::ISODate);
        // A missing or unreadable number reads as 0 and is raised to 1. Leaving out the page gives
        // the first one, and leaving out the limit gives a single row per page.
        const int page = std::max(1, request.queryValue("page").toInt());
        const int limit = std::max(1, request.queryValue("limit").toInt());
        const QString type = request.queryValue("event_type");
        const QString ip = request.queryValue("ip_address");
        QJsonArray matching;
        // A sign-in is recorded for every day asked about, so the log is never empty in the demo.
        matching.append(QJsonObject{{"event_type", "LOGIN"},
                                    {"username", account->username},
                                    {"user_id", account->id},
                                    {"ip_address", "127.0.0.1"},
                                    {"success", true},
                                    {"details", "Demo sign-in"},
                                    {"timestamp", QDateTime(day, QTime(8, 0)).toString(Qt::ISODate)}});
        for (const QJsonValue& value : events(demo)) {
            const QJsonObject event = value.toObject();
            // Events are stored in UTC but the day asked for is a local one. At UTC+7, an event
            // stored at 20:00 on 10 January belongs to 03:00 on the 11th and is listed there.
            const QDateTime at = QDateTime::fromString(event.value("timestamp").toString(), Qt::ISODate).toLocalTime();
            if (at.date() == day)
                matching.append(event);
        }
        QJsonArray filtered;
        for (const QJsonValue& value : matching) {
            const QJsonObject event = value.toObject();
            // An empty filter lets everything through; otherwise the text must match exactly. The
            // built-in sign-in row is filtered too, so asking for PASSWORD_CHANGE leaves it out.
            if ((!type.isEmpty() && event.value("event_type").toString() != type)
                || (!ip.isEmpty() && event.value("ip_address").toString() != ip))
                continue;
            filtered.append(event);
        }
        QJsonArray rows;
        // Pages count from 1. With 23 matches and a limit of 10, page 3 covers indexes 20 to 22,
        // and page 4 would start at 30, beyond the end, so it has no rows.
        for (int i = (page - 1) * limit; i < std::min<int>(filtered.size(), page * limit); ++i)
            rows.append(filtered.at(i));
        // The total counts all matches after filtering but before paging, which lets the caller
        // work out the number of pages.
        return StandInAnswer{200, QJsonObject{{"data", rows}, {"meta", QJsonObject{{"total", filtered.size()}}}}};
    });

    // The demo always runs the newest version.
    server->on("GET", "/api/version", [](const RecordedRequest&) {
        // This route answers without looking for an account, so it works before anyone has signed
        // in.
        return StandInAnswer{200, QJsonObject{{"version", "1.0.0"},
                                              {"url", "https://downloads.quorvel.id/windows/latest"},
                                              {"notes", QJsonValue::Null}}};
    });
});

} // namespace
