// Demo routes of the accounting books: the chart of accounts, journal entries that move the
// balances, the trial balance drawn from the chart and the business report as a real PDF. The
// books are balanced; PUT /api/demo/accounting/books {"unbalanced": true} adds a stray debit so
// the statements can be seen out of balance.
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

const QString kAccountingArea = QStringLiteral("accounting");

QJsonObject demoAccount(int id, int storeId, const QString& code, const QString& name, const QString& type,
                        double balance, bool system = false)
{
    return QJsonObject{{"id", id},          {"store_id", storeId}, {"code", code},         {"name", name},
                       {"type", type},      {"description", QJsonValue::Null},             {"parent_id", QJsonValue::Null},
                       {"balance", balance}, {"is_active", true},   {"is_system", system}};
}

QJsonObject& accountingArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kAccountingArea);
    if (!area.contains(QStringLiteral("accounts"))) {
        const int store = demo.store().value(QStringLiteral("id")).toInt(1);
        // Debits 26.000.000 = credits 26.000.000.
        area.insert("accounts", QJsonArray{
                                    demoAccount(1, store, "1100", "Kas", "Asset", 15000000, true),
                                    demoAccount(2, store, "1200", "Piutang Usaha", "Asset", 2500000),
                                    demoAccount(3, store, "2100", "Utang Usaha", "Liability", 4000000),
                                    demoAccount(4, store, "3100", "Modal Pemilik", "Equity", 10000000, true),
                                    demoAccount(5, store, "4100", "Penjualan", "Revenue", 12000000, true),
                                    demoAccount(6, store, "5100", "Beban Gaji", "Expense", 6000000),
                                    demoAccount(7, store, "5200", "Beban Sewa", "Expense", 2500000),
                                });
        area.insert("next_account_id", 8);
        const QString twoDaysAgo = QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
        const QJsonArray accounts = area.value("accounts").toArray();
        area.insert("journals",
                    QJsonArray{QJsonObject{{"id", 1}, {"store_id", store}, {"branch_id", QJsonValue::Null},
                                           {"date", twoDaysAgo}, {"reference", "JRN-001"},
                                           {"description", "Penjualan tunai"}, {"status", "posted"},
                                           {"lines", QJsonArray{QJsonObject{{"id", 1}, {"account_id", 1}, {"account", accounts[0]},
                                                                            {"debit", 1500000}, {"credit", 0}, {"description", ""}},
                                                                QJsonObject{{"id", 2}, {"account_id", 5}, {"account", accounts[4]},
                                                                            {"debit", 0}, {"credit", 1500000}, {"description", ""}}}}}});
        area.insert("next_journal_id", 2);
        area.insert("next_line_id", 3);
        area.insert("unbalanced", false);
    }
    return area;
}

qsizetype accountIndex(const QJsonArray& accounts, qint64 id)
{
    for (qsizetype i = 0; i < accounts.size(); ++i)
        if (accounts[i].toObject().value("id").toInteger() == id)
            return i;
    return -1;
}

QByteArray businessReportPdf(const QString& start, const QString& end)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Laporan Bisnis"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        painter.drawText(QPointF(400, 800), QStringLiteral("Laporan Bisnis"));
        painter.drawText(QPointF(400, 1400), QStringLiteral("Periode %1 sampai %2").arg(start, end));
    }
    return bytes;
}

} // namespace

