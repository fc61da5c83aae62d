#include "features/admin/presentation/admin_format.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "core/utils/currency_formatter.h"
#include "features/admin/models/admin_models.h"

namespace admin_format {

namespace {

QLocale localeFor(const QString& language)
{
    return language == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(QLocale::Indonesian, QLocale::Indonesia);
}

const QLocale& indonesian()
{
    static const QLocale locale(QLocale::Indonesian, QLocale::Indonesia);
    return locale;
}

// `amount` in tenths of `unit`, halves up. Divided by a tenth of the unit at once, so a half such
// as 1,150,000 stays a half (1.15 itself is held as 1.1499…) and goes up like every other.
QString tenthsOf(double amount, double unit)
{
    return QString::number(std::round(amount / (unit / 10.0)) / 10.0, 'f', 1);
}

} // namespace

QString formatCurrency(double amount, const QString& language)
{
    const QLocale locale = localeFor(language);
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const bool english = language == QLatin1String("en");
    if (amount >= 1'000'000'000.0)
        return symbol + QLatin1Char(' ') + tenthsOf(amount, 1'000'000'000.0)
            + (english ? QStringLiteral("B") : QStringLiteral("M"));
    if (amount >= 1'000'000.0)
        return symbol + QLatin1Char(' ') + tenthsOf(amount, 1'000'000.0)
            + (english ? QStringLiteral("M") : QStringLiteral("jt"));
    // Rupiah as every other amount of the app ("Rp 999.999", "-Rp 2.500"); the English
    // locale's symbol keeps the same shape, with its own separator.
    if (!english)
        return CurrencyFormatter::format(amount);
    const QString sign = amount < 0 ? QStringLiteral("-") : QString();
    return sign + symbol + QLatin1Char(' ') + locale.toString(std::round(std::abs(amount)), 'f', 0);
}

QString simpleCurrency(double amount)
{
    return CurrencyFormatter::format(amount);
}

int pageCount(int total, int pageSize)
{
    if (pageSize <= 0)
        return 1;
    const qint64 pages = (qint64(std::max(total, 0)) + pageSize - 1) / pageSize;
    return int(std::clamp<qint64>(pages, 1, 999));
}

int statsColumns(int width)
{
    return width > 800 ? 5 : 2;
}

double revenueTop(const QList<DailyRevenue>& points)
{
    double top = 0;
    for (const DailyRevenue& p : points)
        top = std::max(top, p.amount);
    top *= 1.2;
    return top == 0 ? 100'000.0 : top;
}

QString weekdayLabel(const QString& isoDate)
{
    const QDate date = QDate::fromString(isoDate.left(10), Qt::ISODate);
    if (!date.isValid())
        return {};
    return indonesian().toString(date, QStringLiteral("ddd"));
}

QString revenueTooltip(const DailyRevenue& point)
{
    const QDate date = QDate::fromString(point.date.left(10), Qt::ISODate);
    const QString day = date.isValid() ? indonesian().toString(date, QStringLiteral("d MMM")) : QStringLiteral("-");
    return day + QLatin1Char('\n') + CurrencyFormatter::format(point.amount);
}

QString systemTypeLabel(const QString& systemType)
{
    QString label = systemType.toUpper();
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    return label;
}

} // namespace admin_format
