// Demo routes of the accounting books: the chart of accounts, journal entries that move the
// balances, the trial balance drawn from the chart and the business report as a real PDF. The
// books are balanced, and they follow the day: sales, voids, purchase receipts, salary advances and
// payroll post their entries here (DemoBackOffice::post*Entries). Only the owner, finance and
// accounting read or write them. PUT /api/demo/accounting/books {"unbalanced": true} adds a stray
// debit so the statements can be seen out of balance.
#include "support/demo_back_office.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Key of the one JSON object that holds the whole set of books: accounts, journals, the three id
// counters, the unbalanced switch and, once something has been booked, the posted_sales and
// posted_payroll maps.
const QString kAccountingArea = QStringLiteral("accounting");

// The balance is given on the account's normal side, so a Liability of 4000000 is passed as a
// positive number although it is a credit. The system flag is only stored in the row; nothing here
// acts on it.
QJsonObject demoAccount(int id, int storeId, const QString& code, const QString& name, const QString& type,
                        double balance, bool system = false)
{
    return QJsonObject{{"id", id},          {"store_id", storeId}, {"code", code},         {"name", name},
                       {"type", type},      {"description", QJsonValue::Null},             {"parent_id", QJsonValue::Null},
                       {"balance", balance}, {"is_active", true},   {"is_system", system}};
}

// What the store's stock was worth when the books opened: the catalogue's products in each
// branch at their average cost.
double openingStockValue(DemoBackOffice& demo)
{
    double value = 0;
    // Both branches are summed because the chart keeps one stock account for the whole store.
    for (const qint64 branch : {demo.branch().value("id").toInteger(), demo.restaurantBranch().value("id").toInteger()}) {
        const QHash<qint64, QJsonObject> stock = demo_stock::rowsByProduct(demo, branch);
        for (const QJsonValue& p : demo_data::products(demo)) {
            // A product the branch has no row for gives an empty object, whose quantity and cost
            // read as 0, so it adds nothing.
            const QJsonObject row = stock.value(p.toObject().value("id").toInteger());
            // A negative quantity counts as 0, so oversold stock does not lower the opening value.
            value += std::max(0.0, row.value("quantity").toDouble()) * row.value("average_cost").toDouble();
        }
    }
    // Rounding to whole rupiah cannot unbalance the books, as the same figure goes to account 1300
    // and to the owner's capital.
    return std::round(value);
}

// Returns a reference to the live state, so an insert on it changes the books directly. The first
// call seeds them; later calls find the accounts key and leave everything as it stands.
QJsonObject& accountingArea(DemoBackOffice& demo)
{
    QJsonObject& area = demo.state(kAccountingArea);
    if (!area.contains(QStringLiteral("accounts"))) {
        const int store = demo.store().value(QStringLiteral("id")).toInt(1);
        // Debits = credits: the stock the store opened with is the owner's capital too.
        const double stock = openingStockValue(demo);
        // Without the stock, the debit side is 14750000 + 2500000 + 6000000 + 2500000 + 250000 =
        // 26000000 and the credit side 4000000 + 10000000 + 12000000 = 26000000. A changed opening
        // balance needs a matching change on the other side. The posting methods look accounts up
        // by these codes, so a code has to be changed there as well.
        area.insert("accounts", QJsonArray{
                                    // The advance the demo's payroll starts with approved was paid out of cash.
                                    demoAccount(1, store, "1100", "Kas", "Asset", 15000000 - 250000, true),
                                    demoAccount(2, store, "1200", "Piutang Usaha", "Asset", 2500000),
                                    demoAccount(3, store, "2100", "Utang Usaha", "Liability", 4000000),
                                    demoAccount(4, store, "3100", "Modal Pemilik", "Equity", 10000000 + stock, true),
                                    demoAccount(5, store, "4100", "Penjualan", "Revenue", 12000000, true),
                                    demoAccount(6, store, "5100", "Beban Gaji", "Expense", 6000000),
                                    demoAccount(7, store, "5200", "Beban Sewa", "Expense", 2500000),
                                    // The accounts the day's bookings post to.
                                    demoAccount(8, store, "1110", "Bank & Pembayaran Digital", "Asset", 0, true),
                                    demoAccount(9, store, "1300", "Persediaan Barang", "Asset", stock, true),
                                    demoAccount(10, store, "1400", "Piutang Karyawan (Kasbon)", "Asset", 250000, true),
                                    demoAccount(11, store, "2200", "Deposit Pelanggan", "Liability", 0, true),
                                    demoAccount(12, store, "2300", "Utang Pajak (PPN & PB1)", "Liability", 0, true),
                                    demoAccount(13, store, "2400", "Utang Gaji", "Liability", 0, true),
                                    demoAccount(14, store, "4200", "Pendapatan Lain-lain", "Revenue", 0, true),
                                    demoAccount(15, store, "5000", "Harga Pokok Penjualan", "Expense", 0, true),
                                });
        // The seeded accounts use ids 1 to 15, so the counter starts just after them.
        area.insert("next_account_id", 16);
        // Written in the ISO form with milliseconds, the format the journal list parses when it
        // filters by date.
        const QString twoDaysAgo = QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
        const QJsonArray accounts = area.value("accounts").toArray();
        // This entry is inserted directly and not through postEntry, so it moves no balance: the
        // opening figures above stand as they are. The indexes 0 and 4 pick the accounts with ids
        // 1 and 5, which works only while the seeded order is kept.
        area.insert("journals",
                    QJsonArray{QJsonObject{{"id", 1}, {"store_id", store}, {"branch_id", QJsonValue::Null},
                                           {"date", twoDaysAgo}, {"reference", "JRN-001"},
                                           {"description", "Penjualan tunai"}, {"status", "posted"},
                                           {"lines", QJsonArray{QJsonObject{{"id", 1}, {"account_id", 1}, {"account", accounts[0]},
                                                                            {"debit", 1500000}, {"credit", 0}, {"description", ""}},
                                                                QJsonObject{{"id", 2}, {"account_id", 5}, {"account", accounts[4]},
                                                                            {"debit", 0}, {"credit", 1500000}, {"description", ""}}}}}});
        area.insert("next_journal_id", 2);
        // The seeded entry used line ids 1 and 2; line ids run on across entries and do not
        // restart in each one.
        area.insert("next_line_id", 3);
        area.insert("unbalanced", false);
    }
    return area;
}

