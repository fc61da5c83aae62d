/*
 * Shows short messages in a bar floating over a host widget, one at a time. The free
 * showSnackBar() functions pass a message to the root messenger, on its own thread; the messenger
 * replaces the current bar, positions the new one, announces it and starts its timer. The timer,
 * the action button and a newer message all end a bar through hideCurrentSnackBar(), which keeps
 * m_current and m_timer in step. An event filter on the host repositions the bar when the host's
 * size or layout changes.
 */
#include "core/widgets/snack_bar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "l10n/app_localizations.h"

namespace {

// A QPointer, so it turns null by itself if the messenger is destroyed.
QPointer<ScaffoldMessenger> g_rootMessenger;

constexpr int kMargin = 16;
constexpr int kMaxWidth = 640;
// Below the page header, when the bottom is taken by buttons.
constexpr int kTopOffset = 64;

} // namespace

QColor snackBarColor(SnackBarKind kind)
{
    switch (kind) {
    case SnackBarKind::Error: return QColor::fromRgba(AppColors::error);
    case SnackBarKind::Success: return QColor::fromRgba(AppColors::primary);
    case SnackBarKind::Info: break;
    }
    return QColor::fromRgba(0xFF323232);
}

// ---- SnackBar

SnackBar::SnackBar(const SnackBarOptions& options, QWidget* parent)
    : QFrame(parent), m_kind(options.kind),
      m_background(options.background.isValid() ? options.background : snackBarColor(options.kind))
{
    setObjectName(QStringLiteral("snackBar"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(options.text);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(12);

    m_label = new QLabel(options.text, this);
    m_label->setObjectName(QStringLiteral("snackBarText"));
    m_label->setWordWrap(true);
    // Set explicitly, so markup in a message is shown literally whether or not the
    // application-wide label filter is installed.
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label, 1);

    // Brand text on the dark bar, white on the coloured ones.
    const QColor actionColor = m_kind == SnackBarKind::Info && !options.background.isValid()
                                   ? snackBarColor(SnackBarKind::Success)
                                   : QColor(Qt::white);
    if (!options.actionLabel.isEmpty()) {
        m_action = new QPushButton(options.actionLabel, this);
        m_action->setObjectName(QStringLiteral("snackBarAction"));
        m_action->setFlat(true);
        m_action->setCursor(Qt::PointingHandCursor);
        layout->addWidget(m_action, 0, Qt::AlignVCenter);
        connect(m_action, &QPushButton::clicked, this, &SnackBar::actionTriggered);
    }

    // The background is written with its alpha (HexArgb), so a translucent colour from the options
    // survives. The object names in the selectors must match those set above.
    setStyleSheet(QStringLiteral("QFrame#snackBar { background-color: %1; border-radius: 6px; }"
                                 "QLabel#snackBarText { color: white; }"
                                 "QPushButton#snackBarAction { color: %2; background: transparent; border: none;"
                                 " font-weight: 600; padding: 4px 8px; }")
                      .arg(m_background.name(QColor::HexArgb), actionColor.name()));
}

QString SnackBar::text() const
{
    return m_label->text();
}

// ---- ScaffoldMessenger

ScaffoldMessenger::ScaffoldMessenger(QWidget* host) : QObject(host), m_host(host)
{
    Q_ASSERT(host);
    host->installEventFilter(this);
}

ScaffoldMessenger::~ScaffoldMessenger()
{
    if (m_timer)
        m_timer->cancel();
    // The bar is a child of the host, not of the messenger, so it would outlive the messenger if
    // it were not deleted here.
    if (m_current)
        m_current->deleteLater();
    // Going through setRoot() also reports that no message bar is mounted any more.
    if (g_rootMessenger == this)
        setRoot(nullptr);
}

SnackBar* ScaffoldMessenger::showSnackBar(const QString& text, SnackBarKind kind)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = kind;
    return showSnackBar(options);
}

SnackBar* ScaffoldMessenger::showSnackBar(const SnackBarOptions& options)
{
    if (!m_host)
        return nullptr;
    // The newest message replaces the one on screen.
    if (m_current)
        hideCurrentSnackBar();

    auto* bar = new SnackBar(options, m_host);
    m_current = bar;
    if (options.onAction || !options.actionLabel.isEmpty()) {
        // Copied because options is only a reference and may be gone by the time the button is
        // clicked.
        auto onAction = options.onAction;
        connect(bar, &SnackBar::actionTriggered, this, [this, bar, onAction] {
            if (onAction)
                onAction();
            // The handler may have shown another message; m_current is then the newer bar and must
            // stay.
            if (m_current == bar)
                hideCurrentSnackBar();
        });
    }
    place();
    bar->show();
    bar->raise();

    QAccessibleEvent announce(bar, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);

    QPointer<SnackBar> guard(bar);
    // A negative duration counts as 0. The callback hides the bar only if it is still the current
    // one, so an old timer cannot cut a newer message short.
    m_timer = appClock().singleShot(std::max(0, options.durationMs), bar, [this, guard] {
        if (guard && m_current == guard)
            hideCurrentSnackBar();
    });
    Q_EMIT snackBarShown(options.text);
    return bar;
}

