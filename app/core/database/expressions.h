#pragma once

// Filters and ordering for the query builder. Values never enter the SQL text: every comparison
// adds a "?" and a bound parameter.

#include <QString>

#include <initializer_list>

#include "core/database/sql_types.h"

namespace database {

class Expr {
public:
    Expr() = default; // no condition
    Expr(QString sql, SqlParams params = {}) : m_sql(std::move(sql)), m_params(std::move(params)) {}

    // A hand-written fragment with "?" placeholders, for what the builder does not cover.
    static Expr raw(QString sql, SqlParams params = {}) { return Expr(std::move(sql), std::move(params)); }

    bool isEmpty() const { return m_sql.isEmpty(); }
    const QString& sql() const { return m_sql; }
    const SqlParams& params() const { return m_params; }

    friend Expr operator&&(const Expr& a, const Expr& b);
    friend Expr operator||(const Expr& a, const Expr& b);
    friend Expr operator!(const Expr& a);

private:
    QString m_sql;
    SqlParams m_params;
};

struct OrderTerm {
    QString sql; // qualified column and direction
};

// A column of a table object, named by its statement name ("products"."price").
template <class T>
class Column {
public:
    Column(const QString& tableName, const char* sqlName)
        : m_name(QStringLiteral("\"%1\".\"%2\"").arg(tableName, QLatin1String(sqlName))), m_sqlName(sqlName)
    {
    }

    const QString& qualifiedName() const { return m_name; }
    QString name() const { return QString::fromLatin1(m_sqlName); }

    Expr eq(const T& v) const { return cmp("=", v); }
    Expr ne(const T& v) const { return cmp("<>", v); }
    Expr lt(const T& v) const { return cmp("<", v); }
    Expr le(const T& v) const { return cmp("<=", v); }
    Expr gt(const T& v) const { return cmp(">", v); }
    Expr ge(const T& v) const { return cmp(">=", v); }
    Expr between(const T& low, const T& high) const
    {
        return Expr(m_name + QStringLiteral(" BETWEEN ? AND ?"), {SqlValue(low), SqlValue(high)});
    }
    Expr isNull() const { return Expr(m_name + QStringLiteral(" IS NULL")); }
    Expr isNotNull() const { return Expr(m_name + QStringLiteral(" IS NOT NULL")); }
    // An empty list matches nothing (isIn) or everything (notIn).
    Expr isIn(const QList<T>& values) const { return inList(values, false); }
    Expr notIn(const QList<T>& values) const { return inList(values, true); }
    // SQL LIKE with the pattern bound as a parameter (case-insensitive for ASCII).
    Expr like(const QString& pattern) const
    {
        return Expr(m_name + QStringLiteral(" LIKE ?"), {SqlValue(pattern)});
    }
    template <class U>
    Expr eqColumn(const Column<U>& other) const
    {
        return Expr(m_name + QStringLiteral(" = ") + other.qualifiedName());
    }

    OrderTerm asc() const { return {m_name + QStringLiteral(" ASC")}; }
    OrderTerm desc() const { return {m_name + QStringLiteral(" DESC")}; }

private:
    Expr cmp(const char* op, const T& v) const
    {
        return Expr(m_name + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" ?"), {SqlValue(v)});
    }
    Expr inList(const QList<T>& values, bool negate) const
    {
        if (values.isEmpty())
            return Expr(negate ? QStringLiteral("1") : QStringLiteral("0"));
        QString marks;
        SqlParams params;
        for (const T& v : values) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            params.append(SqlValue(v));
        }
        return Expr(m_name + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) + marks + QLatin1Char(')'),
                    std::move(params));
    }

    QString m_name;
    const char* m_sqlName;
};

} // namespace database
