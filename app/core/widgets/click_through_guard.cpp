/*
 * Filters the mouse events of the whole application and drops the second click of a double click
 * whose first click closed a dialog or sheet. A press or release that passes updates one
 * remembered overlay with its time and place, and a later press is checked against that memory. On
 * a match, mouse events for that window are swallowed up to and including the next release.
 */
#include "core/widgets/click_through_guard.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

#include "core/widgets/dialogs.h"

namespace {

class ClickThroughGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        QWidget* window = widget->window();
        // The release must go too, or the widget beneath would get one without its press; an event
        // in another window ends the swallowing and is judged afresh.
        if (m_swallowing) {
            if (m_swallowing == window) {
                if (type == QEvent::MouseButtonRelease)
                    m_swallowing = nullptr;
                return true;
            }
            m_swallowing = nullptr;
        }
        if (type != QEvent::MouseButtonRelease && isRestOfClosingClick(widget, *mouse)) {
            m_overlay.reset();
            m_swallowing = window;
            return true;
        }
        if (type != QEvent::MouseButtonDblClick)
            remember(widget, *mouse);
        return false;
    }

private:
    struct Overlay {
        QPointer<QWidget> widget;
        // Tells an overlay that has been deleted, which leaves the pointer null, from nothing
        // being remembered.
        bool set = false;
        quint64 time = 0;
        QPointF at;
        void reset() { *this = Overlay(); }
    };

    // The dialog window or sheet a widget lies in (none for the window's own pages).
    static QWidget* overlayOf(QWidget* widget)
    {
        // Looked for first, as a sheet over a dialog lies in that dialog's window and would be
        // taken for the dialog.
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(widget))
            return sheet;
        return qobject_cast<QDialog*>(widget->window());
    }

    void remember(QWidget* widget, const QMouseEvent& mouse)
    {
        QWidget* overlay = overlayOf(widget);
        if (!overlay) {
            m_overlay.reset();
            return;
        }
        m_overlay = Overlay{overlay, true, mouse.timestamp(), mouse.globalPosition()};
    }

    // A press at the place and within the double-click time of the last press or release on a
    // dialog or sheet that has closed since, on what lies outside it.
    bool isRestOfClosingClick(QWidget* widget, const QMouseEvent& mouse) const
    {
        if (!m_overlay.set)
            return false;
        QWidget* overlay = m_overlay.widget;
        if (overlay && (overlay->isVisible() || overlay == widget || overlay->isAncestorOf(widget)))
            return false;
        const QStyleHints* hints = QGuiApplication::styleHints();
        // The times are unsigned, so an earlier one is ruled out before subtracting, which would
        // wrap to a huge value.
        if (mouse.timestamp() < m_overlay.time
            || mouse.timestamp() - m_overlay.time > quint64(hints->mouseDoubleClickInterval()))
            return false;
        // With a double-click distance of 5, an offset of 6 across and 4 down gives 10 and still
        // matches.
        return (mouse.globalPosition() - m_overlay.at).manhattanLength() <= hints->mouseDoubleClickDistance() * 2;
    }

    Overlay m_overlay;
    QPointer<QWidget> m_swallowing;
};

} // namespace

void installClickThroughGuard(QApplication& app)
{
    if (app.property("clickThroughGuard").toBool())
        return;
    app.setProperty("clickThroughGuard", true);
    app.installEventFilter(new ClickThroughGuard(&app));
}