// Gives the position in the array and not the account itself, so postEntry can write the changed
// account back to its place. The result is -1 when no account has the id.
qsizetype accountIndex(const QJsonArray& accounts, qint64 id)
{
    for (qsizetype i = 0; i < accounts.size(); ++i)
        if (accounts[i].toObject().value("id").toInteger() == id)
            return i;
    return -1;
}

// Takes the first account with the code, which is why the route that creates accounts refuses
// duplicates. An unknown code gives -1, which postStockEntries uses to find out whether account
// 1310 exists yet.
qint64 accountIdByCode(const QJsonArray& accounts, const QString& code)
{
    for (const QJsonValue& a : accounts)
        if (a.toObject().value("code").toString() == code)
            return a.toObject().value("id").toInteger();
    return -1;
}

// Files an entry whose lines name their accounts by id and moves each account's balance towards
// its normal side. The caller has checked that the lines balance and name known accounts.
QJsonObject postEntry(DemoBackOffice& demo, const QString& date, const QString& reference, const QString& description,
                      const QJsonValue& branchId, const QJsonArray& lines, const QString& status = QStringLiteral("posted"))
{
    QJsonObject& area = accountingArea(demo);
    // A working copy: the moved balances reach the books only when the array is inserted again
    // below.
    QJsonArray accounts = area.value("accounts").toArray();
    int lineId = area.value("next_line_id").toInt();
    QJsonArray stored;
    for (const QJsonValue& l : lines) {
        QJsonObject line = l.toObject();
        const qsizetype at = accountIndex(accounts, line.value("account_id").toInteger());
        QJsonObject account = accounts[at].toObject();
        const QString type = account.value("type").toString();
        // Assets and expenses grow with a debit, the other types with a credit. A credit of
        // 1500000 on a Revenue account gives a move of -1500000, and the flipped sign raises its
        // balance by 1500000.
        const bool debitNormal = type == QLatin1String("Asset") || type == QLatin1String("Expense");
        const double move = line.value("debit").toDouble() - line.value("credit").toDouble();
        account.insert("balance", account.value("balance").toDouble() + (debitNormal ? move : -move));
        // Written back within the loop so that a second line on the same account starts from the
        // balance this line left.
        accounts[at] = account;
        line.insert("id", lineId++);
        // The line carries a snapshot of the account just after its own move. Later entries change
        // the chart but not this copy.
        line.insert("account", account);
        // A missing description becomes an empty string, so every stored line has the field as
        // text.
        line.insert("description", line.value("description").toString());
        stored.append(line);
    }
    const int id = area.value("next_journal_id").toInt();
    // A branch that is not a number is stored as null, which is how entries for the store as a
    // whole are marked.
    QJsonObject entry{{"id", id},
                      {"store_id", demo.store().value("id").toInt(1)},
                      {"branch_id", branchId.isDouble() ? branchId : QJsonValue()},
                      {"date", date},
                      {"reference", reference},
                      {"description", description},
                      {"status", status},
                      {"lines", stored}};
    QJsonArray journals = area.value("journals").toArray();
    // Newest first by order of posting, whatever date the entry carries.
    journals.prepend(entry);
    area.insert("journals", journals);
    area.insert("accounts", accounts);
    area.insert("next_journal_id", id + 1);
    area.insert("next_line_id", lineId);
    return entry;
}

