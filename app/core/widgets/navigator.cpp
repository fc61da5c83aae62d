#include "core/widgets/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "core/widgets/page_header.h"

#include <qcoro/qcorosignal.h>

#include <utility>
#include <vector>

namespace {

const char* const kRouteNameProperty = "routeName";

// The result of one pushed page; the pusher waits on it.
class RouteCompleter : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;

    void complete(QVariant result)
    {
        if (done)
            return;
        done = true;
        value = std::move(result);
        Q_EMIT completed();
    }

Q_SIGNALS:
    void completed();
};

QCoro::Task<QVariant> awaitRoute(std::shared_ptr<RouteCompleter> completer)
{
    // qCoro resumes from the event loop, so a pusher never runs inside our stack changes.
    if (!completer->done)
        co_await qCoro(completer.get(), &RouteCompleter::completed);
    QVariant value = completer->value;
    co_return value;
}

QPointer<Navigator> g_root;

} // namespace

struct Navigator::Impl {
    struct Entry {
        QPointer<QWidget> page;
        std::shared_ptr<RouteCompleter> completer;
        const QObject* identity = nullptr; // compared only, after the page is gone
    };

    // Pages taken off the stack during one operation, finished once the stack is consistent.
    struct Removed {
        std::vector<std::pair<std::shared_ptr<RouteCompleter>, QVariant>> results;
        std::vector<QPointer<QWidget>> pages;
    };

    Navigator* q;
    std::vector<Entry> entries;
    RouteGenerator generator;

    std::shared_ptr<RouteCompleter> insert(QWidget* page, int index)
    {
        Q_ASSERT(page);
        auto completer = std::make_shared<RouteCompleter>();
        q->insertWidget(index, page);
        entries.insert(entries.begin() + index, Entry{page, completer, page});
        QObject::connect(page, &QObject::destroyed, q, [this](QObject* gone) { prune(gone); });
        return completer;
    }

    void take(int index, Removed& removed, QVariant result)
    {
        Entry entry = entries[index];
        entries.erase(entries.begin() + index);
        removed.results.emplace_back(entry.completer, std::move(result));
        if (entry.page) {
            QObject::disconnect(entry.page, nullptr, q, nullptr);
            q->removeWidget(entry.page);
            entry.page->hide();
            removed.pages.push_back(entry.page);
        }
    }

    // Shows the top page, then completes before deleting, so pushers resume while their
    // (removed) pages still exist.
    void settle(Removed& removed)
    {
        if (!entries.empty() && entries.back().page)
            q->setCurrentWidget(entries.back().page);
        for (auto& [completer, value] : removed.results)
            completer->complete(value);
        for (auto& page : removed.pages)
            if (page)
                page->deleteLater();
        q->syncPageChrome();
        Q_EMIT q->stackChanged();
    }

    // A page deleted by someone else leaves the stack; its pusher gets an empty result.
    void prune(const QObject* gone)
    {
        Removed removed;
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            if (entries[i].identity == gone) {
                removed.results.emplace_back(entries[i].completer, QVariant());
                entries.erase(entries.begin() + i);
            }
        }
        if (!removed.results.empty())
            settle(removed);
    }
};

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent), d(std::make_unique<Impl>())
{
    d->q = this;
    // The mouse's back button reaches the widget under the pointer, which may take it.
    qApp->installEventFilter(this);
}

Navigator::~Navigator()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Pages die with us. Their pushers get an empty result now, top page first, while the pages
    // still exist (they are deleted after this body), rather than waiting for ever.
    while (!d->entries.empty()) {
        Impl::Entry entry = std::move(d->entries.back());
        d->entries.pop_back();
        if (entry.page)
            disconnect(entry.page, nullptr, this, nullptr);
        entry.completer->complete({});
        // The resumption is queued on the completer; deliver it before the event loop is gone.
        QCoreApplication::sendPostedEvents(entry.completer.get(), QEvent::MetaCall);
    }
}

QCoro::Task<QVariant> Navigator::push(QWidget* page)
{
    auto completer = d->insert(page, depth());
    Impl::Removed none;
    d->settle(none);
    return awaitRoute(std::move(completer));
}

bool Navigator::pop(QVariant result)
{
    if (depth() <= 1)
        return false;
    Impl::Removed removed;
    d->take(depth() - 1, removed, std::move(result));
    d->settle(removed);
    return true;
}

