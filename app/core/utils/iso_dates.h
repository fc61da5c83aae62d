#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// The one reading of the back office's dates and times (ISO-8601, extended form):
// - a day alone, yyyy-MM-dd: that day's local midnight;
// - a day and a time, 'T' or one blank between them: hh:mm or hh:mm:ss, the seconds with a
//   fraction of any length after '.' or ',' (cut to the millisecond: 23:59:59.9999 stays in its
//   day, as Qt's rounding would not);
// - after the time a zone, Z or ±hh:mm, ±hhmm, ±hh: that instant (UTC for Z, else at its offset);
//   no zone: local time.
// Blanks around the text are ignored; anything else (week or ordinal dates, 24:00, a day that
// does not exist) is no date.
std::optional<QDateTime> readIsoDateTime(QStringView text);
inline std::optional<QDateTime> readIsoDateTime(const QString& text)
{
    return readIsoDateTime(QStringView(text));
}
// A JSON string read as above; any other value is no date.
std::optional<QDateTime> readIsoDateTime(const QJsonValue& value);
