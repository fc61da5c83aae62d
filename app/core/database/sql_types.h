#pragma once

// Plain value types of the persistence layer: raw SQL values, the absent/present holders of
// companions, the descriptions of tables and columns, and result rows read by column name.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace database {

// One value as SQLite stores it. Booleans become 0/1 and date-times whole Unix seconds.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(bool b) : m_v(qint64(b ? 1 : 0)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    SqlValue(I i) : m_v(qint64(i))
    {
    }
    SqlValue(double d) : m_v(d) {}
    SqlValue(QString s) : m_v(std::move(s)) {}
    SqlValue(const char* s) : m_v(QString::fromUtf8(s)) {}
    SqlValue(QByteArray blob) : m_v(std::move(blob)) {}
    // The sub-second part is dropped; an invalid date-time is NULL.
    SqlValue(const QDateTime& dt);
    template <class T>
    SqlValue(const std::optional<T>& v)
    {
        if (v)
            *this = SqlValue(*v);
    }

    Type type() const { return Type(m_v.index()); }
    bool isNull() const { return m_v.index() == 0; }

    qint64 toInt() const;        // reals are truncated, texts parsed, NULL is 0
    double toDouble() const;     // integers widen
    QString toText() const;
    QByteArray toBlob() const;
    bool toBool() const;         // 0 is false, any other value true
    QDateTime toDateTime() const; // Unix seconds as local time; NULL gives an invalid date-time

    QString debugText() const;   // for logs and toString: NULL prints "null"

    friend bool operator==(const SqlValue& a, const SqlValue& b) { return a.m_v == b.m_v; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_v;
};

using SqlParams = QList<SqlValue>;

// One result row: values under their result-column names ("id", or "products.id" in joins).
class QueryRow {
public:
    QueryRow() = default;
    QueryRow(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
        : m_names(std::move(names)), m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    QStringList columnNames() const { return m_names ? *m_names : QStringList(); }
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    int indexOf(const QString& name) const;
    // A missing name reads as NULL.
    SqlValue value(const QString& name) const;
    SqlValue value(int index) const { return index >= 0 && index < m_values.size() ? m_values[index] : SqlValue(); }
    const QList<SqlValue>& values() const { return m_values; }

private:
    std::shared_ptr<const QStringList> m_names;
    QList<SqlValue> m_values;
};

// ---- Companion holders

// Absent (not written: the default on insert, the stored value on update) or present with a value
// that may be null. A null is only accepted for nullable columns; the write check refuses others.
template <class T>
class Value {
public:
    using Type = T;
    Value() = default;
    Value(std::nullopt_t) : m_present(true) {}
    Value(T v) : m_present(true), m_value(std::move(v)) {}
    Value(std::optional<T> v) : m_present(true), m_value(std::move(v)) {}
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Value> && !std::same_as<std::remove_cvref_t<U>, T>
                 && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>
                 && !std::same_as<std::remove_cvref_t<U>, std::optional<T>>
                 && std::is_constructible_v<T, U>)
    Value(U&& u) : m_present(true), m_value(T(std::forward<U>(u)))
    {
    }

    static Value absent() { return Value(); }
    static Value null() { return Value(std::nullopt); }

    bool present() const { return m_present; }
    bool isNull() const { return m_present && !m_value; }
    const std::optional<T>& value() const { return m_value; }
    // The value, or fallback when absent or null.
    T valueOr(T fallback) const { return m_value ? *m_value : fallback; }

    // "Value(x)", "Value(null)" or "Value.absent()".
    QString toString() const;

    friend bool operator==(const Value& a, const Value& b) = default;

private:
    bool m_present = false;
    std::optional<T> m_value;
};

// ---- Table descriptions

enum class ColumnKind { Int, Real, Text, Bool, DateTime };
enum class ColumnRole { Key, Required, Optional };

struct ColumnInfo {
    const char* sqlName;
    const char* fieldName;
    ColumnKind kind;
    bool nullable;
    ColumnRole role;
    const char* defaultSql; // "" when none
    const char* constraint; // key or REFERENCES text; "" when none (the boolean CHECK is implied)

    bool hasDefault() const { return defaultSql[0] != '\0'; }
    bool isRequired() const { return role == ColumnRole::Required; }
    QString sqlType() const { return kind == ColumnKind::Real ? QStringLiteral("REAL") : kind == ColumnKind::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER"); }
    // The full definition as CREATE TABLE and ADD COLUMN write it.
    QString definitionSql() const;
};

struct TableInfo {
    const char* sqlName;
    const char* rowClassName;
    const char* companionName; // "" for the tables the app never writes
    const ColumnInfo* columns;
    int columnCount;

    QString name() const { return QString::fromLatin1(sqlName); }
    const ColumnInfo* begin() const { return columns; }
    const ColumnInfo* end() const { return columns + columnCount; }
    int indexOf(const QString& sqlColumn) const;
    QString createSql(const QString& nameOverride = {}) const;
};

// The present columns of a companion, by SQL name, in column order.
using ColumnMap = QList<std::pair<QString, SqlValue>>;

// Outcome of the write check: every failed field (camelCase) with its reason.
class VerificationResult {
public:
    static constexpr const char* requiredMissing = "This value was required, but isn't present";
    static constexpr const char* nullNotAllowed =
        "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";

    bool isValid() const { return m_errors.isEmpty(); }
    const QList<std::pair<QString, QString>>& errors() const { return m_errors; }
    void add(QString field, QString reason) { m_errors.append({std::move(field), std::move(reason)}); }
    // The invalid-data error text naming the companion and each failed field.
    QString errorText(const QString& what) const;

private:
    QList<std::pair<QString, QString>> m_errors;
};

// Checks present/null bit masks (bit i = column i) against a table's columns.
VerificationResult verifyColumns(const TableInfo& table, quint64 presentMask, quint64 nullMask, bool isInserting);

namespace detail {
QString formatField(qint64 v);
QString formatField(double v);
QString formatField(const QString& v);
QString formatField(bool v);
QString formatField(const QDateTime& v);
template <class T>
QString formatField(const std::optional<T>& v)
{
    return v ? formatField(*v) : QStringLiteral("null");
}
} // namespace detail

template <class T>
QString Value<T>::toString() const
{
    if (!m_present)
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(%1)").arg(detail::formatField(m_value));
}

} // namespace database
