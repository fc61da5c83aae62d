/*
 * Checks a page stack whose pushes return tasks: a push stays pending until its page leaves the
 * stack, then yields the popped value or an empty QVariant. The tests push pages, take them off by
 * pop, replacement, removal or deletion, and use settled() to process events before looking at a
 * task. Popped and replaced pages are deleted later, so runDeferredDeletes() comes first where a
 * test expects one to be gone. The last tests ask which navigator holds a widget and whether its
 * page still counts as shown.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/widgets/navigator.h"

namespace {

// The page has no parent yet; the tests hand it to a navigator. Its object name is what
// stackNames() reads back.
QWidget* page(const QString& name)
{
    auto* w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// Lets queued resumptions run; the task is then either ready or still waiting.
template <class T>
bool settled(QCoro::Task<T>& task)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return task.isReady();
}

// Outside a running event loop, ordinary event processing leaves deleteLater() requests queued, so
// they have to be asked for by type.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lists the pages from the bottom of the stack to the top, so home comes first.
QStringList stackNames(const Navigator& nav)
{
    QStringList names;
    for (int i = 0; i < nav.depth(); ++i)
        names << nav.pageAt(i)->objectName();
    return names;
}

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushResolvesWithThePopResult()
    {
        Navigator nav;
        nav.setHome(page("home"));
        QWidget* details = page("details");
        // Turns null when the page is destroyed, which shows below that the navigator deletes what
        // it pops.
        QPointer<QWidget> guard(details);
        auto task = nav.push(details);

        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.currentWidget(), details);
        QVERIFY(nav.canPop());
        QVERIFY(!settled(task));

        QVERIFY(nav.pop(QStringLiteral("saved")));
        QVERIFY(settled(task));
        // The task is already ready, so waitFor() returns its value without blocking.
        QCOMPARE(QCoro::waitFor(task).toString(), QStringLiteral("saved"));
        QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("home"));
        runDeferredDeletes();
        QVERIFY(guard.isNull());

        // The home page stays.
        QVERIFY(!nav.canPop());
        QVERIFY(!nav.pop());
        QCOMPARE(nav.depth(), 1);
    }

    void pusherResumesBeforeItsRemovedPageIsDeleted()
    {
        // A screen awaiting a pushed page may itself be removed; it must still exist when it resumes.
        Navigator nav;
        nav.setHome(page("home"));
        QWidget* screen = page("screen");
        nav.push(screen);
        bool screenAliveOnResume = false;
        // The lambda captures nothing and takes its state as parameters, which are copied into the
        // coroutine frame. Captures would belong to the temporary lambda, which is gone before the
        // coroutine resumes.
        auto pusher = [](QPointer<QWidget> self, Navigator* n, bool* alive) -> QCoro::Task<> {
            const QVariant result = co_await n->push(page("settings"));
            *alive = !self.isNull() && !result.isValid();
        }(screen, &nav, &screenAliveOnResume);

        // Removes home, screen and settings together. Settings leaving resumes the pusher, whose
        // own page, screen, is by then off the stack as well.
        auto login = nav.pushAndRemoveAll(page("login"));
        QCOMPARE(stackNames(nav), QStringList{QStringLiteral("login")});
        // Inside an event loop deferred deletes may run too; resumption must come first.
        QCoro::waitFor(pusher);
        QVERIFY(screenAliveOnResume);
        runDeferredDeletes();
        QCOMPARE(nav.home()->objectName(), QStringLiteral("login"));
        QVERIFY(!settled(login));
    }

    void pushAndRemoveUntilKeepsTheMatchingPage()
    {
        Navigator nav;
        nav.setHome(page("home"));
        // The route is "/catalogue" but the page's object name is "catalogue": withName() below
        // matches the route, stackNames() shows the object name.
        nav.setRouteGenerator([](const QString& name, const QVariant&) -> QWidget* {
            return name == QLatin1String("/catalogue") ? page("catalogue") : nullptr;
        });
        auto catalogue = nav.pushNamed(QStringLiteral("/catalogue"));
        auto product = nav.push(page("product"));
        auto variant = nav.push(page("variant"));

        // Removes variant and product from the top, stops at catalogue because its route matches,
        // then puts summary above it.
        auto summary = nav.pushAndRemoveUntil(page("summary"), Navigator::withName(QStringLiteral("/catalogue")));
        QCOMPARE(stackNames(nav), (QStringList{"home", "catalogue", "summary"}));
        QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("summary"));
        // Removed pages resolve empty; the kept one still waits.
        QVERIFY(settled(product));
        QVERIFY(!QCoro::waitFor(product).isValid());
        QVERIFY(settled(variant));
        QVERIFY(!settled(catalogue));

        // A predicate that never holds removes every page, home included.
        nav.pushAndRemoveUntil(page("end"), [](QWidget*) { return false; });
        QCOMPARE(stackNames(nav), QStringList{QStringLiteral("end")});
        QVERIFY(settled(catalogue));
        // A named push has two levels of result: the optional is set because a page was pushed,
        // and the QVariant inside is empty because that page was removed without a result.
        const auto kept = QCoro::waitFor(catalogue);
        QVERIFY(kept.has_value() && !kept->isValid());
    }

    void namedRoutes()
    {
        Navigator nav;
        nav.setHome(page("home"));
        // Without a generator nothing is pushed.
        auto none = nav.pushNamed(QStringLiteral("/cfd"));
        QVERIFY(settled(none));
        QVERIFY(!QCoro::waitFor(none).has_value());

        QVariant seenArguments;
        nav.setRouteGenerator([&](const QString& name, const QVariant& arguments) -> QWidget* {
            seenArguments = arguments;
            return name == QLatin1String("/cfd") ? page("cfd") : nullptr;
        });
        // A generator that returns null acts like no generator: the task is ready at once with no
        // value, and the depth stays 1.
        auto unknown = nav.pushNamed(QStringLiteral("/unknown"));
        QVERIFY(settled(unknown));
        QVERIFY(!QCoro::waitFor(unknown).has_value());
        QCOMPARE(nav.depth(), 1);

        // The 7 reaches the generator as its arguments parameter, apart from the result that the
        // pop hands back later.
        auto cfd = nav.pushNamed(QStringLiteral("/cfd"), 7);
        QCOMPARE(seenArguments.toInt(), 7);
        QCOMPARE(nav.depth(), 2);
        QCOMPARE(nav.routeName(nav.top()), QStringLiteral("/cfd"));
        QVERIFY(!settled(cfd));
        nav.pop(QStringLiteral("closed"));
        QVERIFY(settled(cfd));
        QCOMPARE(QCoro::waitFor(cfd).value_or(QVariant()).toString(), QStringLiteral("closed"));
    }

    void pushReplacementHandsTheResultToTheReplacedPage()
    {
        Navigator nav;
        nav.setHome(page("home"));
        auto first = nav.push(page("first"));
        // The 42 resolves the push of first, the page being replaced; the task for second starts
        // out pending.
        auto second = nav.pushReplacement(page("second"), 42);
        QCOMPARE(stackNames(nav), (QStringList{"home", "second"}));
        QVERIFY(settled(first));
        QCOMPARE(QCoro::waitFor(first).toInt(), 42);
        QVERIFY(!settled(second));
    }

    void setHomeReplacesOnlyTheBottomPage()
    {
        Navigator nav;
        nav.setHome(page("login"));
        nav.push(page("settings"));
        QPointer<QWidget> oldHome = nav.home();
        // Swaps the bottom entry under an open page, so settings stays current and dashboard
        // appears only after the pop.
        nav.setHome(page("dashboard"));
        QCOMPARE(stackNames(nav), (QStringList{"dashboard", "settings"}));
        QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("settings"));
        runDeferredDeletes();
        QVERIFY(oldHome.isNull());

        nav.pop();
        QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("dashboard"));
        // The same page again changes nothing.
        nav.setHome(nav.home());
        QCOMPARE(nav.depth(), 1);
    }

    void pageDeletedElsewhereLeavesTheStack()
    {
        Navigator nav;
        nav.setHome(page("home"));
        QWidget* sheet = page("sheet");
        auto task = nav.push(sheet);
        // Deleted directly, without a pop. The navigator must drop the entry by itself and resolve
        // the push with an empty result, or the awaiting caller would never resume.
        delete sheet;
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.currentWidget()->objectName(), QStringLiteral("home"));
        QVERIFY(settled(task));
        QVERIFY(!QCoro::waitFor(task).isValid());
    }

    void ofFindsTheEnclosingNavigatorElseTheRoot()
    {
        Navigator root;
        Navigator::setRoot(&root);
        Navigator nested;
        auto* screen = new QWidget;
        // Nested one level below the page, so of() has to walk up the parents to reach the
        // navigator.
        auto* button = new QLabel(QStringLiteral("inner"), screen);
        new QVBoxLayout(screen);
        nested.setHome(screen);
        QCOMPARE(Navigator::of(button), &nested);
        QLabel outside;
        QCOMPARE(Navigator::of(&outside), &root);
        QCOMPARE(Navigator::root(), &root);
        // The root is static and shared by the whole program, while the navigator it points to is
        // local to this test. With it cleared, of() has nothing to fall back on and returns null.
        Navigator::setRoot(nullptr);
        QCOMPARE(Navigator::of(&outside), nullptr);
    }

    // Async steps ask this before touching a page that may have been popped meanwhile.
    void stillShownUntilThePageLeavesItsStack()
    {
        Navigator nav;
        nav.setHome(page("home"));
        auto* screen = new QWidget;
        auto* field = new QLabel(QStringLiteral("field"), screen);
        nav.push(screen);
        QCOMPARE(navigatorHolding(field), &nav);
        QVERIFY(isPageStillShown(field));
        QVERIFY(isPageStillShown(screen));

        // Popped but not yet deleted: still a child of the navigator, no longer on its stack.
        nav.pop();
        QCOMPARE(screen->parentWidget(), &nav);
        QCOMPARE(navigatorHolding(field), nullptr);
        QVERIFY(!isPageStillShown(field));
        QVERIFY(!isPageStillShown(screen));

        // A widget in no navigator is shown for as long as it exists.
        QLabel alone;
        QCOMPARE(navigatorHolding(&alone), nullptr);
        // This label was never made visible, so the answer is about the page's place in a stack,
        // not about what is on screen. A null widget gives false.
        QVERIFY(isPageStillShown(&alone));
        QVERIFY(!isPageStillShown(nullptr));
    }

    void stillShownAsksTheInnermostNavigator()
    {
        Navigator outer;
        auto* inner = new Navigator;
        outer.setHome(inner);
        auto* tab = page("tab");
        inner->setHome(tab);
        auto* sheet = page("sheet");
        inner->push(sheet);
        QCOMPARE(navigatorHolding(sheet), inner);
        // A navigator used as a page is held by the one around it, not by itself.
        QCOMPARE(navigatorHolding(inner), &outer);
        inner->pop();
        // The inner navigator is still on the outer stack, yet the popped sheet no longer counts
        // as shown: the nearest navigator decides.
        QVERIFY(!isPageStillShown(sheet));
        QVERIFY(isPageStillShown(tab));
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
