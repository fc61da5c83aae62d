/*
 * Flattens a widget tree into a list by recursing through layouts and scroll area contents, then
 * chains that list into the tab order. A child widget that no layout holds is not collected, so
 * its place in the chain is not set here.
 */
#include "core/widgets/focus_order.h"

#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QWidget>

namespace {

void collectWidget(QWidget* widget, QList<QWidget*>& out);

void collectLayout(QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget())
            collectWidget(w, out);
        else if (QLayout* inner = item->layout())
            collectLayout(inner, out);
    }
}

void collectWidget(QWidget* widget, QList<QWidget*>& out)
{
    // StrongFocus contains the TabFocus bit and counts; ClickFocus alone does not.
    if (widget->focusPolicy() & Qt::TabFocus)
        out.append(widget);
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        if (area->widget())
            collectWidget(area->widget(), out);
        return;
    }
    if (widget->layout())
        collectLayout(widget->layout(), out);
}

} // namespace

void setTabOrderAsLaidOut(QWidget* root)
{
    QList<QWidget*> order;
    collectWidget(root, order);
    // A root that takes Tab itself was collected first.
    order.removeAll(root);
    // Each call moves the second right after the first: pairwise, the chain follows the list.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}
