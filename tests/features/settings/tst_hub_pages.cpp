#include <QtTest>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include "core/widgets/page_header.h"
#include "features/branch/presentation/add_edit_branch_screen.h"
#include "features/dashboard/main_screen_fixture.h"
#include "features/profile/presentation/security_logs_screen.h"
#include "features/self_order/services/kiosk_window_mode.h"
#include "features/settings/presentation/location_picker_screen.h"
#include "features/settings/presentation/settings_hub.h"
#include "features/support/presentation/chat_web_view.h"

namespace {

// The index of a name is cast to HubTile in the loop below, so the order must follow that enum.
// The list also bounds the loop: a tile missing at the end is never opened.
const QStringList kTileNames{
    "StoreSettings", "BranchSettings", "Inventory", "PaymentMethods", "Promotions", "Reservations",
    "TransactionHistory", "Accounting", "ManageEmployees", "CommissionSettings", "ManageCategories", "Crm",
    "SelfOrderKiosk", "PhotoAttendance", "AttendanceHistory", "AdvanceRequest", "AdvanceManagement",
    "WorkShiftMaster", "ShiftAssignment", "PayrollDashboard", "LeavePermit", "ChangeShift", "OrderDisplay",
    "CustomerDisplay", "DeviceSettings", "AppVersion", "OpenCashDrawer", "EditProfile", "SecuritySettings",
    "ShiftManagement", "HelpSupport", "Logout"};

// Inputs whose text area is lower than one line of their font: they cut what is typed in half.
QStringList clippedInputs(QWidget* root)
{
    QStringList clipped;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // Hidden fields are passed over, and so is the editor inside a combo box, since combo
        // boxes are measured as a whole below.
        if (!edit->isVisible() || qobject_cast<QComboBox*>(edit->parentWidget()))
            continue;
        // Repeats what the line edit tells its style when it paints, so the rectangle that comes
        // back allows for the frame and the style's padding, not just the widget's outer height.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect text = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        // A field whose frame and padding leave 14 px for a 17 px font is reported as "name (14 px
        // for 17)"; the accessible name stands in when there is no object name.
        if (text.height() < edit->fontMetrics().height())
            clipped << QStringLiteral("%1 (%2 px for %3)")
                           .arg(edit->objectName().isEmpty() ? edit->accessibleName() : edit->objectName())
                           .arg(text.height())
                           .arg(edit->fontMetrics().height());
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        // A combo box needs 4 px beyond its font height: with a 17 px font, 20 px is reported and
        // 21 px passes.
        if (combo->isVisible() && combo->height() < combo->fontMetrics().height() + 4)
            clipped << combo->objectName();
    }
    return clipped;
}

// The dark pixels of a widget: its text, when it can be read (the brand-green icon is lighter).
int darkPixels(QWidget* button)
{
    // grab() paints the widget into a pixmap of its own, so the count does not depend on what
    // covers it on screen. Lightness runs from 0 to 255; white text on a white face counts as 0
    // dark pixels.
    const QImage image = button->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 80)
                ++dark;
    return dark;
}

// A web view that loads nothing: the chat page is not the test's business.
class SilentChatView final : public ChatWebView {
public:
    // The label is a child of the given parent, which deletes it, so this class has nothing to
    // free.
    explicit SilentChatView(QWidget* parent) : ChatWebView(parent), m_widget(new QLabel(parent)) {}
    QWidget* widget() const override { return m_widget; }
    void load(const QUrl&) override {}
    void reload() override {}

private:
    QWidget* m_widget;
};

} // namespace

class TestHubPages : public QObject {
    Q_OBJECT

    std::unique_ptr<MainScreenFixture> f;

    SettingsHub* showHub(const User& user, int width, int height)
    {
        // Overrides must be complete before makeContainer() takes the list; the hub and its pages
        // then get their services from that container.
        std::vector<Override> extra;
        extra.push_back(chatWebViewFactoryProvider.overrideWithValue(
            ChatWebViewFactory([](QWidget* parent) -> ChatWebView* { return new SilentChatView(parent); })));
        // The kiosk's full-screen requests are recorded, not made on the test's window.
        extra.push_back(kioskWindowModeProvider.overrideWithValue(
            std::shared_ptr<KioskWindowMode>(std::make_shared<FakeKioskWindowMode>())));
        f->makeContainer(std::move(extra));
        f->signIn(user);
        f->makeWindow(width, height);
        // The last argument turns true at a width of 1100: a 1280 window gets true, an 800 window
        // false.
        return f->showHome(new SettingsHub(*f->container, user, width >= 1100));
    }

