#include "core/widgets/app_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QScroller>

void AppScrollBehavior::apply(QAbstractScrollArea* area)
{
    if (!area)
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
}
