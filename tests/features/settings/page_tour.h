#pragma once

// The page tour: every page a user of one role can reach from the main screen (each destination,
// each hub tile, each quick action of the stock hub, each tab), at the till sizes, checked for
// what a cashier trips over. One program per role, so ctest runs them side by side.

#include <QtTest>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

#include "core/widgets/page_header.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/dashboard/presentation/dashboard_screen.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "features/onboarding/data/onboarding_provider.h"
#include "features/self_order/services/kiosk_window_mode.h"
#include "features/settings/presentation/settings_hub.h"
#include "features/support/presentation/chat_web_view.h"

namespace page_tour {

// The till screens a tour runs at, one data row each under the column "size".
inline void addTourSizeRows()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("800x600") << QSize(800, 600);
}

// A web view that loads nothing: the chat page is not the tour's business.
class SilentChatView final : public ChatWebView {
public:
    explicit SilentChatView(QWidget* parent) : ChatWebView(parent), m_widget(new QLabel(parent)) {}
    QWidget* widget() const override { return m_widget; }
    void load(const QUrl&) override {}
    void reload() override {}

private:
    QWidget* m_widget;
};

inline bool shownIn(QWidget* widget, QWidget* window)
{
    return widget->isVisibleTo(window) && widget->isVisible();
}

// The scroll area whose viewport holds the widget, if any: what it holds can be scrolled to.
inline QAbstractScrollArea* scrollerOf(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    return nullptr;
}

// A main action: the plain push button of the theme (brand fill), not a text, field,
// secondary or danger button.
inline bool isPrimaryButton(QPushButton* button)
{
    return !button->isFlat() && !button->property("textButton").toBool() && !button->property("fieldButton").toBool()
        && button->property("buttonRole").toString().isEmpty();
}

// The part of the widget, in window coordinates, that its parents do not clip away (a field
// scrolled below the end of its form is not on screen at all).
inline QRect visiblePart(QWidget* widget, QWidget* window)
{
    QRect seen(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        seen = seen.intersected(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    return seen;
}

// Main actions that are shown but lie (partly) outside the window, where no mouse can reach
// them; those inside a scroll area only count when the area itself is cut.
inline QStringList unreachableButtons(QWidget* window, QWidget* page)
{
    QStringList out;
    const QRect visible = window->rect();
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (!shownIn(button, window) || !isPrimaryButton(button) || button->text().isEmpty())
            continue;
        QWidget* box = scrollerOf(button);
        QWidget* measured = box ? box : button;
        const QRect r(measured->mapTo(window, QPoint(0, 0)), measured->size());
        // A bar that lies over a list or form hides its rows and takes their clicks.
        if (!box) {
            for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
                if (!shownIn(area, window) || area->isAncestorOf(button))
                    continue;
                if (visiblePart(area->viewport(), window).intersects(r) && !button->isAncestorOf(area))
                    out << QStringLiteral("\"%1\" lies over %2").arg(button->text(), area->objectName());
            }
        }
        if (!box && !button->isEnabled())
            out << QStringLiteral("\"%1\" disabled once loaded").arg(button->text());
        if (!visible.contains(r))
            out << QStringLiteral("\"%1\" at %2,%3 %4x%5")
                       .arg(button->text())
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
    }
    return out;
}

// Whether a control takes clicks: enabled, shown, and meant to be pressed or typed into.
inline bool takesInput(QWidget* widget)
{
    return widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus
        && (qobject_cast<QAbstractButton*>(widget) || widget->inherits("QLineEdit") || widget->inherits("QComboBox")
            || widget->inherits("QAbstractSpinBox") || widget->inherits("QTextEdit") || widget->inherits("QPlainTextEdit"));
}

