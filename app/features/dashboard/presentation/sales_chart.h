#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class BarPlot;

// The sales bars of a period: one bar per chart entry ({label, value}) on a white card with its
// title and a scale from 0 to the largest value. An empty list shows nothing at all. Without the
// chart plug-in the entries show as a plain list of "label - value" lines.
class SalesChart : public QWidget {
    Q_OBJECT
public:
    SalesChart(QJsonArray chartData, QString title, QWidget* parent = nullptr);

    // "Rp 1,5 jt": a rupiah amount in the short Indonesian form of the scale and the tooltips.
    static QString compactCurrency(double amount);
    // The label under each bar; a bar left unlabelled (long lists) gives an empty text.
    static QStringList axisLabels(const QJsonArray& chartData);
    // Bars of at most 20 entries stand twice as wide as those of longer lists.
    static int barWidth(int entries) { return entries <= 20 ? 8 : 4; }

    const QJsonArray& chartData() const { return m_chartData; }
    double scaleMaximum() const { return m_max; }
    QString scaleMaximumText() const;
    QStringList shownLabels() const { return axisLabels(m_chartData); }
    // Whether every day label under the bars shows whole (none cut or overlapping).
    bool axisLabelsFit() const;
    // The tooltip of a bar: its label, " - " and its value.
    QString barTooltip(int index) const;

private:
    QJsonArray m_chartData;
    double m_max = 1;
    QLabel* m_maxLabel = nullptr;
    BarPlot* m_plot = nullptr;  // null without the chart plug-in (a plain list instead)
};
