/*
 * Makes the chart module loadable as a Qt plugin; both factories build a widget from an options
 * struct and hang it under the given parent, which then deletes it.
 */
#pragma once

#include <QObject>

#include "features/dashboard/presentation/chart_module.h"

// The dashboard charts drawn by QtCharts.
class ChartsPlugin final : public QObject, public ChartModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_CHART_MODULE_IID)
    Q_INTERFACES(ChartModule)
public:
    BarPlot* createBarPlot(const BarPlotOptions& options, QWidget* parent) override;
    QWidget* createLinePlot(const LinePlotOptions& options, QWidget* parent) override;
};