// Controls of a scroll area's content that something else lies over (a sticky bar, a floating
// button), with every area scrolled fully down: the last rows must scroll clear of any bar, or
// a click meant for them lands on the bar. Checked where the click goes: at the middle of the
// part of the control the viewport shows.
inline QStringList coveredControls(QWidget* window, QWidget* page)
{
    QStringList out;
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
        if (!shownIn(area, window))
            continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int before = bar->value();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect viewport(area->viewport()->mapTo(window, QPoint(0, 0)), area->viewport()->size());
        for (QWidget* control : area->viewport()->findChildren<QWidget*>()) {
            if (!shownIn(control, window) || !takesInput(control))
                continue;
            // The part its parents do not clip away (nested strips and lists clip their rows).
            const QRect seen = visiblePart(control, window).intersected(viewport);
            if (seen.height() < 4 || seen.width() < 4)
                continue;
            QWidget* hit = window->childAt(seen.center());
            // A passing message is not a bar.
            bool message = false;
            for (QWidget* w = hit; w && !message; w = w->parentWidget())
                message = w->inherits("ScaffoldMessenger") || w->inherits("SnackBar");
            if (hit && !message && hit != control && !control->isAncestorOf(hit)) {
                const QString what = qobject_cast<QAbstractButton*>(hit) ? qobject_cast<QAbstractButton*>(hit)->text()
                                                                         : QString::fromLatin1(hit->metaObject()->className());
                const QString name = qobject_cast<QAbstractButton*>(control) ? qobject_cast<QAbstractButton*>(control)->text()
                                                                             : control->objectName();
                out << QStringLiteral("\"%1\" lies under %2 (%3)").arg(name, what, hit->objectName());
            }
        }
        bar->setValue(before);
    }
    return out;
}

// Labels whose one line of plain text is wider than their box: the end of the text is cut off.
// A label elided on purpose holds the shortened text, which fits.
inline QStringList cutLabels(QWidget* window, QWidget* page)
{
    QStringList out;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!shownIn(label, window) || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue;
        const QString text = label->text();
        if (text.contains(QLatin1Char('\n')))
            continue;
        const int need = label->fontMetrics().horizontalAdvance(text);
        const int have = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
        if (need > have + 1)
            out << QStringLiteral("\"%1\" (%2 px in %3)").arg(text.left(40)).arg(need).arg(have);
    }
    return out;
}

// Horizontal scroll bars shown where the content would fit the width (the area's content asks
// for no more than the area has).
inline QStringList straySideScrollBars(QWidget* window, QWidget* page)
{
    QStringList out;
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
        if (!shownIn(area, window) || !area->horizontalScrollBar()->isVisible())
            continue;
        // A strip that only slides sideways (chips, tiles) or a table marked as wide is meant to.
        if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff || area->property("scrollsSideways").toBool())
            continue;
        out << QStringLiteral("%1 (%2)").arg(area->objectName(), QString::fromLatin1(area->metaObject()->className()));
    }
    return out;
}

// Button texts with a lone "&" before a space: Qt takes it for a shortcut mark, hides it and
// shows a double space ("TUTUP SHIFT  KASIR").
inline QStringList swallowedAmpersands(QWidget* window, QWidget* page)
{
    QStringList out;
    static const QRegularExpression lone(QStringLiteral("(^|[^&])&(\\s|$)"));
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // Only Qt's own buttons read "&" as a mark; painted tiles draw their text as it is.
        const bool marks = qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)
                        || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        if (marks && shownIn(button, window) && button->text().contains(lone))
            out << button->text();
    }
    return out;
}

// Controls a screen reader has no name for: a field, box or button with no text of its own, no
// accessible name and no label made its buddy is read out as a bare "edit" or "button".
inline QStringList unnamedControls(QWidget* window, QWidget* page)
{
    QStringList out;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!shownIn(control, window) || !takesInput(control))
            continue;
        // The parts of a composite control (a spin box's line edit) are named by the control.
        if (control->parentWidget() && (control->parentWidget()->inherits("QAbstractSpinBox")
                                        || control->parentWidget()->inherits("QComboBox")))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        if (face && !face->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        QStringList where;
        for (QWidget* w = control; w && w != page && where.size() < 4; w = w->parentWidget())
            where << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        QString hint = control->toolTip();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            hint += QStringLiteral(" placeholder \"%1\"").arg(edit->placeholderText());
        out << QStringLiteral("%1%2").arg(where.join(QLatin1Char('<')), hint.isEmpty() ? QString() : QStringLiteral(" [") + hint + QLatin1Char(']'));
    }
    return out;
}

inline bool isBusy(QWidget* window)
{
    for (QProgressBar* bar : window->findChildren<QProgressBar*>())
        if (shownIn(bar, window) && bar->maximum() == 0)
            return true;
    return false;
}

class Tour {
public:
    MainScreenFixture& f;
    QSize size;
    QStringList faults;
    QStringList visited;

    Tour(MainScreenFixture& fixture, QSize screen) : f(fixture), size(screen) {}