// The lines of one booking, by account code, each amount on the side its sign gives (whole
// rupiah cents kept); amounts under half a cent are left out.
class Booking {
public:
    // Copies the chart once, when the booking is created. An account that a booking needs must
    // therefore be in the chart before the Booking is constructed.
    explicit Booking(DemoBackOffice& demo) : m_accounts(accountingArea(demo).value("accounts").toArray()) {}
    void add(const QString& code, double debitMinusCredit, const QString& description = QString())
    {
        // Rounds to whole cents first, so each stored amount is a multiple of 0.01 and the check
        // below drops only what has become zero: 0.004 rounds to 0 and adds no line.
        const double amount = std::round(debitMinusCredit * 100) / 100;
        if (std::abs(amount) < 0.005)
            return;
        m_lines.append(QJsonObject{{"account_id", accountIdByCode(m_accounts, code)},
                                   {"debit", amount > 0 ? amount : 0.0},
                                   {"credit", amount < 0 ? -amount : 0.0},
                                   {"description", description}});
    }
    // What the lines so far leave unbalanced goes to one account (whole cents on both sides).
    void settle(const QString& code, const QString& description = QString())
    {
        // Sums debit minus credit and books the opposite. With a debit of 115500 and credits of
        // 100000 and 11000, 4500 is left open and the account gets a credit of 4500; a negative
        // rest becomes a debit.
        double open = 0;
        for (const QJsonValue& l : std::as_const(m_lines))
            open += l.toObject().value("debit").toDouble() - l.toObject().value("credit").toDouble();
        add(code, -open, description);
    }
    const QJsonArray& lines() const { return m_lines; }

private:
    // The chart as it stood at construction, used only to turn codes into ids.
    QJsonArray m_accounts;
    QJsonArray m_lines;
};

// The lines of an entry with debit and credit swapped: what takes a booking back out of the books.
QJsonArray reversed(const QJsonObject& entry)
{
    QJsonArray out;
    for (const QJsonValue& l : entry.value("lines").toArray()) {
        const QJsonObject line = l.toObject();
        // The old line id and account snapshot are left out on purpose, because postEntry gives
        // each line new ones. An empty entry gives no lines.
        out.append(QJsonObject{{"account_id", line.value("account_id")},
                               {"debit", line.value("credit")},
                               {"credit", line.value("debit")},
                               {"description", line.value("description")}});
    }
    return out;
}

// Returns a copy, or an empty object when there is no such entry. Entry ids start at 1, so looking
// up 0, the mark postSaleEntries keeps for a sale without lines, finds nothing.
QJsonObject journalById(DemoBackOffice& demo, qint64 id)
{
    for (const QJsonValue& j : accountingArea(demo).value("journals").toArray())
        if (j.toObject().value("id").toInteger() == id)
            return j.toObject();
    return {};
}

// UTC in the same millisecond format as the other journal dates, so the date filter can parse and
// compare it.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// What a sale's goods cost: each line's quantity in base units at the branch's average cost.
double costOfGoods(DemoBackOffice& demo, const QJsonObject& subOrder)
{
    const qint64 branch = subOrder.value("branch_id").toInteger();
    double cost = 0;
    for (const QJsonValue& v : subOrder.value("items").toArray()) {
        const QJsonObject item = v.toObject();
        const qint64 productId = item.value("product_id").toInteger();
        // A quantity without a unit id is already in base units. With a unit of factor 12, a line
        // of 2 at an average cost of 1000 costs 2 * 12 * 1000 = 24000.
        double factor = 1;
        if (item.value("product_unit_id").isDouble())
            for (const QJsonValue& u : demo_data::product(demo, productId).value("units").toArray())
                if (u.toObject().value("id").toInteger() == item.value("product_unit_id").toInteger())
                    factor = u.toObject().value("conversion_factor").toDouble(1);
        // The average cost is the one held at the moment of the call, so the result depends on
        // when the sale is posted.
        cost += item.value("quantity").toDouble() * factor * demo_stock::averageCost(demo, branch, productId);
    }
    return cost;
}

