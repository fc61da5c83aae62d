#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The plot area of a bar chart: the bars and the day labels under them.
class BarPlot : public QWidget {
public:
    using QWidget::QWidget;
    // Whether every label under the bars shows whole (none cut or overlapping).
    virtual bool labelsFit() const = 0;
};

struct BarPlotOptions {
    QString title;           // the series and the view's accessible name
    QList<double> values;
    QStringList labels;      // one per bar; an empty text leaves the bar unlabelled
    double maximum = 1;
    int barWidthPixels = 8;
    QColor color;
    QColor gridColor;
    QColor labelColor;
    int height = 180;        // the plot with its labels
    std::function<void(bool hovered, int index)> hovered;
};

struct LinePlotOptions {
    QString accessibleName;
    QList<double> values;
    QStringList labels;      // one per point, shown under it
    double maximum = 1;
    QColor color;
    std::function<void(bool hovered, int index)> hovered;
};

// The chart plug-in (QtCharts). Without it the charts show their entries as a plain list.
class ChartModule {
public:
    virtual ~ChartModule() = default;
    virtual BarPlot* createBarPlot(const BarPlotOptions& options, QWidget* parent) = 0;
    virtual QWidget* createLinePlot(const LinePlotOptions& options, QWidget* parent) = 0;
};

#define QUORVEL_CHART_MODULE_IID "id.quorvel.ChartModule/1"
Q_DECLARE_INTERFACE(ChartModule, QUORVEL_CHART_MODULE_IID)

// The loaded chart plug-in, or null.
ChartModule* chartModule();
