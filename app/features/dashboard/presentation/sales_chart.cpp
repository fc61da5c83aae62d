#include "features/dashboard/presentation/sales_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "core/theme/app_theme.h"

namespace {

double scEntryValue(const QJsonValue& entry)
{
    return entry.toObject().value(QStringLiteral("value")).toDouble(0);
}

QString scEntryLabel(const QJsonValue& entry)
{
    return entry.toObject().value(QStringLiteral("label")).toString();
}

} // namespace

QString SalesChart::compactCurrency(double amount)
{
    struct Step {
        double size;
        const char* suffix;
    };
    static const Step steps[] = {{1e12, " T"}, {1e9, " M"}, {1e6, " jt"}, {1e3, " rb"}};
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    const double magnitude = std::abs(amount);
    for (const Step& step : steps) {
        if (magnitude >= step.size) {
            const double scaled = amount / step.size;
            // Three significant digits at most: 1,5 jt, 12,3 jt, 150 jt.
            const int decimals = std::abs(scaled) >= 100 ? 0 : std::abs(scaled) >= 10 ? 1 : 2;
            QString digits = indonesian.toString(scaled, 'f', decimals);
            if (digits.contains(indonesian.decimalPoint())) {
                while (digits.endsWith(QLatin1Char('0')))
                    digits.chop(1);
                if (digits.endsWith(indonesian.decimalPoint()))
                    digits.chop(indonesian.decimalPoint().size());
            }
            return QStringLiteral("Rp ") + digits + QLatin1String(step.suffix);
        }
    }
    return QStringLiteral("Rp ") + indonesian.toString(std::round(amount), 'f', 0);
}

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

// The day labels under the bars, drawn by us: the chart's own category axis cuts each label to
// the width of one bar ("01 ..." at 31 bars), while an unlabelled neighbour leaves room to spare.
class ScAxisLabels final : public QWidget {
public:
    ScAxisLabels(QStringList labels, QWidget* parent) : QWidget(parent), m_labels(std::move(labels))
    {
        setObjectName(QStringLiteral("salesChartAxis"));
        QFont small = font();
        small.setPixelSize(10);
        setFont(small);
        setFixedHeight(fontMetrics().height() + 6);
    }

    // The chart whose bars the labels stand under; read at each use, so no layout pass is missed.
    void setChart(QChartView* view) { m_view = view; update(); }

    // Every label shows whole: inside the row and clear of its labelled neighbours.
    bool labelsFit() const
    {
        if (m_labels.isEmpty())
            return true;
        place();
        if (m_width <= 0)
            return false;  // not placed yet
        int previousRight = -1;
        for (int i = 0; i < m_labels.size(); ++i) {
            if (m_labels[i].isEmpty())
                continue;
            const QRect r = labelRect(i);
            if (r.left() < 0 || r.right() >= width() || r.left() <= previousRight + 3)
                return false;
            previousRight = r.right();
        }
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int n = int(m_labels.size());
        place();
        if (n == 0 || m_width <= 0)
            return;
        QPainter p(this);
        p.setPen(QColor::fromRgb(AppColors::textSecondary));
        for (int i = 0; i < n; ++i) {
            if (m_labels[i].isEmpty())
                continue;
            p.drawText(labelRect(i), Qt::AlignCenter, m_labels[i]);
        }
    }

private:
    // Centred under its bar, kept inside the row at both ends.
    QRect labelRect(int i) const
    {
        const double centre = m_left + (i + 0.5) * m_width / double(m_labels.size());
        const int w = fontMetrics().horizontalAdvance(m_labels[i]);
        const int x = std::clamp(int(std::lround(centre - w / 2.0)), 0, std::max(0, width() - w));
        return QRect(x, 0, w, height());
    }

