/*
 * Parks a callback on a widget by means of a child event filter, which waits for the first paint
 * event, queues the callback on the widget and then deletes itself.
 */
#include "core/widgets/first_paint.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

class NextPaintWatcher : public QObject {
public:
    NextPaintWatcher(QWidget* widget, std::function<void()> fn) : QObject(widget), m_fn(std::move(fn))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            // Queued: the paint (and the frame it belongs to) finishes first.
            QMetaObject::invokeMethod(watched, std::move(m_fn), Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
    bool m_done = false;
};

} // namespace

void runAfterNextPaint(QWidget* widget, std::function<void()> fn)
{
    // The widget owns the watcher as its parent, so a widget destroyed unpainted takes the
    // callback with it.
    new NextPaintWatcher(widget, std::move(fn));
}
