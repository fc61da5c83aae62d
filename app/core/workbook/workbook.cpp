/*
 * Builds typed cells, turns them into text, amounts or quantities, and does the date and column
 * arithmetic of a sheet. Each factory fills the one member its type uses and leaves the others at
 * their defaults, so the conversions branch on the type before they touch a value.
 */
#include "core/workbook/workbook.h"

#include <QTimeZone>

#include <cmath>

#include "core/utils/currency_formatter.h"

WorkbookRow workbookTextRow(std::initializer_list<const char*> cells)
{
    WorkbookRow row;
    for (const char* c : cells)
        row.append(WorkbookCell::text(QString::fromUtf8(c)));
    return row;
}

WorkbookCell WorkbookCell::text(QString value)
{
    WorkbookCell c;
    c.m_type = Type::Text;
    c.m_text = std::move(value);
    return c;
}

WorkbookCell WorkbookCell::number(double value)
{
    WorkbookCell c;
    c.m_type = Type::Number;
    c.m_number = value;
    return c;
}

WorkbookCell WorkbookCell::boolean(bool value)
{
    WorkbookCell c;
    c.m_type = Type::Boolean;
    // Truth values share m_number with numbers, as 1 or 0; boolValue and toText read it back by
    // testing for non-zero.
    c.m_number = value ? 1 : 0;
    return c;
}

WorkbookCell WorkbookCell::date(QDateTime value)
{
    WorkbookCell c;
    c.m_type = Type::Date;
    c.m_date = std::move(value);
    return c;
}

WorkbookCell WorkbookCell::error(QString code)
{
    WorkbookCell c;
    c.m_type = Type::Error;
    c.m_text = std::move(code);
    return c;
}

QString WorkbookCell::toText() const
{
    switch (m_type) {
    case Type::Empty:
        return QString();
    case Type::Text:
    case Type::Error:
        return m_text;
    case Type::Boolean:
        return m_number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Date:
        // Midnight stands for "no time given", so a date that really carries 00:00:00 also prints
        // without its time.
        if (m_date.time() == QTime(0, 0))
            return m_date.date().toString(Qt::ISODate);
        return m_date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case Type::Number:
        if (!std::isfinite(m_number))
            return QString();
        // The bound keeps the cast within qint64. From 1e15 on, and for fractions, 15 significant
        // digits are kept: 0.1 + 0.2 prints as "0.3" and 1e15 as "1e+15".
        if (m_number == std::trunc(m_number) && std::fabs(m_number) < 1e15)
            return QString::number(qint64(m_number));
        return QString::number(m_number, 'g', 15);
    }
    return QString();
}

namespace {

std::optional<double> withinBound(std::optional<double> value)
{
    if (!value || !std::isfinite(*value) || std::abs(*value) > CurrencyFormatter::kMaxAmount)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> WorkbookCell::toAmount() const
{
    switch (m_type) {
    case Type::Number:
        return withinBound(m_number);
    case Type::Text:
        return withinBound(CurrencyFormatter::parseAmount(m_text));
    default:
        return std::nullopt;
    }
}

std::optional<double> WorkbookCell::toQuantity() const
{
    switch (m_type) {
    case Type::Number:
        return withinBound(m_number);
    case Type::Text:
        return withinBound(CurrencyFormatter::parseQuantity(m_text));
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> dateFromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return std::nullopt;
    double days = std::floor(serial);
    // Milliseconds of the day, rounded so that 0.5 / 86400 steps land on whole seconds.
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    // Rounding can fill the whole day: the fraction 0.9999999999 gives 86400000 ms, which QTime
    // cannot hold, so it becomes 00:00 of the next day.
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    // The 1900 system needs two base days: 59 counts from 31 December 1899 to 28 February 1900,
    // while 61 counts from 30 December to 1 March, the same day that 60 gives.
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else {
        // Serial 1 is 1 January 1900; 60 is the 29 February 1900 that never was.
        date = days < 61 ? QDate(1899, 12, 31).addDays(qint64(days)) : QDate(1899, 12, 30).addDays(qint64(days));
    }
    if (!date.isValid() || date.year() > 9999)
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString columnLetters(int column)
{
    QString out;
    int n = column + 1;
    while (n > 0) {
        // Letters are digits from 1 to 26 with no zero, hence the n - 1 before both the remainder
        // and the division. Column 27 starts as n = 28: remainder 1 gives "B", then n = 1 gives
        // "A", so the result is "AB".
        const int rem = (n - 1) % 26;
        out.prepend(QChar(char16_t(u'A' + rem)));
        n = (n - 1) / 26;
    }
    return out;
}
