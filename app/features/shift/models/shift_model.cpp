/*
 * Reads a shift record of the back office into a ShiftModel and writes one back as JSON. Reading
 * gathers the values in a plain ShiftModelFields and returns at the first strict field that fails,
 * so a caller gets a whole record or an error naming the field. Writing puts out the same keys,
 * with null for an absent end time or note, which the reader takes as absent again.
 */
#include "features/shift/models/shift_model.h"
#include "core/utils/iso_dates.h"

#include <QJsonValue>
#include <QVariant>

namespace {

// An integer is taken as it is; anything else through its text form, 0 when that is no number.
qint64 lenientId(const QJsonValue& value)
{
    if (value.isDouble()) {
        // A JSON integer; a real such as 3.0 reads as the text "3.0", which is no whole number.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return value.toInteger();
        // A number with a fraction, such as 4.5, ends here as 0 rather than being cut to 4.
        return 0;
    }
    QString text;
    if (value.isUndefined() || value.isNull())
        text = QStringLiteral("0");
    else if (value.isString())
        text = value.toString();
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // The text "42" gives 42; "4.5", "true" and the text left empty by an array or object do not
    // parse and give 0.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 0;
}


} // namespace

Result<ShiftModel> ShiftModel::fromJson(const QJsonObject& json)
{
    ShiftModelFields f;
    f.id = lenientId(json.value(QLatin1String("id")));
    f.branchId = lenientId(json.value(QLatin1String("branch_id")));
    f.userId = lenientId(json.value(QLatin1String("user_id")));

    const auto start = readIsoDateTime(json.value(QLatin1String("start_time")));
    if (!start)
        return Err(QStringLiteral("start_time: expected an ISO-8601 date-time"));
    f.startTime = *start;

    const QJsonValue end = json.value(QLatin1String("end_time"));
    // Missing and null both mean no end time; a value that is present but unreadable fails the
    // record instead of passing for a shift without an end.
    if (!end.isUndefined() && !end.isNull()) {
        f.endTime = readIsoDateTime(end);
        if (!f.endTime)
            return Err(QStringLiteral("end_time: expected an ISO-8601 date-time"));
    }

    const QJsonValue startCash = json.value(QLatin1String("start_cash"));
    // A text "100" becomes 0 here, while the same text under end_cash below fails the record.
    f.startCash = startCash.isDouble() ? startCash.toDouble() : 0;

    struct Money {
        const char* key;
        double* target;
    };
    // Each target points into f and starts at 0, so a figure that is missing or null stays 0.
    for (const Money& m : {Money{"end_cash", &f.endCash}, Money{"expected_cash", &f.expectedCash},
                           Money{"difference", &f.difference}}) {
        const QJsonValue v = json.value(QLatin1String(m.key));
        if (v.isUndefined() || v.isNull())
            continue;
        if (!v.isDouble())
            return Err(QString::fromLatin1(m.key) + QStringLiteral(": expected a number"));
        *m.target = v.toDouble();
    }

    const QJsonValue status = json.value(QLatin1String("status"));
    // Without a status the default "unknown" stays.
    if (!status.isUndefined() && !status.isNull()) {
        if (!status.isString())
            return Err(QStringLiteral("status: expected a text"));
        f.status = status.toString();
    }
    const QJsonValue note = json.value(QLatin1String("note"));
    if (note.isString())
        f.note = note.toString();
    else if (!note.isUndefined() && !note.isNull())
        return Err(QStringLiteral("note: expected a text"));
    return ShiftModel(std::move(f));
}

QJsonObject ShiftModel::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), f_.id);
    o.insert(QStringLiteral("branch_id"), f_.branchId);
    o.insert(QStringLiteral("user_id"), f_.userId);
    o.insert(QStringLiteral("start_time"), f_.startTime.toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("end_time"), f_.endTime ? QJsonValue(f_.endTime->toString(Qt::ISODateWithMs)) : QJsonValue());
    o.insert(QStringLiteral("start_cash"), f_.startCash);
    o.insert(QStringLiteral("end_cash"), f_.endCash);
    o.insert(QStringLiteral("expected_cash"), f_.expectedCash);
    o.insert(QStringLiteral("difference"), f_.difference);
    o.insert(QStringLiteral("status"), f_.status);
    o.insert(QStringLiteral("note"), f_.note ? QJsonValue(*f_.note) : QJsonValue());
    return o;
}
