// An edit laid over the back office's record: what the user left takes the record's value now,
// what the user changed goes, and a field both sides changed to different values is a clash.

#include <QJsonObject>
#include <QtTest>

#include "core/utils/record_edit.h"

class TestRecordEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editOverTheRecord_data()
    {
        QTest::addColumn<QJsonObject>("loaded");   // the record the form opened on (empty: as opened)
        QTest::addColumn<QJsonObject>("current");  // the record at save time
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QStringList>("clashes");
        const QJsonObject renamed{{"name", "QRIS"}, {"is_enabled", false}, {"fee", 0}};
        QTest::newRow("other field changed there: both kept")
            << QJsonObject{} << renamed << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", false}, {"fee", 0}}
            << QStringList{};
        QTest::newRow("same field to another value: a clash, mine in the body")
            << QJsonObject{} << QJsonObject{{"name", "QRIS Mandiri"}, {"is_enabled", true}, {"fee", 0}}
            << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 0}} << QStringList{"name"};
        QTest::newRow("same field to the same value: no clash")
            << QJsonObject{} << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 0}}
            << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 0}} << QStringList{};
        QTest::newRow("a key the record lacks keeps the form's")
            << QJsonObject{} << QJsonObject{{"name", "QRIS"}} << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 2}}
            << QStringList{};
        // The form shows its values rounded from the record it opened on: the record's change is
        // measured from that record, the user's from the form.
        QTest::newRow("change measured from the record loaded")
            << QJsonObject{{"name", "QRIS"}, {"is_enabled", true}, {"fee", 2.4}}
            << QJsonObject{{"name", "QRIS"}, {"is_enabled", true}, {"fee", 2.4}}
            << QJsonObject{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 2.4}} << QStringList{};
    }
    void editOverTheRecord()
    {
        QFETCH(QJsonObject, loaded);
        QFETCH(QJsonObject, current);
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, clashes);
        const QJsonObject opened{{"name", "QRIS"}, {"is_enabled", true}, {"fee", 2}};
        const QJsonObject mine{{"name", "QRIS BCA"}, {"is_enabled", true}, {"fee", 2}};
        const RecordEdit edit = editOverRecord(opened, mine, current, loaded);
        QCOMPARE(edit.body, body);
        QCOMPARE(edit.changed, QStringList{"name"});
        QStringList keys;
        for (const FieldClash& c : edit.clashes)
            keys << c.key;
        QCOMPARE(keys, clashes);
    }
};

QTEST_MAIN(TestRecordEdit)
#include "tst_record_edit.moc"
