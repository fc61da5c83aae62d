/*
 * Builds a card of sales bars from a JSON array and formats the amounts shown on it. The
 * constructor does all the work once: it finds the largest value, lays out title and scale, then
 * hands values, labels and colours to the chart plug-in, or fills a plain list when there is none.
 * Both forms take their texts from barTooltip(), which relies on compactCurrency(). The accessors
 * must cope with an empty chart, where neither the scale label nor the plot is created.
 */
#include "features/dashboard/presentation/sales_chart.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/modules/app_modules.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "features/dashboard/presentation/chart_module.h"

namespace {

// A missing or non-numeric value counts as 0, and so does a number stored as a string, so a
// malformed entry keeps its place as a zero bar.
double scEntryValue(const QJsonValue& entry)
{
    return entry.toObject().value(QStringLiteral("value")).toDouble(0);
}

QString scEntryLabel(const QJsonValue& entry)
{
    return entry.toObject().value(QStringLiteral("label")).toString();
}

} // namespace

// The rounded magnitude picks the unit and the sign, while the digits come from the amount itself.
// For 12000000 the unit is 1e6 and the scaled value 12, which prints with one decimal as "12,0"
// and is trimmed to "Rp 12 jt".
QString SalesChart::compactCurrency(double amount)
{
    struct Step {
        double size;
        const char* suffix;
    };
    // Must stay in descending order, because the first step that fits is taken.
    static const Step steps[] = {{1e12, " T"}, {1e9, " M"}, {1e6, " jt"}, {1e3, " rb"}};
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    const double magnitude = CurrencyFormatter::shownMagnitude(amount);
    // The sign goes before the symbol, as every other amount shows it (-Rp 1,5 rb); an amount
    // that rounds to nothing has none.
    const QString symbol = amount < 0 && std::round(magnitude) > 0 ? QStringLiteral("-Rp ") : QStringLiteral("Rp ");
    for (const Step& step : steps) {
        if (magnitude >= step.size) {
            const double scaled = std::abs(amount) / step.size;
            // Three significant digits at most: 1,5 jt, 12,3 jt, 150 jt.
            const int decimals = std::abs(scaled) >= 100 ? 0 : std::abs(scaled) >= 10 ? 1 : 2;
            QString digits = indonesian.toString(scaled, 'f', decimals);
            // Zeros are trimmed only behind a decimal comma; without this test "150" would shrink
            // to "15". The comma itself goes last, once no decimals are left.
            if (digits.contains(indonesian.decimalPoint())) {
                while (digits.endsWith(QLatin1Char('0')))
                    digits.chop(1);
                if (digits.endsWith(indonesian.decimalPoint()))
                    digits.chop(indonesian.decimalPoint().size());
            }
            return symbol + digits + QLatin1String(step.suffix);
        }
    }
    return symbol + indonesian.toString(std::round(std::abs(amount)), 'f', 0);
}

// The result has one text per entry, blank or not, so its indexes match those of the values. Up to
// 15 entries are all labelled; 31 entries give a step of 31 / 6 = 5, which labels indexes 0, 5, 10
// and so on up to 30.
QStringList SalesChart::axisLabels(const QJsonArray& chartData)
{
    const int n = int(chartData.size());
    const int every = n > 15 ? std::max(1, n / 6) : 1;
    QStringList out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(i % every == 0 ? scEntryLabel(chartData.at(i)) : QString());
    return out;
}

// Without a plot there are no labels to cut, so the answer is true.
bool SalesChart::axisLabelsFit() const
{
    return !m_plot || m_plot->labelsFit();
}

ChartModule* chartModule()
{
    return app_modules::module<ChartModule>(QStringLiteral("quorvel_charts"));
}

SalesChart::SalesChart(QJsonArray chartData, QString title, QWidget* parent)
    : QWidget(parent), m_chartData(std::move(chartData))
{
    setObjectName(QStringLiteral("SalesChart"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The explicit hide keeps the widget out of sight even when its parent is shown later. Both
    // m_maxLabel and m_plot stay null from here on.
    if (m_chartData.isEmpty()) {
        hide();
        return;
    }
    double max = 0;
    for (const QJsonValue& entry : m_chartData)
        max = std::max(max, scEntryValue(entry));
    // The search starts at 0, so negative values never set the scale. When nothing is above 0 the
    // maximum becomes 1, which keeps the plot's range from being empty.
    m_max = max > 0 ? max : 1;

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("salesChartCard"));
    card->setStyleSheet(QStringLiteral("#salesChartCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    outer->addWidget(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 12);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("salesChartTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700;"));
    layout->addWidget(heading);

    auto* area = new QHBoxLayout();
    layout->addLayout(area);
    auto* scale = new QVBoxLayout();
    m_maxLabel = new QLabel(compactCurrency(m_max), card);
    m_maxLabel->setObjectName(QStringLiteral("salesChartMax"));
    auto* zero = new QLabel(QStringLiteral("0"), card);
    for (QLabel* label : {m_maxLabel, zero})
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    scale->addWidget(m_maxLabel, 0, Qt::AlignRight | Qt::AlignTop);
    scale->addStretch(1);
    scale->addWidget(zero, 0, Qt::AlignRight | Qt::AlignBottom);
    scale->setContentsMargins(0, 8, 0, 28);
    area->addLayout(scale);

    const QStringList labels = axisLabels(m_chartData);
    if (ChartModule* charts = chartModule()) {
        BarPlotOptions options;
        options.title = title;
        for (const QJsonValue& entry : m_chartData)
            options.values.append(scEntryValue(entry));
        options.labels = labels;
        options.maximum = m_max;
        options.barWidthPixels = barWidth(int(m_chartData.size()));
        options.color = QColor::fromRgb(AppColors::primary);
        options.gridColor = QColor::fromRgb(AppColors::border);
        options.labelColor = QColor::fromRgb(AppColors::textSecondary);
        // The callback holds a bare pointer to this chart, so the plot must not outlive it. The
        // index it receives is checked in barTooltip().
        options.hovered = [this](bool status, int index) {
            if (status)
                QToolTip::showText(QCursor::pos(), barTooltip(index), this);
            else
                QToolTip::hideText();
        };
        m_plot = charts->createBarPlot(options, card);
        area->addWidget(m_plot, 1);
        return;
    }
    // Without the chart plug-in every bar is a line of a plain list; a scale means nothing there.
    m_maxLabel->hide();
    zero->hide();
    auto* list = new QListWidget(card);
    list->setObjectName(QStringLiteral("salesChartList"));
    list->setAccessibleName(title);
    list->setFixedHeight(180);
    for (int i = 0; i < m_chartData.size(); ++i)
        list->addItem(barTooltip(i));
    area->addWidget(list, 1);
}

QString SalesChart::scaleMaximumText() const
{
    // In the list form the label is hidden but still exists, so its text is returned there too;
    // only an empty chart gives an empty string.
    return m_maxLabel ? m_maxLabel->text() : QString();
}

// An index outside the data gives an empty text instead of reading past the array. An entry "A" of
// 1500 reads "A - Rp 1,5 rb".
QString SalesChart::barTooltip(int index) const
{
    if (index < 0 || index >= m_chartData.size())
        return QString();
    return scEntryLabel(m_chartData.at(index)) + QStringLiteral(" - ") + compactCurrency(scEntryValue(m_chartData.at(index)));
}