    // The plot's left edge and width in this widget's coordinates.
    void place() const
    {
        m_width = 0;
        if (!m_view || !m_view->chart() || !parentWidget())
            return;
        QChart* chart = m_view->chart();
        const QRectF plot = chart->plotArea();
        const QPoint left = m_view->mapFromScene(chart->mapToScene(plot.topLeft()));
        const QPoint right = m_view->mapFromScene(chart->mapToScene(plot.topRight()));
        m_left = m_view->mapTo(parentWidget(), left).x() - x();
        m_width = right.x() - left.x();
    }

    QStringList m_labels;
    QPointer<QChartView> m_view;
    mutable double m_left = 0;
    mutable double m_width = 0;
};

bool SalesChart::axisLabelsFit() const
{
    auto* axis = findChild<ScAxisLabels*>(QStringLiteral("salesChartAxis"));
    return !axis || axis->labelsFit();
}

SalesChart::SalesChart(QJsonArray chartData, QString title, QWidget* parent)
    : QWidget(parent), m_chartData(std::move(chartData))
{
    setObjectName(QStringLiteral("SalesChart"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_chartData.isEmpty()) {
        hide();
        return;
    }
    double max = 0;
    for (const QJsonValue& entry : m_chartData)
        max = std::max(max, scEntryValue(entry));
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

    auto* set = new QBarSet(title);
    set->setColor(QColor::fromRgb(AppColors::primary));
    set->setBorderColor(QColor::fromRgb(AppColors::primary));
    QStringList categories;
    const QStringList labels = axisLabels(m_chartData);
    for (int i = 0; i < m_chartData.size(); ++i) {
        set->append(scEntryValue(m_chartData.at(i)));
        // Category names must differ: an unlabelled bar gets its own run of invisible spaces.
        categories.append(labels[i].isEmpty() ? QString(i + 1, QChar(0x200B)) : labels[i]);
    }
    auto* series = new QBarSeries();
    series->append(set);
    const int n = int(m_chartData.size());
    series->setBarWidth(0.3);
    auto* chart = new QChart();
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* xAxis = new QBarCategoryAxis();
    xAxis->append(categories);
    xAxis->setGridLineVisible(false);
    xAxis->setLabelsVisible(false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    auto* yAxis = new QValueAxis();
    yAxis->setRange(0, m_max);
    yAxis->setLabelsVisible(false);
    yAxis->setGridLineColor(QColor::fromRgb(AppColors::border));
    yAxis->setTickCount(2);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    // Bars keep their width in pixels whatever the width of the card.
    connect(chart, &QChart::plotAreaChanged, series, [series, n](const QRectF& area) {
        if (area.width() > 0)
            series->setBarWidth(std::clamp(barWidth(n) * double(n) / area.width(), 0.02, 1.0));
    });
    auto* view = new QChartView(chart, card);
    view->setObjectName(QStringLiteral("salesChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    auto* axisLabels = new ScAxisLabels(labels, card);
    view->setFixedHeight(180 - axisLabels->height());
    view->setAccessibleName(title);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* plotColumn = new QVBoxLayout();
    plotColumn->setSpacing(0);
    plotColumn->addWidget(view);
    plotColumn->addWidget(axisLabels);
    area->addLayout(plotColumn, 1);
    axisLabels->setChart(view);
    connect(chart, &QChart::plotAreaChanged, axisLabels, [axisLabels] { axisLabels->update(); });
    connect(series, &QBarSeries::hovered, this, [this](bool status, int index, QBarSet*) {
        if (status)
            QToolTip::showText(QCursor::pos(), barTooltip(index), this);
        else
            QToolTip::hideText();
    });
}

QString SalesChart::scaleMaximumText() const
{
    return m_maxLabel ? m_maxLabel->text() : QString();
}

QString SalesChart::barTooltip(int index) const
{
    if (index < 0 || index >= m_chartData.size())
        return QString();
    return scEntryLabel(m_chartData.at(index)) + QStringLiteral(" - ") + compactCurrency(scEntryValue(m_chartData.at(index)));
}