    // Lets the page's first answers arrive (bounded: a page that keeps loading is checked as it is).
    void settle()
    {
        QCoreApplication::processEvents();
        QDeadlineTimer deadline(3000);
        while (isBusy(f.window.get()) && !deadline.hasExpired())
            QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    // Called on each page after the tour's own checks (the demo tour looks for error texts).
    std::function<void(const QString&)> onPage;

    void check(const QString& name)
    {
        visited << name;
        QWidget* window = f.window.get();
        QWidget* page = f.navigator->top();
        if (window->width() > size.width() || window->height() > size.height())
            faults << QStringLiteral("%1: the window grew to %2x%3").arg(name).arg(window->width()).arg(window->height());
        const QSize wanted = window->minimumSizeHint();
        if (wanted.height() > size.height() || wanted.width() > size.width())
            faults << QStringLiteral("%1: the page asks for %2x%3").arg(name).arg(wanted.width()).arg(wanted.height());
        for (const QString& b : unreachableButtons(window, page))
            faults << name + QStringLiteral(": main action off screen: ") + b;
        for (const QString& c : coveredControls(window, page))
            faults << name + QStringLiteral(": control covered: ") + c;
        for (const QString& l : cutLabels(window, page))
            faults << name + QStringLiteral(": label cut: ") + l;
        for (const QString& t : swallowedAmpersands(window, page))
            faults << name + QStringLiteral(": \"&\" hidden in: ") + t;
        for (const QString& u : unnamedControls(window, page))
            faults << name + QStringLiteral(": no name for screen readers: ") + u;
        for (const QString& s : straySideScrollBars(window, page))
            faults << name + QStringLiteral(": sideways scroll bar: ") + s;
        if (onPage)
            onPage(name);
    }

    void screenshot(const QString& name)
    {
        f.screenshot(QStringLiteral("tour_%1_%2x%3").arg(name).arg(size.width()).arg(size.height()));
    }

    // Checks the page as shown and then each of its tabs.
    void checkWithTabs(const QString& name)
    {
        settle();
        check(name);
        screenshot(name);
        QWidget* page = f.navigator->top();
        for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
            if (!shownIn(tabs, f.window.get()))
                continue;
            const int start = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == start || !tabs->isTabEnabled(i))
                    continue;
                tabs->setCurrentIndex(i);
                settle();
                const QString tabName = QStringLiteral("%1_tab%2").arg(name).arg(i);
                check(tabName);
                screenshot(tabName);
            }
            tabs->setCurrentIndex(start);
        }
    }

    // Escape leaves the pushed page, whatever has the focus in it.
    void leave(const QString& name, int depth)
    {
        // A dialog opened by the page (a notice) goes first.
        for (int i = 0; i < 3 && QApplication::activeModalWidget(); ++i) {
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        QWidget* focus = f.window->focusWidget();
        QTest::keyClick(focus ? focus : f.window.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        if (f.navigator->depth() != depth) {
            faults << name + QStringLiteral(": Escape does not leave");
            while (f.navigator->depth() > depth)
                f.navigator->pop();
            QCoreApplication::processEvents();
        }
        // A page's notice times out on a till; under the tour's still clock it would cover the
        // next pages' screenshots.
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(f.window.get()))
            messenger->hideCurrentSnackBar();
    }
};

// The container for a tour: pages that would open a browser, a kitchen socket or a kiosk window
// get quiet stand-ins.
inline void makeTourContainer(MainScreenFixture& f)
{
    std::vector<Override> extra;
    extra.push_back(needsOnboardingProvider.overrideWithValue(false));
    extra.push_back(fixedKitchenFeed());
    extra.push_back(chatWebViewFactoryProvider.overrideWithValue(
        ChatWebViewFactory([](QWidget* parent) -> ChatWebView* { return new SilentChatView(parent); })));
    extra.push_back(kioskWindowModeProvider.overrideWithValue(
        std::shared_ptr<KioskWindowMode>(std::make_shared<FakeKioskWindowMode>())));
    f.makeContainer(std::move(extra));
}

