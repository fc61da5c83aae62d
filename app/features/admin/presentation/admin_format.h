#pragma once

#include <QList>
#include <QString>

struct DailyRevenue;

// The pure rules behind the administrator's screens, kept apart so they can be checked alone.
namespace admin_format {

// Short money of the dashboard: "Rp 2.5M" / "Rp 1.2jt" in Indonesian ("B" / "M" in English),
// below a million the app's one money format ("Rp 999.999", "-Rp 2.500"; "$ 999,999" in English).
QString formatCurrency(double amount, const QString& language);

// Money of the tax and expense screens, in the app's one money format ("Rp 1.500.000", "-Rp 2.500").
QString simpleCurrency(double amount);

// Pages of a store list: the total over the page size rounded up, held between 1 and 999; a
// page size of 0 or less counts as one page.
int pageCount(int total, int pageSize);

// Columns of the statistics grid for the width it has: 5 above 800, else 2.
int statsColumns(int width);

// Top of the revenue chart: 1.2 times the largest amount (0 at least), 100,000 when that is 0.
double revenueTop(const QList<DailyRevenue>& points);
// Indonesian short weekday of an ISO date ("Sen"), empty when it does not read as a date.
QString weekdayLabel(const QString& isoDate);
// "6 Feb" and "Rp 1.500.000" of one point, Indonesian whatever the app's language.
QString revenueTooltip(const DailyRevenue& point);

// The store's system type as its chip shows it: upper case, "_" as a blank.
QString systemTypeLabel(const QString& systemType);

} // namespace admin_format