    // The top page: the app's header with its title and back control, and readable fields.
    void checkTopPage(const QString& name)
    {
        QWidget* page = f->navigator->top();
        PageHeader* header = PageHeader::find(page);
        // A failed check returns from this function, which keeps the lines below from using a null
        // header. The caller still runs on, with the test already marked as failed.
        QVERIFY2(header && header->isVisible(), qPrintable(name));
        QVERIFY2(!header->title().isEmpty(), qPrintable(name));
        QVERIFY(header->backButton()->isVisible());
        QCOMPARE(page->findChildren<PageHeader*>().size(), 1);
        // One header only: no second title bar of the page's own.
        for (QWidget* bar : page->findChildren<QWidget*>(QStringLiteral("AppBar")))
            QVERIFY2(bar == header || !bar->isVisible(), qPrintable(name + " has a second header"));
        // Looks through the whole window, so a visible field outside the page counts too.
        const QStringList clipped = clippedInputs(f->window.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join(", ")));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<MainScreenFixture>(); }
    void cleanup() { f.reset(); }

    void everyTileOpensAPageWithAWayBack_data()
    {
        // The two window sizes lie on either side of the 1100 limit in showHub(), so the owner's
        // hub is tried with both values of its last argument.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QSize>("size");
        QTest::newRow("owner 1280x720") << "owner" << QSize(1280, 720);
        QTest::newRow("owner 800x600") << "owner" << QSize(800, 600);
        QTest::newRow("cashier 800x600") << "cashier" << QSize(800, 600);
    }
    void everyTileOpensAPageWithAWayBack()
    {
        QFETCH(QString, role);
        QFETCH(QSize, size);
        TestUserOptions o;
        o.branchShift = true;
        auto* hub = showHub(testUser(role, o), size.width(), size.height());
        int opened = 0;
        for (int i = 0; i < kTileNames.size(); ++i) {
            const auto tile = HubTile(i);
            // These three are not clicked, as the rest of the loop expects a tile to lead to a
            // page or a dialog.
            if (tile == HubTile::Logout || tile == HubTile::AppVersion || tile == HubTile::OpenCashDrawer)
                continue;
            HubTileCard* card = hub->tileCard(tile);
            // A null card means the hub does not offer this tile to this user. That is no failure
            // here; the minimum at the end catches a hub that offers too little.
            if (!card)
                continue;
            card->click();
            QCoreApplication::processEvents();
            if (f->navigator->depth() == 1) {
                // The commission notice of a retail store is a dialog, not a page.
                if (QWidget* modal = QApplication::activeModalWidget())
                    QTest::keyClick(modal, Qt::Key_Escape);
                continue;
            }
            const QString name = kTileNames.at(i);
            if (tile == HubTile::SelfOrderKiosk) {
                // The kiosk faces the public: no header, and Escape does not leave it (only the
                // signed-in account's password does).
                QWidget* kiosk = f->navigator->top();
                QVERIFY(!PageHeader::isLeavable(kiosk));
                QTest::keyClick(f->window.get(), Qt::Key_Escape);
                QCoreApplication::processEvents();
                QCOMPARE(f->navigator->top(), kiosk);
                // Escape has just been shown to do nothing here, so the test pops the kiosk itself
                // to start the next tile from the hub.
                f->navigator->pop();
                QCoreApplication::processEvents();
                QCOMPARE(f->navigator->depth(), 1);
                ++opened;
                continue;
            }
            checkTopPage(name);
            f->screenshot(QStringLiteral("page_%1_%2_%3x%4").arg(role, name).arg(size.width()).arg(size.height()));
            // Escape leaves the page, whatever has the focus in it.
            QWidget* focus = f->window->focusWidget();
            // Sent to the focused widget, where a real key press would arrive, so a field that
            // swallows Escape makes the test fail. The window gets it when nothing has the focus.
            QTest::keyClick(focus ? focus : f->window.get(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            QVERIFY2(f->navigator->depth() == 1, qPrintable(name));
            ++opened;
        }
        // Of the 32 names 3 are skipped, so at most 29 can count. The lower limits leave room for
        // tiles a user is not offered and for those that open a dialog.
        QVERIFY(opened >= (role == QLatin1String("owner") ? 20 : 9));
    }

    // The printer page's choices of paper and drawer pin, chosen or not, show their texts (they
    // took the theme's white button text on their white face).
    void printerChoicesCanBeRead()
    {
        auto* hub = showHub(testUser(QStringLiteral("cashier")), 800, 600);
        hub->tileCard(HubTile::DeviceSettings)->click();
        QCoreApplication::processEvents();
        f->navigator->top()->findChild<QPushButton*>(QStringLiteral("printerSettingsRow"))->click();
        // Three pages deep: the hub, the device settings and the printer settings.
        QTRY_COMPARE(f->navigator->depth(), 3);
        QWidget* page = f->navigator->top();
        QTRY_VERIFY(page->findChild<QPushButton*>(QStringLiteral("printerTypeUsb"))->isVisible());
        // The USB type is chosen before the paper and drawer choices are looked for, and they must
        // be shown in that state.
        page->findChild<QPushButton*>(QStringLiteral("printerTypeUsb"))->click();
        QCoreApplication::processEvents();
        for (const char* name : {"paper58", "paper80", "drawerPin2", "drawerPin5"}) {
            auto* option = page->findChild<QPushButton*>(QString::fromLatin1(name));
            // Visibility is asked relative to the page, so only something hidden between the
            // option and the page fails this.
            QVERIFY2(option && option->isVisibleTo(page), name);
            QVERIFY2(darkPixels(option) > 40, name);
        }
    }

    void locationPickerAndSecurityLogFieldsAreReadable_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("800x600") << QSize(800, 600);
    }
    void locationPickerAndSecurityLogFieldsAreReadable()
    {
        QFETCH(QSize, size);
        showHub(testUser(QStringLiteral("owner")), size.width(), size.height());
        // Map tiles and places from the stand-in, never from the internet.
        f->prefs->setValue(MapServiceSettings::tileUrlKey, f->server->origin() + QStringLiteral("/tiles/{z}/{x}/{y}"));
        f->prefs->setValue(MapServiceSettings::searchUrlKey, f->server->origin());
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

        // Created after both addresses are stored, so the picker cannot start out with other ones.
        auto* picker = new LocationPickerScreen(*f->container, std::nullopt, std::nullopt);
        f->navigator->push(picker);
        QCoreApplication::processEvents();
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("searchInput"));
        QTest::keyClicks(search, QStringLiteral("Jalan Braga, Bandung"));
        checkTopPage(QStringLiteral("LocationPicker"));
        f->screenshot(QStringLiteral("page_LocationPicker") + suffix);
        // Alt+Left must leave a page as Escape does; the mouse's back button is tried on the log
        // page below.
        QTest::keyClick(f->window.get(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(f->navigator->depth(), 1);

        auto* logs = new SecurityLogsScreen(*f->container);
        f->navigator->push(logs);
        QCoreApplication::processEvents();
        QTest::keyClicks(logs->findChild<QLineEdit*>(QStringLiteral("ipFilter")), QStringLiteral("192.168.100.200"));
        checkTopPage(QStringLiteral("SecurityLogs"));
        // The day button's text can be read (it was white on white).
        auto* day = logs->findChild<QPushButton*>(QStringLiteral("dayButton"));
        // The text can be set and still be painted in the colour of its background, so the painted
        // pixels are counted as well.
        QVERIFY(!day->text().isEmpty());
        QVERIFY2(darkPixels(day) > 20, "the day button shows no readable text");
        f->screenshot(QStringLiteral("page_SecurityLogs") + suffix);
        QTest::mouseClick(logs, Qt::BackButton);
        QCOMPARE(f->navigator->depth(), 1);
    }
};

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The .moc include belongs
// with it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHubPages)
#include "tst_hub_pages.moc"