// Visits every page the signed-in user reaches from the main screen; `role` names the screenshots.
inline void walkPages(MainScreenFixture& f, const QString& role, QSize size,
                      std::function<void(const QString&)> onPage = {})
{
    if (!f.window)
        f.makeWindow(size.width(), size.height());
    auto* dashboard = f.showHome(new DashboardScreen(*f.container));
    QCOMPARE(dashboard->view(), DashboardScreen::View::Main);

    Tour tour(f, size);
    tour.onPage = std::move(onPage);
    const int destinations = std::max<qsizetype>(1, dashboard->navigationButtons().size());
    for (int d = 0; d < destinations; ++d) {
        if (!dashboard->navigationButtons().isEmpty())
            dashboard->navigationButtons().at(d)->click();
        const QString destination = QStringLiteral("%1_nav%2").arg(role).arg(d);
        tour.checkWithTabs(destination);
        auto* hub = qobject_cast<SettingsHub*>(dashboard->currentContent());
        if (!hub)
            continue;
        for (const HubGroupSpec& group : settingsHubGroups(f.container->read(currentUserProvider), dashboard->isDesktopLayout())) {
            for (const HubTileSpec& entry : group.tiles) {
                if (entry.tile == HubTile::Logout || entry.tile == HubTile::AppVersion
                    || entry.tile == HubTile::OpenCashDrawer || entry.tile == HubTile::SelfOrderKiosk)
                    continue;
                HubTileCard* card = hub->tileCard(entry.tile);
                if (!card)
                    continue;
                card->click();
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("%1_tile%2").arg(role).arg(int(entry.tile));
                if (f.navigator->depth() == 1) {
                    // A notice in place of a page (the commission tile of a retail store).
                    if (QWidget* modal = QApplication::activeModalWidget())
                        QTest::keyClick(modal, Qt::Key_Escape);
                    QCoreApplication::processEvents();
                    continue;
                }
                tour.checkWithTabs(name);
                // The form a list opens (a new branch): its last rows against its save bar.
                if (auto* add = f.navigator->top()->findChild<QPushButton*>(QStringLiteral("addBranchButton"));
                    add && shownIn(add, f.window.get()) && add->isEnabled()) {
                    add->click();
                    QCoreApplication::processEvents();
                    if (f.navigator->depth() == 3) {
                        const QString form = name + QStringLiteral("_form");
                        tour.checkWithTabs(form);
                        tour.leave(form, 2);
                    }
                }
                // The printer page the device settings open, with each connection type's cards.
                if (auto* printerRow = f.navigator->top()->findChild<QPushButton*>(QStringLiteral("printerSettingsRow"));
                    printerRow && shownIn(printerRow, f.window.get())) {
                    printerRow->click();
                    QCoreApplication::processEvents();
                    if (f.navigator->depth() == 3) {
                        for (const char* chip : {"printerTypeUsb", "printerTypeNetwork", "printerTypeSystem"}) {
                            if (auto* type = f.navigator->top()->findChild<QPushButton*>(QString::fromLatin1(chip)))
                                type->click();
                            const QString printer = name + QStringLiteral("_") + QString::fromLatin1(chip);
                            tour.checkWithTabs(printer);
                        }
                        tour.leave(name + QStringLiteral("_printer"), 2);
                    }
                }
                if (auto* stock = qobject_cast<InventoryScreen*>(f.navigator->top())) {
                    const QList<InventoryCard*> actions = stock->quickActions();
                    for (int a = 0; a < actions.size(); ++a) {
                        actions.at(a)->tap();
                        QCoreApplication::processEvents();
                        if (f.navigator->depth() == 2) {
                            if (QWidget* modal = QApplication::activeModalWidget())
                                QTest::keyClick(modal, Qt::Key_Escape);
                            QCoreApplication::processEvents();
                            continue;
                        }
                        const QString sub = QStringLiteral("%1_action%2").arg(name).arg(a);
                        tour.checkWithTabs(sub);
                        tour.leave(sub, 2);
                    }
                }
                tour.leave(name, 1);
            }
        }
    }
    QVERIFY2(tour.faults.isEmpty(), qPrintable(QStringLiteral("\n") + tour.faults.join(QLatin1Char('\n'))));
    // The tour reached the hub's pages, not only the destinations.
    QVERIFY2(tour.visited.size() > destinations + 5, qPrintable(tour.visited.join(QLatin1Char(' '))));
}

inline void runTour(MainScreenFixture& f, const QString& role, QSize size)
{
    f.server->on("GET", "/api/shifts/current",
                 StandInAnswer{200, QJsonObject{{"shift", QJsonObject{{"id", 5}, {"branch_id", 3}, {"user_id", 7},
                                                                       {"start_time", "2026-01-01T08:00:00Z"},
                                                                       {"start_cash", 150000}, {"status", "open"}}},
                                                {"current_sales", 0}}});
    makeTourContainer(f);
    TestUserOptions o;
    o.branchShift = true;
    o.branchName = QStringLiteral("Cabang Pusat");
    f.signIn(testUser(role, o));
    walkPages(f, role, size);
}

} // namespace page_tour
