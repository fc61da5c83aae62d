/*
 * Converts stored SQL values between the types a caller asks for, finds row values by column name,
 * renders column and table descriptions as DDL, and checks companion masks against a table's
 * columns. The conversions never report an error: a value that doesn't parse comes back as zero or
 * empty. The formatField overloads at the end produce the readable text that debugText and
 * Value::toString build on.
 */
#include "core/database/sql_types.h"

#include <QLocale>

#include <cmath>

namespace database {

SqlValue::SqlValue(const QDateTime& dt)
{
    if (dt.isValid())
        m_v = qint64(dt.toSecsSinceEpoch());
}

// Text and blobs must hold a whole number: the real 3.7 gives 3, but the text "3.7" fails to parse
// and gives 0.
qint64 SqlValue::toInt() const
{
    switch (type()) {
    case Type::Integer: return std::get<qint64>(m_v);
    case Type::Real: return qint64(std::get<double>(m_v));
    case Type::Text: return std::get<QString>(m_v).toLongLong();
    case Type::Blob: return QString::fromUtf8(std::get<QByteArray>(m_v)).toLongLong();
    case Type::Null: break;
    }
    return 0;
}

double SqlValue::toDouble() const
{
    switch (type()) {
    case Type::Integer: return double(std::get<qint64>(m_v));
    case Type::Real: return std::get<double>(m_v);
    case Type::Text: return std::get<QString>(m_v).toDouble();
    case Type::Blob: return QString::fromUtf8(std::get<QByteArray>(m_v)).toDouble();
    case Type::Null: break;
    }
    return 0.0;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Integer: return QString::number(std::get<qint64>(m_v));
    case Type::Real: return QString::number(std::get<double>(m_v), 'g', QLocale::FloatingPointShortest);
    case Type::Text: return std::get<QString>(m_v);
    case Type::Blob: return QString::fromUtf8(std::get<QByteArray>(m_v));
    case Type::Null: break;
    }
    return {};
}

QByteArray SqlValue::toBlob() const
{
    if (type() == Type::Blob)
        return std::get<QByteArray>(m_v);
    // Other types go through their text form, so the integer 42 becomes the two bytes "42" and
    // NULL an empty array.
    return toText().toUtf8();
}

bool SqlValue::toBool() const
{
    switch (type()) {
    case Type::Integer: return std::get<qint64>(m_v) != 0;
    case Type::Real: return std::get<double>(m_v) != 0.0;
    case Type::Null: return false;
    default: return toInt() != 0;
    }
}

QDateTime SqlValue::toDateTime() const
{
    // Without this check NULL would read as 0 seconds and turn into a valid date in 1970.
    if (isNull())
        return {};
    return QDateTime::fromSecsSinceEpoch(toInt());
}

QString SqlValue::debugText() const
{
    switch (type()) {
    case Type::Null: return QStringLiteral("null");
    // Keeps the decimal of whole reals, so 2000.0 can be told apart from the integer 2000 in logs.
    case Type::Real: return detail::formatField(std::get<double>(m_v));
    case Type::Blob: return QStringLiteral("<blob %1 bytes>").arg(std::get<QByteArray>(m_v).size());
    default: return toText();
    }
}

int QueryRow::indexOf(const QString& name) const
{
    if (!m_names)
        return -1;
    return int(m_names->indexOf(name));
}

SqlValue QueryRow::value(const QString& name) const
{
    // An unknown name becomes index -1, which the index overload answers with NULL.
    return value(indexOf(name));
}

QString ColumnInfo::definitionSql() const
{
    const QString name = QString::fromLatin1(sqlName);
    QString sql = QLatin1Char('"') + name + QStringLiteral("\" ") + sqlType()
        + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    // The default is pasted in as written, so defaultSql must already be a valid SQL literal,
    // quotes included.
    if (hasDefault())
        sql += QStringLiteral(" DEFAULT ") + QString::fromLatin1(defaultSql);
    if (constraint[0] != '\0')
        sql += QLatin1Char(' ') + QString::fromLatin1(constraint);
    // A nullable boolean still accepts NULL, because SQLite fails a CHECK only when it evaluates
    // to false.
    if (kind == ColumnKind::Bool)
        sql += QStringLiteral(" CHECK (\"%1\" IN (0, 1))").arg(name);
    return sql;
}

int TableInfo::indexOf(const QString& sqlColumn) const
{
    for (int i = 0; i < columnCount; ++i) {
        if (sqlColumn == QLatin1String(columns[i].sqlName))
            return i;
    }
    return -1;
}

QString TableInfo::createSql(const QString& nameOverride) const
{
    QStringList defs;
    for (const ColumnInfo& c : *this)
        defs << c.definitionSql();
    const QString n = nameOverride.isEmpty() ? name() : nameOverride;
    // An existing table of that name is left untouched, even if its columns differ. Both arguments
    // go into one arg call so that a "%1" inside a default isn't substituted again.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(n, defs.join(QStringLiteral(", ")));
}

QString VerificationResult::errorText(const QString& what) const
{
    QString text = QStringLiteral("InvalidDataException: Sorry, %1 cannot be used for that because:").arg(what);
    for (const auto& [field, reason] : m_errors)
        text += QStringLiteral("\n• %1: %2").arg(field, reason);
    return text;
}

// Collects every failure instead of stopping at the first. With a key in column 0 and a required
// column 1, presentMask 0b01 fails an insert but passes an update. A null bit counts only if its
// present bit is set.
VerificationResult verifyColumns(const TableInfo& table, quint64 presentMask, quint64 nullMask, bool isInserting)
{
    VerificationResult result;
    for (int i = 0; i < table.columnCount; ++i) {
        const ColumnInfo& c = table.columns[i];
        // The masks have 64 bits, so a table can have at most 64 columns; a larger shift is
        // undefined.
        const quint64 bit = quint64(1) << i;
        if (presentMask & bit) {
            if ((nullMask & bit) && !c.nullable)
                result.add(QString::fromLatin1(c.fieldName), QString::fromLatin1(VerificationResult::nullNotAllowed));
        } else if (isInserting && c.isRequired()) {
            result.add(QString::fromLatin1(c.fieldName), QString::fromLatin1(VerificationResult::requiredMissing));
        }
    }
    return result;
}

namespace detail {

QString formatField(qint64 v)
{
    return QString::number(v);
}

QString formatField(double v)
{
    // Whole numbers keep one decimal (2000.0), as the row texts have always shown them.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString formatField(const QString& v)
{
    return v;
}

QString formatField(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

QString formatField(const QDateTime& v)
{
    // Milliseconds show here, but SqlValue stores whole seconds, so a time ending in .250 prints
    // .000 once read back.
    return v.isValid() ? v.toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

} // namespace detail
} // namespace database
