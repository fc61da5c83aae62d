// The one reading of the back office's dates: the forms it accepts and refuses, and the models
// that read dates through it, each given the same texts.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "core/utils/iso_dates.h"
#include "features/accounting/models/accounting_models.h"
#include "features/profile/models/security_event.h"
#include "features/purchasing/models/goods_requisition.h"
#include "features/shift/models/shift_model.h"
#include "features/sync/data/sync_json_reader.h"

namespace {

// "utc <instant>" for a text with a zone, "local <wall time>" for one without, "" for no date.
QString described(const std::optional<QDateTime>& t)
{
    // A missing value and an invalid one both become the empty text, which the table uses for a
    // refusal.
    if (!t || !t->isValid())
        return QString();
    // Wall time is printed without conversion, so the expected text holds whatever zone the test
    // machine is in.
    if (t->timeSpec() == Qt::LocalTime)
        return QStringLiteral("local ") + t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QStringLiteral("utc ") + t->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

// Both tests run over the one table in texts(), so a form added there is tried on readIsoDateTime
// and on the models alike. texts() stands outside the slots section because QtTest would otherwise
// run it as a test.
class TestIsoDates : public QObject {
    Q_OBJECT

    void texts()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day alone") << "2025-03-31" << "local 2025-03-31 00:00:00.000";
        QTest::newRow("Z") << "2025-03-31T20:00:00Z" << "utc 2025-03-31 20:00:00.000";
        QTest::newRow("lower-case t and z") << "2025-03-31t20:00:00z" << "utc 2025-03-31 20:00:00.000";
        QTest::newRow("no zone is local") << "2025-03-31T20:00:00" << "local 2025-03-31 20:00:00.000";
        // 20:00 at +07:00 is 13:00 in UTC.
        QTest::newRow("blank for T") << "2025-03-31 20:00:00+07:00" << "utc 2025-03-31 13:00:00.000";
        QTest::newRow("minutes only") << "2025-03-31T20:00Z" << "utc 2025-03-31 20:00:00.000";
        QTest::newRow("milliseconds") << "2025-03-31T20:00:00.123Z" << "utc 2025-03-31 20:00:00.123";
        QTest::newRow("one fraction digit") << "2025-03-31T20:00:00.5Z" << "utc 2025-03-31 20:00:00.500";
        QTest::newRow("comma fraction") << "2025-03-31T20:00:00,25Z" << "utc 2025-03-31 20:00:00.250";
        // Rounding .999999 up would move the instant to midnight, and so into April.
        QTest::newRow("microseconds cut, not rounded") << "2025-03-31T23:59:59.999999Z" << "utc 2025-03-31 23:59:59.999";
        QTest::newRow("nanoseconds at an offset") << "2025-03-31T23:59:59.999999999+07:00" << "utc 2025-03-31 16:59:59.999";
        // 06:30 less seven hours falls on the day before, 30 March at 23:30.
        QTest::newRow("offset without colon") << "2025-03-31T06:30:00+0700" << "utc 2025-03-30 23:30:00.000";
        QTest::newRow("offset in hours") << "2025-03-31T06:30:00+07" << "utc 2025-03-30 23:30:00.000";
        // A negative offset is added to reach UTC: 20:00 + 3:30 = 23:30.
        QTest::newRow("negative offset") << "2025-03-31T20:00:00-03:30" << "utc 2025-03-31 23:30:00.000";
        QTest::newRow("zero offset") << "2025-03-31T20:00:00+00:00" << "utc 2025-03-31 20:00:00.000";
        QTest::newRow("blanks around") << "  2025-03-31T20:00:00Z\n" << "utc 2025-03-31 20:00:00.000";
        QTest::newRow("leap day") << "2024-02-29" << "local 2024-02-29 00:00:00.000";
        // 2025 is not a leap year; the row above has the same day in 2024, which is.
        QTest::newRow("no such day") << "2025-02-29" << "";
        QTest::newRow("month 13") << "2025-13-01T00:00:00Z" << "";
        QTest::newRow("24:00") << "2025-03-31T24:00:00Z" << "";
        QTest::newRow("second 60") << "2025-03-31T23:59:60Z" << "";
        QTest::newRow("offset minutes 60") << "2025-03-31T20:00:00+07:60" << "";
        QTest::newRow("zone on a day alone") << "2025-03-31Z" << "";
        QTest::newRow("two blanks") << "2025-03-31  20:00:00" << "";
        QTest::newRow("basic form") << "20250331T200000Z" << "";
        QTest::newRow("week date") << "2025-W14-1" << "";
        QTest::newRow("day first") << "31-03-2025" << "";
        QTest::newRow("trailing text") << "2025-03-31T20:00:00Zjunk" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a date") << "kemarin" << "";
    }

private Q_SLOTS:
    void everyFormOfTheBackOffice_data() { texts(); }
    void everyFormOfTheBackOffice()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(described(readIsoDateTime(text)), expected);
        // The overload for JSON values must agree with the one for plain text.
        QCOMPARE(described(readIsoDateTime(QJsonValue(text))), expected);
    }

