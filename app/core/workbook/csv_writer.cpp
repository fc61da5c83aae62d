/*
 * Turns rows of strings into CSV bytes: encode runs every record through record, which quotes each
 * value through field and joins them with commas. Neutralizing formulas is a separate step that
 * none of these methods takes, so it covers only values the caller has already passed through it.
 */
#include "core/workbook/csv_writer.h"

QString CsvWriter::field(const QString& value)
{
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!quote)
        return value;
    QString out = value;
    // The inner quotes are doubled before the outer pair goes on; the other way round the
    // enclosing quotes would be doubled too. The value a"b comes out as "a""b".
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString CsvWriter::neutralizeFormula(const QString& value)
{
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@')
        || first == QLatin1Char('\t') || first == QLatin1Char('\r'))
        return QLatin1Char('\'') + value;
    return value;
}

QString CsvWriter::record(const QStringList& fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out.append(field(f));
    return out.join(QLatin1Char(','));
}

QByteArray CsvWriter::encode(const QList<QStringList>& records, bool bom)
{
    QByteArray out;
    if (bom)
        out.append("\xEF\xBB\xBF");
    for (const QStringList& r : records) {
        out.append(record(r).toUtf8());
        out.append("\r\n");
    }
    return out;
}
