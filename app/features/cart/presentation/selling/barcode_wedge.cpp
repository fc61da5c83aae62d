#include "features/cart/presentation/selling/barcode_wedge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "core/utils/clock.h"

BarcodeWedge::BarcodeWedge(QWidget* scope) : QObject(scope), m_scope(scope)
{
    // Key presses travel from the focused widget up through its parents; the application's filter
    // sees them before any widget, whichever control inside the screen holds the focus.
    qApp->installEventFilter(this);
}

BarcodeWedge::~BarcodeWedge()
{
    if (m_timer)
        m_timer->cancel();
}

bool BarcodeWedge::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease)
        m_lastEvent = nullptr;  // the next press is a new one, even at the same address
    if (event->type() != QEvent::KeyPress || !m_scope || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != m_scope && !m_scope->isAncestorOf(target))
        return false;
    // Sheets and dialogs over the screen are not inside it: their typing is not a scan.
    if (!m_scope->isVisible())
        return false;
    // A key press is offered again to each parent while it is ignored: count it once.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == m_lastEvent && key->timestamp() == m_lastTimestamp && key->key() == m_lastKey)
        return false;
    m_lastEvent = key;
    m_lastTimestamp = key->timestamp();
    m_lastKey = key->key();
    handleKeyPress(static_cast<QKeyEvent*>(event));
    return false;
}

void BarcodeWedge::handleKeyPress(const QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Return) {
        if (m_buffer.isEmpty())
            return;
        const QString code = m_buffer;
        m_buffer.clear();
        if (m_timer) {
            m_timer->cancel();
            m_timer.reset();
        }
        Q_EMIT scanned(code);
        return;
    }
    const QString text = event->text();
    // Keys without a character (Shift, arrows, function keys) and control characters (Ctrl
    // shortcuts, Tab, Backspace) are not part of a code.
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
    m_buffer += text;
    restartTimer();
}

void BarcodeWedge::restartTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer = appClock().singleShot(kBufferMs, this, [this] {
        m_timer.reset();
        m_buffer.clear();
    });
}
