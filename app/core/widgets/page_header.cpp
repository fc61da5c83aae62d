/*
 * Gives a page a bar with a back button, a title and room for actions, placed over a strip that
 * the page frees by enlarging its top margin. The state hangs on the page itself: dynamic
 * properties hold the header and whether the page may be left, and a child object holds the back
 * handler. The navigator calls sync() when its stack changes, and attach() then shows or hides the
 * bar. The back button and the navigator's keys and mouse button all end in goBack(), which
 * decides whether and how the page is left.
 */
#include "core/widgets/page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable headerTexts({
    {"pageHeaderBack", "Back", "Kembali"},
});

constexpr char kHeaderProperty[] = "quorvelPageHeader";
constexpr char kLeavableProperty[] = "quorvelPageLeavable";
constexpr int kHeaderHeight = 56;

// Holds a page's back handler; a child of the page, so it goes with it.
class BackHandlerHolder : public QObject {
public:
    explicit BackHandlerHolder(QObject* page) : QObject(page) { setObjectName(QStringLiteral("pageBackHandler")); }
    std::function<void()> handler;
};

BackHandlerHolder* holderOf(const QWidget* page)
{
    // Direct children only, so the handler of a page nested deeper is not taken for this one's.
    return page ? page->findChild<BackHandlerHolder*>(QStringLiteral("pageBackHandler"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

QLabel* makeTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("pageTitle"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textPrimary));
    label->setPalette(p);
    label->setMinimumWidth(0);
    // Ignored lets a long title be cut short instead of forcing the page to be as wide as its
    // text.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void styleBar(QWidget* bar)
{
    bar->setObjectName(QStringLiteral("AppBar"));
    // Without this attribute a QWidget subclass does not paint its style sheet background.
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(kHeaderHeight);
}

} // namespace

PageHeader::PageHeader(QWidget* page) : QWidget(page), m_page(page)
{
    styleBar(this);
    setProperty("pageHeader", true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(8);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setIcon(appIcon(AppIcon::Back, QColor::fromRgba(AppColors::textPrimary)));
    m_back->setIconSize(QSize(22, 22));
    m_back->setFixedSize(40, 40);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    const QString back = AppLocalizations::current().text("pageHeaderBack");
    m_back->setToolTip(back + QStringLiteral(" (Esc)"));
    m_back->setAccessibleName(back);
    connect(m_back, &QToolButton::clicked, this, [this] { goBack(m_page); });
    row->addWidget(m_back);

    m_title = makeTitle(QString(), this);
    row->addWidget(m_title, 1);

    m_actions = new QHBoxLayout();
    m_actions->setSpacing(4);
    row->addLayout(m_actions);

    // find() reads this property, so of() returns the same header on later calls instead of
    // building a second one.
    page->setProperty(kHeaderProperty, QVariant::fromValue<QObject*>(this));
    page->installEventFilter(this);
    // Stays hidden until attach(true), because of() may build a header for a page that should not
    // show one yet.
    hide();
    refreshTitle();
}

PageHeader* PageHeader::of(QWidget* page)
{
    if (!page)
        return nullptr;
    if (auto* existing = find(page))
        return existing;
    return new PageHeader(page);
}

PageHeader* PageHeader::find(const QWidget* page)
{
    if (!page)
        return nullptr;
    return qobject_cast<PageHeader*>(page->property(kHeaderProperty).value<QObject*>());
}

void PageHeader::setLeavable(QWidget* page, bool leavable)
{
    if (!page)
        return;
    page->setProperty(kLeavableProperty, leavable);
    // Forbidding takes the bar away at once; allowing only records the flag, and a later sync()
    // brings the bar back.
    if (auto* header = find(page); header && !leavable)
        header->attach(false);
}

bool PageHeader::isLeavable(const QWidget* page)
{
    if (!page)
        return false;
    const QVariant value = page->property(kLeavableProperty);
    // A page on which the flag was never set may be left.
    return !value.isValid() || value.toBool();
}

void PageHeader::setBackHandler(QWidget* page, std::function<void()> handler)
{
    if (!page)
        return;
    auto* holder = holderOf(page);
    if (!holder)
        holder = new BackHandlerHolder(page);
    holder->handler = std::move(handler);
}

bool PageHeader::goBack(QWidget* page)
{
    if (!page || !isLeavable(page))
        return false;
    // A handler replaces the pop entirely: the action counts as handled even if the page stays, so
    // leaving is up to the handler.
    if (auto* holder = holderOf(page); holder && holder->handler) {
        holder->handler();
        return true;
    }
    Navigator* nav = navigatorHolding(page);
    // pop() takes whatever page is on top, so a request from a covered page must stop here or it
    // would remove another one.
    if (!nav || nav->top() != page)
        return false;
    return nav->pop();
}

void PageHeader::sync(QWidget* page, bool hasPageBelow)
{
    if (!page)
        return;
    const bool wanted = hasPageBelow && isLeavable(page);
    // Only a page that needs the bar gets one built; otherwise an existing header is merely looked
    // up to be hidden.
    PageHeader* header = wanted ? of(page) : find(page);
    if (header)
        header->attach(wanted);
}

void PageHeader::attach(bool shown)
{
    // sync() runs for every page at each stack change; without this check the margin would grow
    // each time.
    if (!m_page || shown == m_shown)
        return;
    m_shown = shown;
    const QMargins margins = m_page->contentsMargins();
    if (shown) {
        m_reservedTop = kHeaderHeight;
        // Adds to the page's own margin rather than replacing it: a top margin of 12 becomes 68,
        // and hiding subtracts 56 to give 12 again.
        m_page->setContentsMargins(margins.left(), margins.top() + m_reservedTop, margins.right(), margins.bottom());
        refreshTitle();
        place();
        show();
        // Children the page added after the header would otherwise be stacked above it.
        raise();
    } else {
        m_page->setContentsMargins(margins.left(), margins.top() - m_reservedTop, margins.right(), margins.bottom());
        m_reservedTop = 0;
        hide();
    }
}

void PageHeader::place()
{
    // The bar is in no layout of the page, so its width is set by hand here and again on each
    // resize of the page.
    if (m_page)
        setGeometry(0, 0, m_page->width(), kHeaderHeight);
}

QString PageHeader::title() const
{
    return m_title->text();
}

void PageHeader::setTitle(const QString& title)
{
    m_explicitTitle = title;
    refreshTitle();
}

void PageHeader::refreshTitle()
{
    QString text = m_explicitTitle;
    // An empty explicit title falls back to the window title, then to the accessible name, so
    // setTitle() with an empty text returns to the page's own.
    if (text.isEmpty() && m_page)
        text = m_page->windowTitle();
    if (text.isEmpty() && m_page)
        text = m_page->accessibleName();
    m_title->setText(text);
    m_title->setAccessibleName(text);
}

void PageHeader::addAction(QWidget* action)
{
    if (!action)
        return;
    // The layout reparents the widget to the header, which then owns it.
    m_actions->addWidget(action);
}

QSize PageHeader::sizeHint() const
{
    return {QWidget::sizeHint().width(), kHeaderHeight};
}

bool PageHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page) {
        switch (event->type()) {
        case QEvent::Resize: place(); break;
        case QEvent::WindowTitleChange: refreshTitle(); break;
        default: break;
        }
    }
    // The filter only observes; the page still receives its resize and title events.
    return QWidget::eventFilter(watched, event);
}

// Matches the back button in size and icon colour. With no text on the button, the name serves as
// both tooltip and accessible name.
QToolButton* makeHeaderIconButton(AppIcon icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(appIcon(icon, QColor::fromRgba(AppColors::textPrimary)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(40, 40);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}