    // The same texts through the models that read dates from the back office: each reads what the
    // one reading reads, and refuses (or, in the synchronisation, takes as no date) what it refuses.
    void everyModelReadsTheSame_data() { texts(); }
    void everyModelReadsTheSame()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Ten characters is the length of yyyy-MM-dd, so "day alone" and "leap day" stop here,
        // while "no zone is local", with 19 characters, goes on to the models.
        if (expected.startsWith(QLatin1String("local")) && text.trimmed().size() == 10)
            return;  // a day alone is no instant for the models that need a time of day
        // Gathers one text per model, and a model that refuses the record adds an empty one, so a
        // position always stands for the same model.
        QStringList read;
        // The other fields are filled in, here and for the models below, so that the date alone
        // decides whether the record reads.
        const auto journal = accounting::JournalEntry::fromJson(
            QJsonObject{{"id", 1}, {"store_id", 1}, {"date", text}, {"reference", "R"}, {"status", "posted"}, {"lines", QJsonArray{}}});
        read << (journal ? described(journal->date) : QString());
        const auto event = SecurityEvent::fromJson(
            QJsonObject{{"event_type", "login"}, {"ip_address", "1.2.3.4"}, {"success", true}, {"timestamp", text}});
        // Security events are kept in the till's zone: the same instant, as local time.
        const std::optional<QDateTime> reading = readIsoDateTime(text);
        // described() would print a time kept in local time as "local ...", which can never equal
        // a "utc ..." row: in a +07:00 zone, 20:00Z is 03:00 on 1 April. So the instant and the
        // time spec are compared instead, and the expected text is added when both are right.
        // Otherwise the time actually read is added, so that a failure shows it.
        read << (!event ? QString()
                 : reading && event->timestamp == *reading && event->timestamp.timeSpec() == Qt::LocalTime ? expected
                                                                                                            : described(event->timestamp));
        const auto requisition = GoodsRequisition::fromJson(
            QJsonObject{{"id", 1}, {"branch_id", 1}, {"status", "pending"}, {"created_at", text}});
        read << (requisition ? described(requisition->createdAt) : QString());
        const auto shift = ShiftModel::fromJson(QJsonObject{{"id", 1}, {"branch_id", 1}, {"user_id", 1}, {"start_time", text}});
        read << (shift ? described(shift->startTime()) : QString());
        read << described(syncjson::parseIsoDate(QJsonValue(text)));
        // Five copies of the expected text, one per reading. The index in a failure names the
        // reader: 0 journal, 1 security event, 2 requisition, 3 shift, 4 synchronisation.
        QCOMPARE(read, QStringList(5, expected));
    }
};

QTEST_MAIN(TestIsoDates)
#include "tst_iso_dates.moc"
