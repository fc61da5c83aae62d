/*
 * Joins and negates filter fragments, leaving out empty ones.
 */
#include "core/database/expressions.h"

namespace database {

namespace {
Expr combine(const Expr& a, const Expr& b, const char* op)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Placeholders are bound by position, so a's parameters must precede b's, as in the text.
    SqlParams params = a.params();
    params.append(b.params());
    return Expr(QLatin1Char('(') + a.sql() + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" (") + b.sql()
                    + QLatin1Char(')'),
                std::move(params));
}
} // namespace

Expr operator&&(const Expr& a, const Expr& b)
{
    return combine(a, b, "AND");
}

Expr operator||(const Expr& a, const Expr& b)
{
    return combine(a, b, "OR");
}

Expr operator!(const Expr& a)
{
    // Empty means no condition, which matches every row, so its negation matches none.
    if (a.isEmpty())
        return Expr(QStringLiteral("0"));
    return Expr(QStringLiteral("NOT (") + a.sql() + QLatin1Char(')'), a.params());
}

} // namespace database