QByteArray businessReportPdf(const QString& start, const QString& end)
{
    // Both dates are printed exactly as they were passed in; the route has already checked that
    // they parse.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in their own block because the PDF is completed only when
        // they are destroyed, the painter first. The bytes must not be read before that block
        // ends.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Laporan Bisnis"));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        // Positions are in the writer's device dots, 1200 to the inch by default, so 800 is two
        // thirds of an inch and the second line sits half an inch below this one.
        painter.drawText(QPointF(400, 800), QStringLiteral("Laporan Bisnis"));
        painter.drawText(QPointF(400, 1400), QStringLiteral("Periode %1 sampai %2").arg(start, end));
    }
    return bytes;
}

} // namespace

// A file-level object whose constructor takes the callback that sets up the books and the routes
// for the demo it is given. It stands after kAccountingArea, so that constant is initialised
// first.
static const DemoBackOffice::Registration accountingRoutes([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    // The handlers run after this callback has returned, so they hold the demo by a copied
    // pointer. The demo has to live as long as the server can call them.
    DemoBackOffice* office = &demo;
    // The books open with the demo, as its stock stands before the first sale.
    accountingArea(demo);
    // The books are the owner's, finance's and accounting's; every other role is refused.
    const auto refused = [office](const RecordedRequest& request) -> std::optional<StandInAnswer> {
        // An empty optional means the request may go on; otherwise it holds the answer to send
        // back. No matching account gives 401, a known account with another role gives 403.
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        if (!QStringList{"owner", "finance", "accounting"}.contains(account->role))
            return StandInAnswer::error(403, QStringLiteral("Anda tidak memiliki akses ke halaman ini"));
        return std::nullopt;
    };

    server->on("GET", "/api/accounting/accounts", [office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
        // Accounts come in the order they were added, not sorted by code: 1110 follows 5200.
        return StandInAnswer{200, accountingArea(*office).value("accounts").toArray()};
    });

    // Checks run from the request itself to the books: an empty code or name and an unknown type
    // give 400, a code already in use gives 409. Nothing is stored until all of them pass.
    server->on("POST", "/api/accounting/accounts", office->once([office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
        const QJsonObject body = request.jsonObject();
        const QString code = body.value("code").toString().trimmed();
        const QString type = body.value("type").toString();
        if (code.isEmpty() || body.value("name").toString().trimmed().isEmpty())
            return StandInAnswer::error(400, QStringLiteral("Kode dan nama akun wajib diisi"));
        // The type has to be one of these exact spellings, because postEntry decides from it which
        // side raises the balance.
        if (!QStringList{"Asset", "Liability", "Equity", "Revenue", "Expense"}.contains(type))
            return StandInAnswer::error(400, QStringLiteral("Tipe akun tidak dikenal"));
        QJsonObject& area = accountingArea(*office);
        QJsonArray accounts = area.value("accounts").toArray();
        // Codes must stay unique since bookings find their account by code. The comparison uses
        // the trimmed code, so spaces around it do not get past it.
        for (const QJsonValue& a : std::as_const(accounts))
            if (a.toObject().value("code").toString() == code)
                return StandInAnswer::error(409, QStringLiteral("Kode akun sudah dipakai"));
        const int id = area.value("next_account_id").toInt();
        // A new account opens at 0 and is not a system account, so adding one leaves the trial
        // balance in balance.
        QJsonObject account = demoAccount(id, office->store().value("id").toInt(1), code,
                                          body.value("name").toString().trimmed(), type, 0);
        // Replaces the null that demoAccount sets; a request without a description stores an empty
        // string.
        account.insert("description", body.value("description").toString());
        accounts.append(account);
        area.insert("accounts", accounts);
        area.insert("next_account_id", id + 1);
        return StandInAnswer{201, account};
    }));

    server->on("GET", "/api/accounting/journals", [office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
        // A bound that is missing or does not parse is invalid, and the filter below then leaves
        // that side open. With neither bound, the whole journal is returned.
        const QDateTime from = QDateTime::fromString(request.queryValue("start_date"), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(request.queryValue("end_date"), Qt::ISODateWithMs);
        QJsonArray out;
        for (const QJsonValue& j : accountingArea(*office).value("journals").toArray()) {
            const QDateTime date = QDateTime::fromString(j.toObject().value("date").toString(), Qt::ISODateWithMs);
            // Both bounds are inclusive, and the comparison is on the full time, not just the day.
            if ((!from.isValid() || date >= from) && (!to.isValid() || date <= to))
                out.append(j);
        }
        return StandInAnswer{200, out};
    });

    // All lines are checked before postEntry is called, because that method indexes accounts
    // without checking and moves balances as it goes. A refused journal therefore changes nothing.
    server->on("POST", "/api/accounting/journals", office->once([office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
        const QJsonObject body = request.jsonObject();
        if (!QDateTime::fromString(body.value("date").toString(), Qt::ISODateWithMs).isValid())
            return StandInAnswer::error(400, QStringLiteral("Tanggal tidak valid"));
        QJsonObject& area = accountingArea(*office);
        QJsonArray accounts = area.value("accounts").toArray();
        const QJsonArray lines = body.value("lines").toArray();
        // Totals are kept as whole cents in integers, so equality is exact: 0.1 + 0.2 against 0.3
        // compares 30 with 30, where doubles would differ.
        qint64 debit = 0;
        qint64 credit = 0;
        for (const QJsonValue& l : lines) {
            if (accountIndex(accounts, l.toObject().value("account_id").toInteger()) < 0)
                return StandInAnswer::error(400, QStringLiteral("Akun tidak ditemukan"));
            debit += qRound64(l.toObject().value("debit").toDouble() * 100);
            credit += qRound64(l.toObject().value("credit").toDouble() * 100);
        }
        // An entry needs at least two lines, equal sides and a total above zero, so a journal made
        // only of zeros is refused too.
        if (lines.size() < 2 || debit != credit || debit <= 0)
            return StandInAnswer::error(400, QStringLiteral("Jurnal tidak seimbang"));
        // Manual journals belong to no branch, so the stored branch is null.
        const QJsonObject entry = postEntry(*office, body.value("date").toString(), body.value("reference").toString(),
                                            body.value("description").toString(), QJsonValue(), lines,
                                            body.value("status").toString(QStringLiteral("posted")));
        return StandInAnswer{201, entry};
    }));

    // Drawn from the current balances of the chart, not from the journal lines, and no period is
    // read from the request.
    server->on("GET", "/api/accounting/reports/trial-balance", [office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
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
        // The stray row exists only in this answer. No account or journal changes, so turning the
        // switch off restores balanced statements at once.
        if (area.value("unbalanced").toBool())
            rows.append(QJsonObject{{"account_id", 999}, {"code", "1999"}, {"name", "Selisih Pembukuan"},
                                    {"type", "Asset"}, {"balance", 125000}});
        return StandInAnswer{200, rows};
    });

    // A body without the field, or with something other than a boolean, reads as false and so
    // turns the stray row off.
    server->on("PUT", "/api/demo/accounting/books", [office](const RecordedRequest& request) {
        accountingArea(*office).insert("unbalanced", request.jsonObject().value("unbalanced").toBool());
        return StandInAnswer{200, QJsonObject{{"unbalanced", request.jsonObject().value("unbalanced").toBool()}}};
    });

    server->on("GET", "/api/reports/business", [office, refused](const RecordedRequest& request) {
        if (const auto refusal = refused(request))
            return *refusal;
        const QString start = request.queryValue("start_date");
        const QString end = request.queryValue("end_date");
        // Both ends of the period are required here, unlike in the journal list, where a missing
        // date leaves that side open.
        if (!QDateTime::fromString(start, Qt::ISODateWithMs).isValid() || !QDateTime::fromString(end, Qt::ISODateWithMs).isValid())
            return StandInAnswer::error(400, QStringLiteral("Periode tidak valid"));
        return StandInAnswer::raw(200, businessReportPdf(start, end), "application/pdf");
    });
});

// Can be called again with the same transaction after any change. The posted_sales map, from
// transaction id to journal id, tells whether the sale is in the books, and the method posts,
// takes back or does nothing to match its present status.
void DemoBackOffice::postSaleEntries(const QJsonObject& transaction)
{
    const QString id = transaction.value("transaction_id").toString();
    if (id.isEmpty())
        return;
    QJsonObject& area = accountingArea(*this);
    QJsonObject posted = area.value("posted_sales").toObject();
    const bool paid = transaction.value("status").toString() == QLatin1String("paid");
    // Nothing to do when both agree: paid and already posted, or not paid and never posted. This
    // is what keeps a sale from being booked twice.
    if (paid == posted.contains(id))
        return;
    const QJsonArray orders = transaction.value("sub_orders").toArray();
    // The whole entry goes to one branch, that of the first sub-order; the transaction's own
    // branch is used only when there are no sub-orders.
    const QJsonValue branchId = orders.isEmpty() ? transaction.value("branch_id") : orders.first().toObject().value("branch_id");
    if (!paid) {
        // No longer paid: its entry is taken back out as it was posted.
        const QJsonObject entry = journalById(*this, posted.value(id).toInteger());
        const bool voided = transaction.value("status").toString() == QLatin1String("void");
        // A sale recorded with id 0 has no entry, so there is nothing to reverse, but its mark is
        // still removed below.
        if (!entry.isEmpty())
            postEntry(*this, nowText(), (voided ? QStringLiteral("VOID-") : QStringLiteral("BATAL-")) + id,
                      (voided ? QStringLiteral("Void penjualan ") : QStringLiteral("Pembatalan penjualan ")) + id,
                      branchId, reversed(entry));
        // Forgetting the sale lets it be posted afresh if it becomes paid again. The original
        // entry and its reversal both stay in the journal.
        posted.remove(id);
        accountingArea(*this).insert("posted_sales", posted);
        return;
    }
    // Credits: the sales net of discounts, the taxes owed, and the rest of the total (service fee,
    // cash rounding) as other income. Debits: where the money went, by payment method.
    const double total = transaction.value("total_amount").toDouble();
    double net = 0;
    double tax = 0;
    double cost = 0;
    for (const QJsonValue& v : orders) {
        const QJsonObject o = v.toObject();
        double subtotal = o.value("subtotal").toDouble();
        // Only when the sub-order has no numeric subtotal is it worked out from price times
        // quantity; a subtotal of 0 that was sent is kept.
        if (!o.value("subtotal").isDouble())
            for (const QJsonValue& item : o.value("items").toArray())
                subtotal += item.toObject().value("price").toDouble() * item.toObject().value("quantity").toDouble();
        net += subtotal - o.value("membership_discount").toDouble() - o.value("promotion_discount").toDouble();
        tax += o.value("tax_ppn").toDouble() + o.value("tax_pb1").toDouble();
        cost += costOfGoods(*this, o);
    }
    // Without sub-orders there is nothing to split, so the whole total counts as sales, with no
    // tax and no cost of goods.
    if (orders.isEmpty())
        net = total;
    // Where the money went, by account; what the rows pay beyond the total (a row sent twice) is
    // not money received, and what they leave open stays with the customer.
    std::map<QString, double> paidInto;
    const QJsonArray methods = demo_data::paymentMethods(*this);
    for (const QJsonValue& p : transaction.value("payments").toArray()) {
        const QJsonObject payment = p.toObject();
        // The type embedded in the payment wins; the list of methods is searched by id only when
        // that is empty.
        QString type = payment.value("payment_method").toObject().value("type").toString();
        for (const QJsonValue& m : methods)
            if (type.isEmpty() && m.toObject().value("id").toInteger() == payment.value("payment_method_id").toInteger())
                type = m.toObject().value("type").toString();
        // Cash goes to 1100. Paying from a deposit debits 2200, which lowers what the store owes
        // the customer. Any other type, including one that was not found, counts as bank or
        // digital money in 1110.
        const QString account = type == QLatin1String("cash")      ? QStringLiteral("1100")
                                : type == QLatin1String("deposit") ? QStringLiteral("2200")
                                                                   : QStringLiteral("1110");
        paidInto[account] += payment.value("amount").toDouble();
    }
    // Balance used on the transaction itself is treated like a deposit payment. The index creates
    // the account's entry if needed, and a zero amount is dropped later by Booking.
    paidInto[QStringLiteral("2200")] += transaction.value("balance_used").toDouble();
    double received = 0;
    for (const auto& [account, amount] : paidInto)
        received += amount;
    // The excess is taken off bank first, then cash, then deposit, never more than each holds.
    // With a total of 100000 and a cash row of 100000 sent twice, 1110 gives up 0, 1100 gives up
    // 100000 and the excess is then 0, so 2200 is untouched.
    for (const char* account : {"1110", "1100", "2200"}) {
        const double cut = std::min(std::max(0.0, received - total), paidInto[QLatin1String(account)]);
        paidInto[QLatin1String(account)] -= cut;
        received -= cut;
    }
    Booking booking(*this);
    for (const auto& [account, amount] : paidInto)
        booking.add(account, amount);
    // What is still unpaid becomes a customer receivable: a total of 100000 with 60000 received
    // debits 1200 with 40000. A fully paid sale adds no line here.
    booking.add(QStringLiteral("1200"), total - received);
    booking.add(QStringLiteral("4100"), -net);
    booking.add(QStringLiteral("2300"), -tax);
    // Has to follow the money, sales and tax lines, since it books whatever they leave open. The
    // two cost lines after it cancel each other and need no settling.
    booking.settle(QStringLiteral("4200"), QStringLiteral("Biaya layanan dan pembulatan"));
    booking.add(QStringLiteral("5000"), cost, QStringLiteral("Harga pokok"));
    booking.add(QStringLiteral("1300"), -cost, QStringLiteral("Harga pokok"));
    // The entry is dated by the sale, not by the moment of posting; the present time is used only
    // when that date does not parse.
    QString date = transaction.value("created_at").toString();
    if (!QDateTime::fromString(date, Qt::ISODateWithMs).isValid())
        date = nowText();
    // A sale of nothing (a total of 0 without goods) moves no account.
    const QJsonValue entryId = booking.lines().isEmpty()
                                   ? QJsonValue(0)
                                   : postEntry(*this, date, id, QStringLiteral("Penjualan ") + id, branchId, booking.lines()).value("id");
    // A sale without lines is recorded as well, with id 0, so it counts as posted and later calls
    // leave it alone.
    posted.insert(id, entryId);
    accountingArea(*this).insert("posted_sales", posted);
}

// Goods received raise the stock in 1300 and the debt to suppliers in 2100 by quantity times cost
// price: 10 pieces at 5000 book 50000 on each side.
void DemoBackOffice::postPurchaseEntries(const QJsonObject& receipt)
{
    double value = 0;
    for (const QJsonValue& v : receipt.value("items").toArray())
        value += v.toObject().value("quantity").toDouble() * v.toObject().value("cost_price").toDouble();
    Booking booking(*this);
    booking.add(QStringLiteral("1300"), value);
    booking.add(QStringLiteral("2100"), -value);
    // Both lines have the same amount, so they are kept or dropped together; a receipt worth
    // nothing posts no entry.
    if (booking.lines().size() < 2)
        return;
    // The receipt's own reference is preferred, and PB- with its id stands in when that is empty.
    const QString reference = receipt.value("reference_no").toString().isEmpty()
                                  ? QStringLiteral("PB-%1").arg(receipt.value("id").toInteger())
                                  : receipt.value("reference_no").toString();
    postEntry(*this, nowText(), reference, QStringLiteral("Penerimaan pembelian"), receipt.value("branch_id"), booking.lines());
}

// An advance is a loan and not yet a cost: cash in 1100 turns into a claim on the employee in
// 1400, which the payroll run later credits through its advance deduction.
void DemoBackOffice::postAdvanceEntries(const QJsonObject& advance)
{
    Booking booking(*this);
    booking.add(QStringLiteral("1400"), advance.value("amount").toDouble());
    booking.add(QStringLiteral("1100"), -advance.value("amount").toDouble());
    if (booking.lines().size() < 2)
        return;
    postEntry(*this, nowText(), QStringLiteral("KASBON-%1").arg(advance.value("id").toInteger()),
              QStringLiteral("Kasbon ") + advance.value("user").toObject().value("full_name").toString(), QJsonValue(),
              booking.lines());
}

// Follows one payroll record through its life: Run books the cost and the debt, Payout pays the
// debt, and Deleted reverses the Run entry. The posted_payroll map links the record id to the Run
// entry for that last step.
void DemoBackOffice::postPayrollEntries(const QJsonObject& record, PayrollEvent event)
{
    // JSON object keys are strings, so the numeric record id is turned into text to serve as the
    // map key.
    const QString key = QString::number(record.value("id").toInteger());
    const QString name = record.value("user").toObject().value("full_name").toString();
    QJsonObject& area = accountingArea(*this);
    QJsonObject runs = area.value("posted_payroll").toObject();
    const double net = record.value("net_salary").toDouble();
    const double advances = record.value("advance_deduction").toDouble();
    Booking booking(*this);
    QString reference;
    QString description;
    switch (event) {
    case PayrollEvent::Run:
        // The month's cost (salary and commission less the penalties) is owed to the employee,
        // less the advances this payroll settles.
        booking.add(QStringLiteral("5100"), net + advances);
        // With a net salary of 4750000 and 250000 of advances, 5100 is debited 5000000, 1400 is
        // credited 250000 and 2400 is credited 4750000, so both sides come to 5000000.
        booking.add(QStringLiteral("1400"), -advances);
        booking.add(QStringLiteral("2400"), -net);
        reference = QStringLiteral("GAJI-%1-%2").arg(record.value("month").toString()).arg(record.value("user_id").toInteger());
        description = QStringLiteral("Gaji ") + name;
        break;
    // Only the net amount leaves the cash account, and it clears the same amount that the run put
    // into 2400.
    case PayrollEvent::Payout:
        booking.add(QStringLiteral("2400"), net);
        booking.add(QStringLiteral("1100"), -net);
        reference = QStringLiteral("BAYAR-GAJI-%1").arg(key);
        description = QStringLiteral("Pembayaran gaji ") + name;
        break;
    case PayrollEvent::Deleted:
        // A record with no remembered run has nothing to reverse. Removing the key afterwards
        // means a second deletion does nothing.
        if (!runs.contains(key))
            return;
        postEntry(*this, nowText(), QStringLiteral("HAPUS-GAJI-%1").arg(key), QStringLiteral("Draft gaji dihapus ") + name,
                  QJsonValue(), reversed(journalById(*this, runs.value(key).toInteger())));
        runs.remove(key);
        accountingArea(*this).insert("posted_payroll", runs);
        return;
    }
    if (booking.lines().size() < 2)
        return;
    const QJsonObject entry = postEntry(*this, nowText(), reference, description, QJsonValue(), booking.lines());
    // Only the Run entry is remembered, because it is the one a deletion has to reverse.
    if (event == PayrollEvent::Run) {
        runs.insert(key, entry.value("id"));
        accountingArea(*this).insert("posted_payroll", runs);
    }
}

// The value is the stock's worth in rupiah. Its sign matters for adjustments, where a negative
// value means a loss.
void DemoBackOffice::postStockEntries(StockEvent event, const QString& reference, qint64 branchId, double value)
{
    // Goods between two branches are the store's still: their own account until received.
    QJsonObject& area = accountingArea(*this);
    // Account 1310 is not among the opening accounts; the first shipped or received transfer adds
    // it, and later ones find it by code. This has to happen before the Booking below copies the
    // chart.
    if (event != StockEvent::Adjusted && event != StockEvent::Produced
        && accountIdByCode(area.value("accounts").toArray(), QStringLiteral("1310")) < 0) {
        QJsonArray accounts = area.value("accounts").toArray();
        const int id = area.value("next_account_id").toInt();
        accounts.append(demoAccount(id, store().value("id").toInt(1), QStringLiteral("1310"),
                                    QStringLiteral("Persediaan dalam Perjalanan"), QStringLiteral("Asset"), 0, true));
        area.insert("accounts", accounts);
        area.insert("next_account_id", id + 1);
    }
    Booking booking(*this);
    QString description;
    switch (event) {
    // A gain is credited to other income, a loss is charged to cost of goods. A value of -20000
    // credits 1300 with 20000 and debits 5000 with 20000.
    case StockEvent::Adjusted:
        description = QStringLiteral("Penyesuaian stok ") + reference;
        booking.add(QStringLiteral("1300"), value, QStringLiteral("Selisih persediaan"));
        booking.add(value > 0 ? QStringLiteral("4200") : QStringLiteral("5000"), -value, QStringLiteral("Selisih persediaan"));
        break;
    // Shipping moves the value from 1300 to 1310 and receiving moves it back, so the store's total
    // assets stay the same in between. 1310 returns to its earlier balance when both events carry
    // the same value.
    case StockEvent::Shipped:
        description = QStringLiteral("Transfer dikirim ") + reference;
        booking.add(QStringLiteral("1310"), value);
        booking.add(QStringLiteral("1300"), -value);
        break;
    case StockEvent::Received:
        description = QStringLiteral("Transfer diterima ") + reference;
        booking.add(QStringLiteral("1300"), value);
        booking.add(QStringLiteral("1310"), -value);
        break;
    // Materials and finished goods share account 1300, so the two lines cancel out and its balance
    // does not change. The entry is there to show the production in the journal.
    case StockEvent::Produced:
        description = QStringLiteral("Produksi ") + reference;
        booking.add(QStringLiteral("1300"), value, QStringLiteral("Barang jadi"));
        booking.add(QStringLiteral("1300"), -value, QStringLiteral("Bahan baku"));
        break;
    }
    if (booking.lines().size() < 2)
        return;
    // A branch id of 0 or below means no single branch, and the entry is stored with null.
    postEntry(*this, nowText(), reference, description, branchId > 0 ? QJsonValue(branchId) : QJsonValue(), booking.lines());
}
