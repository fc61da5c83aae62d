#include "charts_plugin.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The day labels under the bars, drawn by us: the chart's own category axis cuts each label to
// the width of one bar ("01 ..." at 31 bars), while an unlabelled neighbour leaves room to spare.
class AxisLabels final : public QWidget {
public:
    AxisLabels(QStringList labels, QColor color, QWidget* parent)
        : QWidget(parent), m_labels(std::move(labels)), m_color(color)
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
        p.setPen(m_color);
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
    QColor m_color;
    QPointer<QChartView> m_view;
    mutable double m_left = 0;
    mutable double m_width = 0;
};

class ChartsBarPlot final : public BarPlot {
public:
    ChartsBarPlot(const BarPlotOptions& options, QWidget* parent) : BarPlot(parent)
    {
        setObjectName(QStringLiteral("salesChartPlot"));
        auto* set = new QBarSet(options.title);
        set->setColor(options.color);
        set->setBorderColor(options.color);
        QStringList categories;
        for (int i = 0; i < options.values.size(); ++i) {
            set->append(options.values[i]);
            // Category names must differ: an unlabelled bar gets its own run of invisible spaces.
            const QString label = options.labels.value(i);
            categories.append(label.isEmpty() ? QString(i + 1, QChar(0x200B)) : label);
        }
        auto* series = new QBarSeries();
        series->append(set);
        const int n = int(options.values.size());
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
        yAxis->setRange(0, options.maximum);
        yAxis->setLabelsVisible(false);
        yAxis->setGridLineColor(options.gridColor);
        yAxis->setTickCount(2);
        chart->addAxis(yAxis, Qt::AlignLeft);
        series->attachAxis(yAxis);
        // Bars keep their width in pixels whatever the width of the card.
        const int pixels = options.barWidthPixels;
        connect(chart, &QChart::plotAreaChanged, series, [series, n, pixels](const QRectF& area) {
            if (area.width() > 0)
                series->setBarWidth(std::clamp(pixels * double(n) / area.width(), 0.02, 1.0));
        });
        auto* view = new QChartView(chart, this);
        view->setObjectName(QStringLiteral("salesChartView"));
        view->setRenderHint(QPainter::Antialiasing);
        m_axis = new AxisLabels(options.labels, options.labelColor, this);
        view->setFixedHeight(options.height - m_axis->height());
        view->setAccessibleName(options.title);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(view);
        column->addWidget(m_axis);
        m_axis->setChart(view);
        connect(chart, &QChart::plotAreaChanged, m_axis, [axis = m_axis] { axis->update(); });
        if (options.hovered) {
            connect(series, &QBarSeries::hovered, this,
                    [hovered = options.hovered](bool status, int index, QBarSet*) { hovered(status, index); });
        }
    }

    bool labelsFit() const override { return m_axis->labelsFit(); }

private:
    AxisLabels* m_axis = nullptr;
};

} // namespace

BarPlot* ChartsPlugin::createBarPlot(const BarPlotOptions& options, QWidget* parent)
{
    return new ChartsBarPlot(options, parent);
}

// The trend line with its shaded area, one point per entry in the order given.
QWidget* ChartsPlugin::createLinePlot(const LinePlotOptions& options, QWidget* parent)
{
    auto* line = new QLineSeries;
    auto* base = new QLineSeries;
    const int n = int(options.values.size());
    for (int i = 0; i < n; ++i) {
        line->append(i, options.values[i]);
        base->append(i, 0);
    }
    QPen pen{options.color};
    pen.setWidth(3);
    line->setPen(pen);
    line->setPointsVisible(true);
    auto* area = new QAreaSeries(line, base);
    // The area does not own its lower line; the upper one goes to the chart.
    base->setParent(area);
    area->setPen(Qt::NoPen);
    QColor fill(options.color);
    fill.setAlpha(40);
    area->setBrush(fill);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->addSeries(area);
    chart->addSeries(line);
    // Category i ends at x = i and carries its label there.
    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setStartValue(-1);
    for (int i = 0; i < n; ++i) {
        // Category labels must be unique; a zero-width space keeps repeated labels apart.
        xAxis->append(options.labels.value(i) + QString(i, QChar(0x200B)), i);
    }
    // A single point still needs a range of some width to be drawn.
    // A tenth of a step either side keeps the end labels, which sit exactly on the range's ends.
    if (n > 1)
        xAxis->setRange(-0.1, double(n - 1) + 0.1);
    else
        xAxis->setRange(-0.5, 0.5);
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, options.maximum);
    yAxis->setLabelsVisible(false);
    yAxis->setLineVisible(false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(line)}) {
        s->attachAxis(xAxis);
        s->attachAxis(yAxis);
    }
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("revenueChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(options.accessibleName);
    if (options.hovered) {
        QObject::connect(line, &QLineSeries::hovered, view, [hovered = options.hovered, n](const QPointF& point, bool state) {
            const int index = int(std::lround(point.x()));
            hovered(state && index >= 0 && index < n, index);
        });
    }
    return view;
}