void Navigator::popUntil(RoutePredicate predicate)
{
    Impl::Removed removed;
    while (depth() > 1 && !predicate(top()))
        d->take(depth() - 1, removed, {});
    if (!removed.results.empty())
        d->settle(removed);
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget* page, QVariant result)
{
    auto completer = d->insert(page, depth());
    Impl::Removed removed;
    if (depth() > 1)
        d->take(depth() - 2, removed, std::move(result));
    d->settle(removed);
    return awaitRoute(std::move(completer));
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(QWidget* page, RoutePredicate predicate)
{
    auto completer = d->insert(page, depth());
    Impl::Removed removed;
    // Walk down from just below the new page.
    for (int i = depth() - 2; i >= 0; --i) {
        if (predicate && predicate(d->entries[i].page))
            break;
        d->take(i, removed, {});
    }
    d->settle(removed);
    return awaitRoute(std::move(completer));
}

QCoro::Task<QVariant> Navigator::pushAndRemoveAll(QWidget* page)
{
    return pushAndRemoveUntil(page, [](QWidget*) { return false; });
}

QCoro::Task<std::optional<QVariant>> Navigator::pushNamed(QString name, QVariant arguments)
{
    QWidget* page = d->generator ? d->generator(name, arguments) : nullptr;
    if (!page)
        co_return std::nullopt;
    page->setProperty(kRouteNameProperty, name);
    co_return co_await push(page);
}

int Navigator::depth() const
{
    return int(d->entries.size());
}

QWidget* Navigator::top() const
{
    return d->entries.empty() ? nullptr : d->entries.back().page.data();
}

QWidget* Navigator::pageAt(int index) const
{
    if (index < 0 || index >= depth())
        return nullptr;
    return d->entries[index].page;
}

void Navigator::setHome(QWidget* page)
{
    Q_ASSERT(page);
    if (home() == page)
        return;
    d->insert(page, 0);
    Impl::Removed removed;
    if (depth() > 1)
        d->take(1, removed, {});
    d->settle(removed);
}

QWidget* Navigator::home() const
{
    return d->entries.empty() ? nullptr : d->entries.front().page.data();
}

void Navigator::setRouteGenerator(RouteGenerator generator)
{
    d->generator = std::move(generator);
}

QString Navigator::routeName(QWidget* page) const
{
    return page ? page->property(kRouteNameProperty).toString() : QString();
}

Navigator::RoutePredicate Navigator::withName(const QString& name)
{
    return [name](QWidget* page) { return page && page->property(kRouteNameProperty).toString() == name; };
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (auto* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    return g_root.data();
}

Navigator* Navigator::root()
{
    return g_root.data();
}

void Navigator::setRoot(Navigator* navigator)
{
    g_root = navigator;
}

// ---- Way back: the header of every page above the first, Escape, Alt+Left, mouse back --------

void Navigator::syncPageChrome()
{
    for (int i = 0; i < depth(); ++i)
        PageHeader::sync(pageAt(i), i > 0);
    // Keys reach the navigator only from a focused widget inside it.
    QWidget* page = top();
    if (page && depth() > 1 && isVisible()) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !page->isAncestorOf(focus))
            focusPage(page);
    }
}

void Navigator::focusPage(QWidget* page)
{
    const auto isFocusable = [](QWidget* w) {
        return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // The page's own first field or button; the header's controls come after it.
    const PageHeader* header = PageHeader::find(page);
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (isFocusable(child) && !(header && header->isAncestorOf(child))) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
}

bool Navigator::goBack()
{
    if (depth() <= 1)
        return false;
    return PageHeader::goBack(top());
}

bool Navigator::isBackKey(const QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        || (event->key() == Qt::Key_Left && mods == Qt::AltModifier) || event->key() == Qt::Key_Back;
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    // Arrives here only when the focused widget inside did not take the key.
    if (isBackKey(event) && goBack()) {
        event->accept();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && watched->isWidgetType()
        && !QApplication::activePopupWidget()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton
                && (widget == this || isAncestorOf(widget)) && goBack())
                return true;
        } else if (widget == window() && widget != this && isBackKey(static_cast<QKeyEvent*>(event)) && goBack()) {
            // No widget had the focus, so the key went to the window itself.
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

namespace {

// The innermost navigator around `widget` and its child that holds `widget`.
std::pair<Navigator*, const QWidget*> enclosingPage(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(w->parentWidget()))
            return {nav, w};
    return {nullptr, nullptr};
}

bool holds(const Navigator* nav, const QWidget* page)
{
    // A page leaving the stack keeps the navigator as its parent, so ask the stack itself.
    for (int i = 0; i < nav->depth(); ++i)
        if (nav->pageAt(i) == page)
            return true;
    return false;
}

} // namespace

Navigator* navigatorHolding(const QWidget* widget)
{
    const auto [nav, page] = enclosingPage(widget);
    return nav && holds(nav, page) ? nav : nullptr;
}

bool isPageStillShown(const QWidget* widget)
{
    if (!widget)
        return false;
    const auto [nav, page] = enclosingPage(widget);
    return !nav || holds(nav, page);
}

#include "navigator.moc"
