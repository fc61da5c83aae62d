/*
 * Reads ISO dates and times by fixed character positions: the date fills places 0 to 9, hours and
 * minutes 11 to 15. From there a moving position steps over the optional seconds, fraction and
 * zone. Whatever is left unread makes the whole text no date.
 */
#include "core/utils/iso_dates.h"

namespace {

// The value of `count` digits at `at`, or -1 when one of them is no digit (or the text ends).
int digitsAt(QStringView text, qsizetype at, int count)
{
    // Text that is too short gives -1, so a successful read also proves that every character
    // before its end exists.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// Read by hand, not by a regular expression: a first pull reads two dates of each of 100,000
// products.
std::optional<QDateTime> readIsoDateTime(QStringView raw)
{
    const QStringView text = raw.trimmed();
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int dayOfMonth = digitsAt(text, 8, 2);
    // The digit checks must come first: a day that was read means at least ten characters, which
    // makes places 4 and 7 exist.
    if (year < 0 || month < 0 || dayOfMonth < 0 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate day(year, month, dayOfMonth);
    if (!day.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return day.startOfDay();
    const char16_t separator = text[10].unicode();
    if (separator != u'T' && separator != u't' && separator != u' ')
        return std::nullopt;
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    if (hour < 0 || minute < 0 || text[13] != u':')
        return std::nullopt;
    qsizetype at = 16;
    int second = 0;
    int ms = 0;
    if (at < text.size() && text[at] == u':') {
        second = digitsAt(text, at + 1, 2);
        if (second < 0)
            return std::nullopt;
        at += 3;
        if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
            ++at;
            // Cut to the millisecond, not rounded.
            int digits = 0;
            // Digits past the third are stepped over but not counted in: ".9999" gives 999. Digits
            // of other scripts end the loop.
            while (at < text.size() && text[at].isDigit() && text[at].unicode() < 128) {
                if (digits < 3)
                    ms = ms * 10 + (text[at].unicode() - u'0');
                ++digits;
                ++at;
            }
            if (digits == 0)
                return std::nullopt;
            // Fills up to milliseconds: ".5" was read as 5 and becomes 500.
            for (int i = digits; i < 3; ++i)
                ms *= 10;
        }
    }
    // QTime refuses hour 24 and second 60, which the digit checks let through.
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    if (at == text.size())
        return QDateTime(day, time);
    const char16_t zone = text[at].unicode();
    if ((zone == u'Z' || zone == u'z') && at + 1 == text.size())
        return QDateTime(day, time, Qt::UTC);
    if (zone != u'+' && zone != u'-')
        return std::nullopt;
    const int offsetHours = digitsAt(text, at + 1, 2);
    if (offsetHours < 0)
        return std::nullopt;
    // Past the sign and the hours: "+07" ends here, while "+07:00" and "+0700" go on to minutes
    // that must end the text.
    at += 3;
    int offsetMinutes = 0;
    if (at < text.size()) {
        if (text[at] == u':')
            ++at;
        offsetMinutes = digitsAt(text, at, 2);
        if (offsetMinutes < 0 || at + 2 != text.size())
            return std::nullopt;
    }
    if (offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    // Seconds east of UTC: "-05:30" gives -(18000 + 1800) = -19800.
    const int offset = (zone == u'-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return offset == 0 ? QDateTime(day, time, Qt::UTC) : QDateTime(day, time, Qt::OffsetFromUTC, offset);
}

std::optional<QDateTime> readIsoDateTime(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return readIsoDateTime(QStringView(value.toString()));
}