static const DemoBackOffice::Registration accountingRoutes([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;
    const auto unauthorized = [] { return StandInAnswer::error(401, QStringLiteral("Unauthorized")); };

    server->on("GET", "/api/accounting/accounts", [office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        return StandInAnswer{200, accountingArea(*office).value("accounts").toArray()};
    });

    server->on("POST", "/api/accounting/accounts", office->once([office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        const QJsonObject body = request.jsonObject();
        const QString code = body.value("code").toString().trimmed();
        const QString type = body.value("type").toString();
        if (code.isEmpty() || body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(400, QStringLiteral("Kode dan nama akun wajib diisi"));
        if (!QStringList{"Asset", "Liability", "Equity", "Revenue", "Expense"}.contains(type))
            return StandInAnswer::error(400, QStringLiteral("Tipe akun tidak dikenal"));
        QJsonObject& area = accountingArea(*office);
        QJsonArray accounts = area.value("accounts").toArray();
        for (const QJsonValue& a : std::as_const(accounts))
            if (a.toObject().value("code").toString() == code)
                return StandInAnswer::error(409, QStringLiteral("Kode akun sudah dipakai"));
        const int id = area.value("next_account_id").toInt();
        QJsonObject account = demoAccount(id, office->store().value("id").toInt(1), code,
                                          body.value("name").toString().trimmed(), type, 0);
        account.insert("description", body.value("description").toString());
        accounts.append(account);
        area.insert("accounts", accounts);
        area.insert("next_account_id", id + 1);
        return StandInAnswer{201, account};
    }));

    server->on("GET", "/api/accounting/journals", [office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        const QDateTime from = QDateTime::fromString(request.queryValue("start_date"), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(request.queryValue("end_date"), Qt::ISODateWithMs);
        QJsonArray out;
        for (const QJsonValue& j : accountingArea(*office).value("journals").toArray()) {
            const QDateTime date = QDateTime::fromString(j.toObject().value("date").toString(), Qt::ISODateWithMs);
            if ((!from.isValid() || date >= from) && (!to.isValid() || date <= to))
                out.append(j);
        }
        return StandInAnswer{200, out};
    });

    server->on("POST", "/api/accounting/journals", office->once([office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        const QJsonObject body = request.jsonObject();
        if (!QDateTime::fromString(body.value("date").toString(), Qt::ISODateWithMs).isValid())
            return StandInAnswer::error(400, QStringLiteral("Tanggal tidak valid"));
        QJsonObject& area = accountingArea(*office);
        QJsonArray accounts = area.value("accounts").toArray();
        const QJsonArray lines = body.value("lines").toArray();
        qint64 debit = 0;
        qint64 credit = 0;
        for (const QJsonValue& l : lines) {
            if (accountIndex(accounts, l.toObject().value("account_id").toInteger()) < 0)
                return StandInAnswer::error(400, QStringLiteral("Akun tidak ditemukan"));
            debit += qRound64(l.toObject().value("debit").toDouble() * 100);
            credit += qRound64(l.toObject().value("credit").toDouble() * 100);
        }
        if (lines.size() < 2 || debit != credit || debit <= 0)
            return StandInAnswer::error(400, QStringLiteral("Jurnal tidak seimbang"));
        int lineId = area.value("next_line_id").toInt();
        QJsonArray stored;
        for (const QJsonValue& l : lines) {
            QJsonObject line = l.toObject();
            const qsizetype at = accountIndex(accounts, line.value("account_id").toInteger());
            QJsonObject account = accounts[at].toObject();
            const QString type = account.value("type").toString();
            const bool debitNormal = type == QLatin1String("Asset") || type == QLatin1String("Expense");
            const double move = line.value("debit").toDouble() - line.value("credit").toDouble();
            account.insert("balance", account.value("balance").toDouble() + (debitNormal ? move : -move));
            accounts[at] = account;
            line.insert("id", lineId++);
            line.insert("account", account);
            stored.append(line);
        }
        const int id = area.value("next_journal_id").toInt();
        QJsonObject entry{{"id", id},
                          {"store_id", office->store().value("id").toInt(1)},
                          {"branch_id", QJsonValue::Null},
                          {"date", body.value("date").toString()},
                          {"reference", body.value("reference").toString()},
                          {"description", body.value("description").toString()},
                          {"status", body.value("status").toString(QStringLiteral("posted"))},
                          {"lines", stored}};
        QJsonArray journals = area.value("journals").toArray();
        journals.prepend(entry);
        area.insert("journals", journals);
        area.insert("accounts", accounts);
        area.insert("next_journal_id", id + 1);
        area.insert("next_line_id", lineId);
        return StandInAnswer{201, entry};
    }));

    server->on("GET", "/api/accounting/reports/trial-balance", [office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        QJsonObject& area = accountingArea(*office);
        QJsonArray rows;
        for (const QJsonValue& a : area.value("accounts").toArray()) {
            const QJsonObject account = a.toObject();
            rows.append(QJsonObject{{"account_id", account.value("id")},
                                    {"code", account.value("code")},
                                    {"name", account.value("name")},
                                    {"type", account.value("type")},
                                    {"balance", account.value("balance")}});
        }
        if (area.value("unbalanced").toBool())
            rows.append(QJsonObject{{"account_id", 999}, {"code", "1999"}, {"name", "Selisih Pembukuan"},
                                    {"type", "Asset"}, {"balance", 125000}});
        return StandInAnswer{200, rows};
    });

    server->on("PUT", "/api/demo/accounting/books", [office](const RecordedRequest& request) {
        accountingArea(*office).insert("unbalanced", request.jsonObject().value("unbalanced").toBool());
        return StandInAnswer{200, QJsonObject{{"unbalanced", request.jsonObject().value("unbalanced").toBool()}}};
    });

    server->on("GET", "/api/reports/business", [office, unauthorized](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return unauthorized();
        const QString start = request.queryValue("start_date");
        const QString end = request.queryValue("end_date");
        if (!QDateTime::fromString(start, Qt::ISODateWithMs).isValid() || !QDateTime::fromString(end, Qt::ISODateWithMs).isValid())
            return StandInAnswer::error(400, QStringLiteral("Periode tidak valid"));
        return StandInAnswer::raw(200, businessReportPdf(start, end), "application/pdf");
    });
});
