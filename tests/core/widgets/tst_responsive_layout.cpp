/*
 * Checks that ResponsiveLayout shows its wide child from a width of 1100 and its narrow one below
 * that, and that it switches as the window is resized. The children are passed either ready-made
 * or as functions that build them on first use. Visibility is checked right after a resize,
 * because a visible widget handles its new size at once.
 */
#include <QtTest>

#include <QLabel>
#include <QVBoxLayout>
#include <QSignalSpy>

#include "core/widgets/responsive_layout.h"

class TestResponsiveLayout : public QObject {
    Q_OBJECT

private slots:
    void breakpoint_data();
    void breakpoint();
    void switchesOnEveryResize();
    void narrowWindowDespiteWideDesktopChild();
    void isDesktopUsesTheWindow();
    void buildsEachArrangementOnceWhenFirstShown();
};

void TestResponsiveLayout::breakpoint_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    // The limit itself belongs to the wide arrangement: 1100 is desktop and 1099 is not.
    QTest::newRow("1100") << 1100 << true;
    QTest::newRow("1099") << 1099 << false;
    QTest::newRow("400") << 400 << false;
    QTest::newRow("1920") << 1920 << true;
}

void TestResponsiveLayout::breakpoint()
{
    QFETCH(int, width);
    QFETCH(bool, desktop);
    auto* mobile = new QLabel(QStringLiteral("mobile"));
    auto* wide = new QLabel(QStringLiteral("desktop"));
    ResponsiveLayout layout(mobile, wide);
    layout.resize(width, 600);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QCOMPARE(layout.showsDesktop(), desktop);
    QCOMPARE(wide->isVisible(), desktop);
    QCOMPARE(mobile->isVisible(), !desktop);
    QWidget* shown = desktop ? static_cast<QWidget*>(wide) : mobile;
    // The child on show fills the whole layout, with no margin left around it.
    QCOMPARE(shown->geometry(), layout.rect());
}

void TestResponsiveLayout::switchesOnEveryResize()
{
    auto* mobile = new QLabel(QStringLiteral("mobile"));
    auto* wide = new QLabel(QStringLiteral("desktop"));
    ResponsiveLayout layout(mobile, wide);
    // Connected before the first show, so that the switch to the opening arrangement is counted
    // too.
    QSignalSpy switched(&layout, &ResponsiveLayout::layoutSwitched);
    layout.resize(1200, 700);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QVERIFY(wide->isVisible());

    layout.resize(1099, 700);
    QVERIFY(mobile->isVisible() && !wide->isVisible());
    layout.resize(1100, 700);
    QVERIFY(wide->isVisible() && !mobile->isVisible());
    QCOMPARE(wide->size(), QSize(1100, 700));
    // Three switches: to wide on opening at 1200, to narrow at 1099 and back to wide at 1100. The
    // signal's argument is true for wide.
    QCOMPARE(switched.count(), 3);
    QCOMPARE(switched.last().first().toBool(), true);
}

// The wide child's minimum width must not keep the window from becoming narrow.
void TestResponsiveLayout::narrowWindowDespiteWideDesktopChild()
{
    auto* mobile = new QLabel(QStringLiteral("mobile"));
    auto* wide = new QLabel(QStringLiteral("desktop"));
    // A box layout normally passes a child's minimum up to its window, which would hold this one
    // at 1100 and make the narrow arrangement unreachable.
    wide->setMinimumWidth(1100);
    QWidget window;
    auto* layout = new ResponsiveLayout(mobile, wide, &window);
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(layout);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), 600);
    QVERIFY(mobile->isVisible());
}

void TestResponsiveLayout::isDesktopUsesTheWindow()
{
    QWidget window;
    auto* inner = new QWidget(&window);
    // Far below the limit, so the answer can only come from the window's width. The window need
    // not be shown, since resize() sets its width at once.
    inner->resize(300, 100);
    window.resize(1100, 700);
    QVERIFY(ResponsiveLayout::isDesktop(inner));
    window.resize(1099, 700);
    QVERIFY(!ResponsiveLayout::isDesktop(inner));
    // A null widget is accepted and counts as not desktop.
    QVERIFY(!ResponsiveLayout::isDesktop(nullptr));
}

// A screen that opens wide never builds its narrow arrangement; each is built once.
void TestResponsiveLayout::buildsEachArrangementOnceWhenFirstShown()
{
    int mobileBuilds = 0, wideBuilds = 0;
    QWidget window;
    // The functions count their calls, so a rebuild shows up in the numbers even if the result
    // looks the same.
    auto* layout = new ResponsiveLayout(
        [&] {
            ++mobileBuilds;
            return new QLabel(QStringLiteral("mobile"));
        },
        [&] {
            ++wideBuilds;
            return new QLabel(QStringLiteral("desktop"));
        },
        &window);
    QSignalSpy switched(layout, &ResponsiveLayout::layoutSwitched);
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(layout);
    window.resize(1280, 720);
    // Neither the constructor nor a resize while hidden may build anything; the first show does.
    QCOMPARE(mobileBuilds + wideBuilds, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(mobileBuilds, 0);
    QCOMPARE(wideBuilds, 1);
    // mobile() is null until the narrow arrangement has been needed, so callers have to check it.
    QVERIFY(layout->desktop() && layout->desktop()->isVisible() && !layout->mobile());
    QCOMPARE(layout->desktop()->geometry(), layout->rect());
    QVERIFY(!switched.isEmpty() && switched.last().first().toBool());

    window.resize(800, 600);
    QVERIFY(layout->mobile() && layout->mobile()->isVisible() && !layout->desktop()->isVisible());
    QCOMPARE(switched.last().first().toBool(), false);
    // Going wide and narrow again must reuse both children, so the counts stay at 1, and the
    // reused narrow child still has to take the current size.
    window.resize(1280, 720);
    window.resize(800, 600);
    QCOMPARE(mobileBuilds, 1);
    QCOMPARE(wideBuilds, 1);
    QCOMPARE(layout->mobile()->size(), QSize(800, 600));
}

QTEST_MAIN(TestResponsiveLayout)
#include "tst_responsive_layout.moc"
