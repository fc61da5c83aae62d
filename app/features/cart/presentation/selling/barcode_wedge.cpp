#include "features/cart/presentation/selling/barcode_wedge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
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

void BarcodeWedge::addScope(QWidget* scope)
{
    m_scopes.append(scope);
}

// A shown scope's window (its controls, the bar above them, sheets over them) and dialogs opened
// over it.
QWidget* BarcodeWedge::scopeOf(const QWidget* target) const
{
    QWidget* shown = m_scope && m_scope->isVisible() ? m_scope.data() : nullptr;
    for (const QPointer<QWidget>& extra : m_scopes)
        if (!shown && extra && extra->isVisible())
            shown = extra;
    if (!shown)
        return nullptr;
    const QWidget* home = shown->window();
    for (const QWidget* w = target->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == home)
            return shown;
    return nullptr;
}

bool BarcodeWedge::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease)
        m_lastEvent = nullptr;  // the next press is a new one, even at the same address
    if (event->type() != QEvent::KeyPress || !m_scope || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    QWidget* scope = scopeOf(target);
    if (!scope)
        return false;
    // A key press is offered again to each parent while it is ignored: count it once.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == m_lastEvent && key->timestamp() == m_lastTimestamp && key->key() == m_lastKey)
        return false;
    m_lastEvent = key;
    m_lastTimestamp = key->timestamp();
    m_lastKey = key->key();
    return handleKeyPress(target, target == scope || scope->isAncestorOf(target), key);
}

bool BarcodeWedge::handleKeyPress(QWidget* target, bool inScope, const QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return false;
    const qint64 now = appClock().msSinceEpoch();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const bool burst = m_burst.size() >= kMinScanLength && now - m_lastCharAt <= kScanKeyGapMs;
        if (!burst && (event->key() != Qt::Key_Return || !inScope || m_buffer.isEmpty())) {
            m_burst.clear();
            return false;
        }
        const QString code = burst ? m_burst : m_buffer;
        if (burst)
            undoBurst();
        m_burst.clear();
        m_buffer.clear();
        if (m_timer) {
            m_timer->cancel();
            m_timer.reset();
        }
        Q_EMIT scanned(code);
        return burst;
    }
    const QString text = event->text();
    // Keys without a character (Shift, arrows, function keys) and control characters (Ctrl
    // shortcuts, Tab, Backspace) are not part of a code.
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const bool fresh = m_burst.isEmpty() || now - m_lastCharAt > kScanKeyGapMs;
    // No code starts with a blank: a Space pressing the focused button is not a scan's first key.
    if (fresh && text.at(0).isSpace()) {
        m_burst.clear();
        return false;
    }
    if (fresh)
        startBurst(target);
    m_burst += text;
    m_lastCharAt = now;
    if (inScope) {
        m_buffer += text;
        restartTimer();
    }
    return false;
}

void BarcodeWedge::startBurst(QWidget* target)
{
    m_burst.clear();
    m_burstTarget = target;
    m_textBefore.clear();
    m_cursorBefore = 0;
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        m_textBefore = line->text();
        m_cursorBefore = line->cursorPosition();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        m_textBefore = plain->toPlainText();
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        m_textBefore = rich->toPlainText();
    }
}

// The characters of a scan typed into a field are taken back out of it.
void BarcodeWedge::undoBurst()
{
    QWidget* target = m_burstTarget;
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        if (line->text() != m_textBefore) {
            line->setText(m_textBefore);
            line->setCursorPosition(m_cursorBefore);
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        if (plain->toPlainText() != m_textBefore) {
            plain->setPlainText(m_textBefore);
            plain->moveCursor(QTextCursor::End);
        }
    } else if (auto* rich = qobject_cast<QTextEdit*>(target)) {
        if (rich->toPlainText() != m_textBefore) {
            rich->setPlainText(m_textBefore);
            rich->moveCursor(QTextCursor::End);
        }
    }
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
