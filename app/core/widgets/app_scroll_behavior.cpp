#include "core/widgets/app_scroll_behavior.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGraphicsView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextEdit>

namespace {

constexpr char kEnabledProperty[] = "appScrollBehavior";
constexpr char kAppliedProperty[] = "appScrollBehaviorApplied";

bool inside(const QWidget* widget, const QWidget* root)
{
    // Crosses window boundaries, so dialogs parented to the app count as inside it.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == root)
            return true;
    return false;
}

// Applies the behaviour to scroll areas as they are shown inside the root.
class ScrollBehaviorFilter : public QObject {
public:
    explicit ScrollBehaviorFilter(QWidget* root) : QObject(root), m_root(root) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Shown, not only polished: a page may be polished while it is built, before it is pushed.
        const bool shown = event->type() == QEvent::Polish || event->type() == QEvent::Show;
        if (shown && m_root && m_root->property(kEnabledProperty).toBool()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(watched);
            if (area && inside(area, m_root))
                AppScrollBehavior::apply(area);
        }
        return false;
    }

private:
    QPointer<QWidget> m_root;
};

} // namespace

bool AppScrollBehavior::suits(const QAbstractScrollArea* area)
{
    if (!area || qobject_cast<const QTextEdit*>(area) || qobject_cast<const QPlainTextEdit*>(area)
        || qobject_cast<const QGraphicsView*>(area))
        return false;
    return !(area->window()->windowType() == Qt::Popup);
}

void AppScrollBehavior::apply(QAbstractScrollArea* area)
{
    if (!suits(area) || isApplied(area))
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    // A press reaches the buttons in the list at once; only a drag scrolls.
    QScroller* scroller = QScroller::scroller(area->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    scroller->setScrollerProperties(properties);
    area->setProperty(kAppliedProperty, true);
}

bool AppScrollBehavior::isApplied(const QAbstractScrollArea* area)
{
    return area && area->property(kAppliedProperty).toBool() && QScroller::hasScroller(area->viewport());
}

void AppScrollBehavior::setActive(QWidget* root, bool active)
{
    if (root)
        root->setProperty(kEnabledProperty, active);
}

void AppScrollBehavior::install(QWidget* root)
{
    if (!root || !qApp)
        return;
    qApp->installEventFilter(new ScrollBehaviorFilter(root));
}
