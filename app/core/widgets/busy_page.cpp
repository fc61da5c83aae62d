/*
 * Builds a page holding one centred progress bar; the range 0 to 0 is what makes Qt draw it as
 * indeterminate movement.
 */
#include "core/widgets/busy_page.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

QWidget* makeBusyPage(const QString& accessibleName)
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    auto* bar = new QProgressBar(page);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setAccessibleName(accessibleName);
    column->addWidget(bar, 0, Qt::AlignCenter);
    return page;
}
