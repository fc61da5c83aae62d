#pragma once

// Strict reading of the server's synchronisation JSON. A value of another JSON type than its
// rule expects is an error (the caller abandons the whole answer); null or a missing key gives
// the rule's default. Dates are lenient: what does not parse becomes now (or null).

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "core/utils/result.h"

namespace syncjson {

// Where an element stands in the answer ("products[3].units[1]"), spelled out only for an error
// text: reading a large answer formats nothing while all is well.
struct Place {
    const Place* parent = nullptr;
    const char* key = nullptr;
    qsizetype index = -1;
    QString text() const;
};

class JsonReader {
public:
    // where: the element's place for error texts, e.g. "products[3]".
    JsonReader(const QJsonObject& object, QString where, QDateTime now)
        : m_object(object), m_where(std::move(where)), m_now(std::move(now))
    {
    }
    JsonReader(const QJsonObject& object, const Place& place, QDateTime now)
        : m_object(object), m_place(&place), m_now(std::move(now))
    {
    }

    // A number truncated toward zero; 0 when null or missing. A number outside the 64-bit range
    // is an error: clamped, two such ids would land on one row.
    Result<qint64> integer(const QString& key) const;
    Result<std::optional<qint64>> optionalInteger(const QString& key) const;
    Result<double> decimal(const QString& key) const;
    Result<std::optional<double>> optionalDecimal(const QString& key) const;
    Result<QString> text(const QString& key, const QString& fallback) const;
    Result<std::optional<QString>> optionalText(const QString& key) const;
    Result<bool> boolean(const QString& key, bool fallback) const;
    // ISO-8601 (no zone: local time); null, missing or unparsable give now.
    QDateTime date(const QString& key) const;
    // Null or missing give none; unparsable gives none too.
    std::optional<QDateTime> optionalDate(const QString& key) const;

    bool isPresentAndNotNull(const QString& key) const;

private:
    QString typeError(const QString& key, const char* expected) const;
    QString where() const { return m_place ? m_place->text() : m_where; }

    QJsonObject m_object;
    QString m_where;
    const Place* m_place = nullptr;
    QDateTime m_now;
};

// The error of the first failed result, if any.
template <class... R>
std::optional<QString> firstError(const R&... results)
{
    std::optional<QString> error;
    ((error || results ? void() : void(error = results.error())), ...);
    return error;
}

// The value's text form parsed as ISO-8601; invalid when it does not parse. The zone stays as the
// text gives it (UTC, an offset, or local time without one): only the instant is stored, so no
// conversion to local time is made for each value.
QDateTime parseIsoDate(const QJsonValue& value);

// since as UTC ISO-8601 with milliseconds and "Z" (2025-03-01T02:00:00.000Z).
QString isoUtc(const QDateTime& time);

} // namespace syncjson
