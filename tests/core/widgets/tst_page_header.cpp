/*
 * Drives a Navigator in a real window and checks which pages carry a PageHeader and what leads
 * back from them. Each test builds its own Window, whose home page makes the depth 1, pushes pages
 * made by page() and then sends keys or clicks. QTest delivers these directly, so the stack is
 * compared right after them without waiting. The leavable flag and the back handler are set on a
 * page before it is pushed.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"

namespace {

// A page with a field (so it can hold the focus) and a title.
QWidget* page(const QString& name, const QString& title = {})
{
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    auto* field = new QLineEdit(w);
    // Derived from the page's name, so fields of different pages on one stack can be told apart.
    field->setObjectName(name + QStringLiteral("Field"));
    layout->addWidget(field);
    layout->addStretch();
    if (!title.isEmpty())
        w->setWindowTitle(title);
    return w;
}

// From the bottom of the stack to the top, so the home page comes first and the last name is the
// page on show.
QStringList stackNames(const Navigator& nav)
{
    QStringList names;
    for (int i = 0; i < nav.depth(); ++i)
        names << nav.pageAt(i)->objectName();
    return names;
}

// A page may have no header or a hidden one; both count as not shown.
bool headerShown(const QWidget* p)
{
    const PageHeader* header = PageHeader::find(p);
    return header && header->isVisible();
}

// The navigator is a child of the window member and is deleted with it at the end of the test.
struct Window {
    QWidget window;
    Navigator* nav;
    Window()
    {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        nav->setHome(page("home", QStringLiteral("Home")));
        window.show();
    }
};

} // namespace

class TestPageHeader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPushedPageGetsTheHeaderWithItsTitle()
    {
        Window w;
        QVERIFY(!PageHeader::find(w.nav->home()));
        QWidget* settings = page("settings", QStringLiteral("Pengaturan Toko"));
        w.nav->push(settings);
        QVERIFY(headerShown(settings));
        PageHeader* header = PageHeader::find(settings);
        QCOMPARE(header->title(), QStringLiteral("Pengaturan Toko"));
        // The header sits at the very top of the page and spans its full width.
        QCOMPARE(header->geometry().top(), 0);
        QCOMPARE(header->width(), settings->width());
        // The page's own content starts under the header.
        QVERIFY(settings->findChild<QLineEdit*>()->geometry().top() >= header->height());
        // A later title follows the page.
        settings->setWindowTitle(QStringLiteral("Toko"));
        QCOMPARE(header->title(), QStringLiteral("Toko"));

        // One header however often the page asks for it (actions added before or after the push).
        auto* action = new QToolButton;
        // of() has to hand back the header made by the push; a second one would show up in the
        // count below, and the button would have another parent.
        PageHeader::of(settings)->addAction(action);
        QCOMPARE(settings->findChildren<PageHeader*>().size(), 1);
        QCOMPARE(action->parentWidget(), header);

        QTest::mouseClick(header->backButton(), Qt::LeftButton);
        QCOMPARE(stackNames(*w.nav), QStringList{"home"});
    }

    // This page has no window title, so the accessible name is all the header can show.
    void theTitleFallsBackToTheAccessibleName()
    {
        Window w;
        QWidget* p = page("p");
        p->setAccessibleName(QStringLiteral("Lupa Password?"));
        w.nav->push(p);
        QCOMPARE(PageHeader::find(p)->title(), QStringLiteral("Lupa Password?"));
    }

    void escapeAltLeftAndTheMouseBackButtonGoBack()
    {
        Window w;
        w.nav->push(page("a"));
        w.nav->push(page("b"));
        w.nav->push(page("c"));
        // The home page counts too: one and three pushed make four.
        QCOMPARE(w.nav->depth(), 4);

        // From a focused field inside the page: the key bubbles up to the navigator.
        auto* field = w.nav->top()->findChild<QLineEdit*>();
        QCOMPARE(w.window.focusWidget(), field);  // the pushed page takes the focus
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(stackNames(*w.nav), (QStringList{"home", "a", "b"}));

        // Each way back is tried on the page the previous one uncovered, so every step has to
        // remove exactly one page.
        QTest::keyClick(w.nav->top()->findChild<QLineEdit*>(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(stackNames(*w.nav), (QStringList{"home", "a"}));

        QTest::mouseClick(w.nav->top(), Qt::BackButton);
        QCOMPARE(stackNames(*w.nav), QStringList{"home"});

        // The home page stays whatever is pressed.
        QTest::keyClick(w.nav->top()->findChild<QLineEdit*>(), Qt::Key_Escape);
        QTest::mouseClick(w.nav->top(), Qt::BackButton);
        QCOMPARE(stackNames(*w.nav), QStringList{"home"});
    }

    void aKeyToTheWindowWithoutFocusStillGoesBack()
    {
        Window w;
        auto* placeholder = new QLabel(QStringLiteral("Fitur ini belum tersedia."));
        placeholder->setObjectName(QStringLiteral("placeholder"));
        w.nav->push(placeholder);
        // With no field focused, the key goes to the window, which is the navigator's parent.
        // Bubbling up from a child cannot deliver it, so the navigator has to notice it some other
        // way.
        if (QWidget* focus = w.window.focusWidget())
            focus->clearFocus();
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QCOMPARE(stackNames(*w.nav), QStringList{"home"});
    }

    void plainLeftArrowAndEscapeWithModifiersStay()
    {
        Window w;
        w.nav->push(page("a"));
        auto* field = w.nav->top()->findChild<QLineEdit*>();
        // A plain Left moves the cursor in a text field, so only Alt+Left may go back; likewise
        // Escape counts only without modifiers.
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Escape, Qt::ControlModifier);
        QCOMPARE(w.nav->depth(), 2);
    }

    void aGatePageHasNoHeaderAndCannotBeLeft()
    {
        Window w;
        QWidget* terms = page("terms", QStringLiteral("Syarat"));
        // Refusing to leave covers the key, the mouse button and a direct goBack(), which reports
        // false.
        PageHeader::setLeavable(terms, false);
        w.nav->push(terms);
        QVERIFY(!headerShown(terms));
        QTest::keyClick(terms->findChild<QLineEdit*>(), Qt::Key_Escape);
        QTest::mouseClick(terms, Qt::BackButton);
        QVERIFY(!w.nav->goBack());
        QCOMPARE(stackNames(*w.nav), (QStringList{"home", "terms"}));
    }

    void aBackHandlerReplacesThePop()
    {
        Window w;
        QWidget* form = page("form");
        int asked = 0;
        // The handler takes the place of the pop: Escape and the header's button call it once
        // each, giving 2, while the page stays and the depth remains 2.
        PageHeader::setBackHandler(form, [&asked] { ++asked; });
        w.nav->push(form);
        QTest::keyClick(form->findChild<QLineEdit*>(), Qt::Key_Escape);
        QTest::mouseClick(PageHeader::find(form)->backButton(), Qt::LeftButton);
        QCOMPARE(asked, 2);
        QCOMPARE(w.nav->depth(), 2);
    }

    void theOnlyPageLeftLosesItsHeader()
    {
        // Sign-out pushes the login screen and removes every page below it.
        Window w;
        w.nav->push(page("settings"));
        QWidget* login = page("login");
        w.nav->pushAndRemoveAll(login);
        QCOMPARE(stackNames(*w.nav), QStringList{"login"});
        QVERIFY(!headerShown(login));
        // The room for a header has to go with it, or the page would keep an empty strip at the
        // top.
        const QMargins margins = login->contentsMargins();
        QCOMPARE(margins.top(), 0);

        QWidget* forgot = page("forgot");
        w.nav->push(forgot);
        QVERIFY(headerShown(forgot));
        QWidget* reset = page("reset");
        // The replacement takes the place of forgot above login, so it gets a header of its own
        // and Escape leads to login, not to forgot.
        w.nav->pushReplacement(reset);
        QVERIFY(headerShown(reset));
        QTest::keyClick(reset->findChild<QLineEdit*>(), Qt::Key_Escape);
        QCOMPARE(stackNames(*w.nav), QStringList{"login"});
    }
};

QTEST_MAIN(TestPageHeader)
#include "tst_page_header.moc"
