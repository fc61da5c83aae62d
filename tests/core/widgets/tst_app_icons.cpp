// Icons are drawn once per kind, colour and size: every widget built again (a cart line, the
// success dialog of each sale) shows the same pixmaps, so what the style scales or greys from them
// is kept once, not once more per sale.

#include <QIcon>
#include <QPixmap>
#include <QtTest>

#include "core/widgets/app_icons.h"
#include "features/inventory/presentation/inventory_icons.h"

class TestAppIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnAgainIsTheSamePixmap()
    {
        const QColor red(Qt::red);
        QCOMPARE(appIcon(AppIcon::Delete, red, 18).cacheKey(), appIcon(AppIcon::Delete, red, 18).cacheKey());
        QCOMPARE(appIconPixmap(AppIcon::Plus, red, 20).cacheKey(), appIconPixmap(AppIcon::Plus, red, 20).cacheKey());
        QCOMPARE(appIconBadge(AppIcon::Cart, red).cacheKey(), appIconBadge(AppIcon::Cart, red).cacheKey());
        QCOMPARE(inventoryIcon(InventoryIcon::Box, red, 18).cacheKey(), inventoryIcon(InventoryIcon::Box, red, 18).cacheKey());
        // Another colour, size or icon is another drawing.
        QVERIFY(appIcon(AppIcon::Delete, Qt::blue, 18).cacheKey() != appIcon(AppIcon::Delete, red, 18).cacheKey());
        QVERIFY(appIconPixmap(AppIcon::Plus, red, 24).cacheKey() != appIconPixmap(AppIcon::Plus, red, 20).cacheKey());
        QVERIFY(appIconPixmap(AppIcon::Close, red, 20).cacheKey() != appIconPixmap(AppIcon::Plus, red, 20).cacheKey());
        QVERIFY(inventoryIcon(InventoryIcon::Box, red, 20).cacheKey() != inventoryIcon(InventoryIcon::Box, red, 18).cacheKey());
        QVERIFY(inventoryIcon(InventoryIcon::Box, Qt::blue, 18).cacheKey() != inventoryIcon(InventoryIcon::Box, red, 18).cacheKey());
        const QPixmap pixmap = appIconPixmap(AppIcon::Plus, red, 20);
        QCOMPARE(pixmap.size(), QSize(40, 40));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        // A caller that paints on its copy changes only its copy.
        QPixmap mine = appIconPixmap(AppIcon::Plus, red, 20);
        mine.fill(Qt::green);
        QCOMPARE(appIconPixmap(AppIcon::Plus, red, 20).toImage(), pixmap.toImage());
    }
};

QTEST_MAIN(TestAppIcons)
#include "tst_app_icons.moc"