void ScaffoldMessenger::hideCurrentSnackBar()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    if (!m_current)
        return;
    SnackBar* bar = m_current;
    // Cleared before the signal goes out, so a slot on snackBarHidden finds no current bar and can
    // show a new one.
    m_current = nullptr;
    bar->hide();
    // Deferred because this can run inside the bar's own actionTriggered signal.
    bar->deleteLater();
    Q_EMIT snackBarHidden();
}

QString ScaffoldMessenger::currentText() const
{
    return m_current ? m_current->text() : QString();
}

// Starts from the bottom centre, then avoids buttons. In an 800 by 600 host a bar 44 high is 640
// wide at x = 80, y = 540. A button in its way with its top at 520 moves the bar's bottom to 504,
// so its top is 461. That is below a third of the height (200), so it stays there.
void ScaffoldMessenger::place()
{
    if (!m_current || !m_host)
        return;
    const int available = std::max(0, m_host->width() - 2 * kMargin);
    const int width = std::min(available, kMaxWidth);
    const int height = m_current->hasHeightForWidth() ? m_current->heightForWidth(width)
                                                      : m_current->sizeHint().height();
    QRect bar((m_host->width() - width) / 2, m_host->height() - height - kMargin, width, height);
    // Never over a button the user may need next (a Save under a failed save's message): lift the
    // bar above the buttons it would cover, or put it at the top when that leaves too little room.
    // Action buttons (push and tool buttons; not cards and tiles that fill a page) in the lower half.
    QList<QRect> buttons;
    // The search covers all descendants, not just direct children, hence mapTo() to bring each
    // button into the host's coordinates.
    for (QAbstractButton* button : m_host->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || m_current->isAncestorOf(button) || button->width() == 0
            || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
            continue;
        const QRect place(button->mapTo(m_host, QPoint(0, 0)), button->size());
        if (place.top() >= m_host->height() / 2)
            buttons.append(place);
    }
    // Lifting the bar off one button can put it over another, so the pass repeats until nothing
    // overlaps. Each move goes upwards, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& button : buttons) {
            if (button.intersects(bar)) {
                bar.moveBottom(button.top() - kMargin);
                moved = true;
            }
        }
        if (bar.top() < m_host->height() / 3) {
            bar.moveTop(kTopOffset);
            break;
        }
    }
    m_current->setGeometry(bar);
    m_current->raise();
}

// The event is only observed: the base class result is returned, so the host still handles it.
bool ScaffoldMessenger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && m_current) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            place();
        else if (event->type() == QEvent::ChildAdded)
            m_current->raise(); // a page added later must not cover the bar
    }
    return QObject::eventFilter(watched, event);
}

ScaffoldMessenger* ScaffoldMessenger::of(const QWidget* widget)
{
    // The nearest ancestor with a messenger wins, starting at the widget itself. Only direct
    // children are searched, since a messenger is a child of its host; a deeper search could
    // return one belonging to a different branch. A null widget goes straight to the root
    // messenger.
    for (auto* w = widget; w; w = w->parentWidget())
        if (auto* m = w->findChild<ScaffoldMessenger*>(QString(), Qt::FindDirectChildrenOnly))
            return m;
    return g_rootMessenger.data();
}

ScaffoldMessenger* ScaffoldMessenger::root()
{
    return g_rootMessenger.data();
}

void ScaffoldMessenger::setRoot(ScaffoldMessenger* messenger)
{
    g_rootMessenger = messenger;
    // Keeps the mounted flag in step with the pointer, so change the root only through this
    // function.
    setMessageBarMounted(messenger != nullptr);
}

void showSnackBar(const SnackBarOptions& options)
{
    ScaffoldMessenger* messenger = ScaffoldMessenger::root();
    // Without a root messenger the message is dropped.
    if (!messenger)
        return;
    if (QThread::currentThread() == messenger->thread()) {
        messenger->showSnackBar(options);
        return;
    }
    // Widgets may only be touched on their own thread, so the call is queued there with a copy of
    // the options. The messenger can be destroyed before the queued call runs, hence the guard.
    QPointer<ScaffoldMessenger> guard(messenger);
    QMetaObject::invokeMethod(
        messenger,
        [guard, options] {
            if (guard)
                guard->showSnackBar(options);
        },
        Qt::QueuedConnection);
}

void showSnackBar(const QString& text, SnackBarKind kind)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = kind;
    showSnackBar(options);
}
