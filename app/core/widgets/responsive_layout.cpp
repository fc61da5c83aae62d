#include "core/widgets/responsive_layout.h"

#include <QPointer>
#include <QResizeEvent>

#include <utility>

ResponsiveLayout::ResponsiveLayout(QWidget* mobile, QWidget* desktop, QWidget* parent)
    : QWidget(parent), mobile_(mobile), desktop_(desktop)
{
    // No QLayout: a stacked layout would make the desktop child's minimum width the minimum of
    // the whole, and the window could never become narrow.
    for (QWidget* child : {mobile_, desktop_})
        adopt(child);
    relayout();
}

ResponsiveLayout::ResponsiveLayout(Builder mobile, Builder desktop, QWidget* parent)
    : QWidget(parent), buildMobile_(std::move(mobile)), buildDesktop_(std::move(desktop))
{
    relayout();
}

void ResponsiveLayout::adopt(QWidget* child)
{
    if (child) {
        if (child->parentWidget() != this)
            child->setParent(this);
        child->hide();
    }
}

bool ResponsiveLayout::isDesktop(const QWidget* context)
{
    if (!context)
        return false;
    return context->window()->width() >= desktopBreakpoint;
}

QSize ResponsiveLayout::sizeHint() const
{
    const QWidget* shown = showsDesktop_ ? desktop_ : mobile_;
    return shown ? shown->sizeHint() : QWidget::sizeHint();
}

QSize ResponsiveLayout::minimumSizeHint() const
{
    // The narrow child is the one shown at small sizes.
    return mobile_ ? mobile_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void ResponsiveLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResponsiveLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

void ResponsiveLayout::relayout()
{
    const bool desktop = width() >= desktopBreakpoint;
    // A child built on demand waits until it is shown: before that our width is not final.
    bool built = false;
    if (isVisible()) {
        QWidget*& child = desktop ? desktop_ : mobile_;
        Builder& build = desktop ? buildDesktop_ : buildMobile_;
        if (!child && build) {
            child = std::exchange(build, nullptr)();
            adopt(child);
            built = true;
        }
    }
    QWidget* shown = desktop ? desktop_ : mobile_;
    QWidget* hidden = desktop ? mobile_ : desktop_;
    // Hiding the old arrangement would move the focus on to some other field; a screen that moves
    // a shared form across on the switch gets the focus back where the user left it.
    QPointer<QWidget> focus = window()->focusWidget();
    if (!(focus && hidden && hidden->isAncestorOf(focus)))
        focus = nullptr;
    if (hidden)
        hidden->hide();
    // Showing a child lays its whole tree out; while we are hidden our size is not final yet,
    // so that waits for the show event instead of being done twice.
    if (shown && isVisible()) {
        shown->setGeometry(rect());
        shown->show();
    }
    const bool changed = !decided_ || desktop != showsDesktop_ || built;
    showsDesktop_ = desktop;
    decided_ = true;
    if (changed) {
        updateGeometry();
        emit layoutSwitched(desktop);
    }
    if (focus && shown && shown->isAncestorOf(focus))
        focus->setFocus(Qt::OtherFocusReason);
}
