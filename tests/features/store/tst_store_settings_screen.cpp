#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/crm/presentation/membership_level_screen.h"
#include "features/store/presentation/store_settings_screen.h"
#include "features/store/settings_test_host.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"
#include "support/till_sizes.h"

namespace {

QJsonObject storeJson(const QString& type)
{
    return QJsonObject{{"id", 1},
                       {"name", "Toko Maju"},
                       {"system_type", type},
                       {"address", "Jl. Sudirman 1"},
                       {"company_name", "PT Maju"},
                       {"npwp", "01.234.567.8-901.234"},
                       {"tax_ppn", 11.5},
                       {"is_ppn_enabled", true},
                       {"tax_pb1", 10},
                       {"is_pb1_enabled", true},
                       {"service_fee", 2000},
                       {"is_service_fee_enabled", false},
                       {"is_table_management_enabled", true},
                       {"is_shift_enabled", true},
                       {"commission_rate", 5},
                       {"is_commission_enabled", true},
                       {"late_deduction_amount", 50000},
                       {"absent_deduction_amount", 100000},
                       {"is_membership_enabled", false},
                       {"membership_point_rate", 1500},
                       {"is_pro_retail", true}};
}

// The body of a plain save with no new logo. system_type is left out because choosing a type sends
// its own request, and logo_url because it appears once a picked logo has been uploaded.
const QStringList kSaveKeys = {"name",
                               "address",
                               "company_name",
                               "npwp",
                               "tax_ppn",
                               "is_ppn_enabled",
                               "tax_pb1",
                               "is_pb1_enabled",
                               "service_fee",
                               "is_service_fee_enabled",
                               "is_table_management_enabled",
                               "is_shift_enabled",
                               "commission_rate",
                               "is_commission_enabled",
                               "late_deduction_amount",
                               "absent_deduction_amount",
                               "is_membership_enabled",
                               "membership_point_rate",
                               "is_pro_retail"};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestStoreSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsTestHost> host;
    // The store as the back office holds it. Tests write to it directly to play a change made
    // elsewhere, which the screen learns of only through a profile read or a new
    // currentUserProvider state.
    QJsonObject serverStore;
    // What the replaced logo picker hands back; empty stands for a picker closed without a choice.
    std::optional<QString> pickedFile;
    bool profileFails = false;  // the profile read after a save fails
    bool saved = false;         // a PUT came since the last profile read
    int readStatus = 200;       // the answer to the profile read a save makes first

    // Built anew on each call, so the sign-in state and the profile answer both show serverStore
    // as it is at that moment.
    QJsonObject userJson() const
    {
        return QJsonObject{{"id", 5}, {"username", "pemilik"}, {"role", "owner"}, {"store_id", 1},
                           {"store", serverStore}};
    }

    // Signs in an owner and shows the screen. It overwrites serverStore with the standard store,
    // so changes to serverStore belong after this call. With withStore false the user has no store
    // at all.
    StoreSettingsScreen* open(const QString& type, bool withStore = true)
    {
        serverStore = storeJson(type);
        std::optional<User> user = User::fromJson(userJson()).value();
        if (!withStore)
            user = User(UserFields{.id = 5, .username = "pemilik", .role = "owner"});
        setState(*container, currentUserProvider, user);
        auto* screen = new StoreSettingsScreen(*container);
        host->nav->push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // Presses save, waits for the end and returns the body of the PUT this press caused.
    // {"nothing": "sent"} means the save ended without a PUT, and an empty object means the wait
    // ran out, so the two cases can be told apart.
    QJsonObject pressSave(StoreSettingsScreen* screen)
    {
        // Counted before the click, so that a PUT from an earlier press is not taken for this one:
        // with one already recorded, a second must arrive.
        const qsizetype before = server->requestsTo("PUT", "/api/store").size();
        // A message left from an earlier action would satisfy the wait below at once.
        host->messenger->hideCurrentSnackBar();
        QTest::mouseClick(screen->findChild<QToolButton*>("saveButton"), Qt::LeftButton);
        // Every save ends in a message, a successful one after the profile refresh.
        if (!settle([&] { return !screen->isBusy() && !host->snackText().isEmpty(); }))
            return {};
        const auto puts = server->requestsTo("PUT", "/api/store");
        return puts.size() > before ? puts.last().jsonObject() : QJsonObject{{"nothing", "sent"}};
    }
    // Shown on its tab, whichever tab is current.
    bool shown(QWidget* screen, const char* name)
    {
        auto* w = screen->findChild<QWidget*>(name);
        if (!w)
            return false;
        // isVisible() would be false for everything on a tab that is not current, since the tab
        // widget hides those pages. So the walk goes up the parents and asks isHidden() of each
        // one below the page.
        for (QWidget* p = w; p && p != screen; p = p->parentWidget()) {
            // A page sits in the tab widget's inner stack, so the tab widget is the page's
            // grandparent. Stopping here leaves the page's own hidden state out of the answer.
            if (p->parentWidget() && p->parentWidget()->parentWidget() == screen->findChild<QTabWidget*>())
                break;
            if (p->isHidden())
                return false;
        }
        return true;
    }
    // A click without a position lands in the widget's centre, which can lie beyond the text of a
    // wide radio button and then do nothing. Eight pixels from the left edge is meant to hit the
    // mark itself.
    void choose(QWidget* screen, const char* type)
    {
        auto* option = screen->findChild<QRadioButton*>(QStringLiteral("mode_") + QLatin1String(type));
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        // The test object is the same for all tests and rows, so what one of them set has to be
        // put back here.
        profileFails = false;
        saved = false;
        readStatus = 200;
        pickedFile.reset();
        // Merges instead of replacing, so a partial body such as {"system_type": "food_court"}
        // changes one key and leaves the others. A test that registers its own PUT answer loses
        // this merge and the saved flag with it.
        server->on("PUT", "/api/store", [this](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            for (auto it = body.begin(); it != body.end(); ++it)
                serverStore.insert(it.key(), it.value());
            saved = true;
            return StandInAnswer{200, serverStore};
        });
        server->on("GET", "/api/auth/me", [this](const RecordedRequest&) {
            // Reads and clears the flag in one step: the first profile read after a PUT counts as
            // the refresh, any other as the read made before a save. This lets profileFails hit
            // just the refresh and readStatus just the earlier read.
            const bool refresh = std::exchange(saved, false);
            if (refresh && profileFails)
                return StandInAnswer::error(500, "down");
            if (!refresh && readStatus != 200)
                return StandInAnswer::error(readStatus, "Server sibuk");
            return StandInAnswer{200, userJson()};
        });
        const QString base = server->apiBaseUrl();
        // New storage and preferences objects for each test, so nothing kept by one test reaches
        // the next. The picker is replaced so that no file dialog opens.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            apiClientAt(base),
            storeLogoPickerProvider.overrideWithValue([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
                // Read when the picker is called, not when the container is built, so a test may
                // set pickedFile at any time before the click.
                const auto picked = pickedFile;
                co_return picked;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }
    void cleanup()
    {
        // The screens live in the host and hold a reference to the container, so the host must go
        // first. The server and the folder follow once nothing uses them any more.
        host.reset();
        container.reset();
        server.reset();
        dir.reset();
    }

    // Laundry expects the same set of controls as retail; only the food court differs.
    void layoutFollowsTheStoreType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("foodCourt");
        QTest::newRow("retail") << "retail" << "Ritel / Standar" << "retail" << false;
        QTest::newRow("food court") << "food_court" << "Pujasera (Food Court)" << "food_court" << true;
        QTest::newRow("laundry") << "laundry" << "Laundry" << "laundry" << false;
    }
    void layoutFollowsTheStoreType()
    {
        QFETCH(QString, type);
        QFETCH(QString, subtitle);
        QFETCH(QString, marked);
        QFETCH(bool, foodCourt);
        StoreSettingsScreen* screen = open(type);
        QCOMPARE(screen->findChild<QLabel*>("modeSubtitle")->text(), subtitle);
        for (const char* option : {"retail", "food_court", "laundry"})
            QCOMPARE(screen->findChild<QRadioButton*>(QStringLiteral("mode_") + option)->isChecked(), marked == option);
        // The two groups are opposites. Retail and laundry show Pro Retail, PPN and the service
        // fee and hide PB1, tables and commission; a food court does the reverse. The shift and
        // membership switches are shown for all three types.
        QCOMPARE(shown(screen, "proRetailSwitch"), !foodCourt);
        QCOMPARE(shown(screen, "ppnSwitch"), !foodCourt);
        QCOMPARE(shown(screen, "serviceFeeSwitch"), !foodCourt);
        QCOMPARE(shown(screen, "pb1Switch"), foodCourt);
        QCOMPARE(shown(screen, "tableManagementSwitch"), foodCourt);
        QCOMPARE(shown(screen, "commissionSwitch"), foodCourt);
        QVERIFY(shown(screen, "shiftSwitch") && shown(screen, "membershipSwitch"));
        // Stored rates are shown exactly, money as grouped digits.
        QCOMPARE(screen->findChild<QLineEdit*>("ppnField")->text(), QStringLiteral("11.5"));
        QCOMPARE(screen->findChild<QLineEdit*>("lateDeductionField")->text(), QStringLiteral("50.000"));
        QCOMPARE(screen->findChild<QLineEdit*>("npwpFinancialField")->text(), QStringLiteral("01.234.567.8-901.234"));
        auto* tabs = screen->findChild<QTabWidget*>("storeSettingsTabs");
        // Takes two pictures of each tab, at the top and scrolled to the end, since a tab may be
        // longer than the window.
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            saveScreenshot(host->window, QStringLiteral("store_settings_%1_tab%2").arg(type).arg(i));
            auto* scroll = qobject_cast<QScrollArea*>(tabs->currentWidget());
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            saveScreenshot(host->window, QStringLiteral("store_settings_%1_tab%2_end").arg(type).arg(i));
        }
    }

    // The rows come from the shared list of till sizes and fill the "size" column fetched below.
    void longTextsFitTheTill_data() { addTillSizeRows(); }
    // A long store name, company and address (many words, or one long word) at the till sizes:
    // no tab scrolls sideways and the check button stays in view; what was typed is sent whole.
    void longTextsFitTheTill()
    {
        QFETCH(QSize, size);
        // Replaces the host from init() with one of the row's size. This has to happen before
        // open(), which pushes the screen onto the current host.
        host = std::make_unique<SettingsTestHost>(size);
        const QString words = QStringLiteral("Toko Sembako dan Kelontong Sumber Rejeki Makmur Jaya Abadi Cabang Pasar Minggu");
        // Without spaces there is no place for ordinary word wrap to break the text, so this is
        // what would push a layout wider than the window.
        const QString oneWord = QStringLiteral("JLRAYAPASARMINGGUKAVLINGTIGAPULUHDUADEKATSTASIUNKERETAAPIJAKARTASELATAN");
        StoreSettingsScreen* screen = open("food_court");
        screen->findChild<QLineEdit*>("nameField")->setText(words);
        screen->findChild<QLineEdit*>("companyNameField")->setText(oneWord);
        screen->findChild<QPlainTextEdit*>("addressField")->setPlainText(oneWord + QLatin1Char(' ') + words);
        auto* tabs = screen->findChild<QTabWidget*>("storeSettingsTabs");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The layout of the tab just brought forward is settled through events; without this
            // the scroll bar and widths could still be those from before.
            QCoreApplication::processEvents();
            auto* scroll = qobject_cast<QScrollArea*>(tabs->currentWidget());
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(tabs->tabText(i)));
            // Catches content that is cut off on the right even though no scroll bar shows, which
            // the check above would miss.
            QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        }
        auto* save = screen->findChild<QToolButton*>("saveButton");
        // The button's corner is mapped into window coordinates, and its whole rectangle must lie
        // inside the window, not just a part of it.
        QVERIFY(host->window.rect().contains(QRect(save->mapTo(&host->window, QPoint(0, 0)), save->size())));
        const QJsonObject body = pressSave(screen);
        QCOMPARE(body.value("name").toString(), words);
        QCOMPARE(body.value("company_name").toString(), oneWord);
    }

    void retailSaveSendsTheListedKeys()
    {
        StoreSettingsScreen* screen = open("retail");
        const QJsonObject body = pressSave(screen);
        // Both lists are sorted, so order plays no part, but a missing key and an extra key both
        // fail.
        QCOMPARE(sorted(body.keys()), sorted(kSaveKeys));
        // Nothing touched, nothing changed: 11.5 stays 11.5.
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.5);
        QCOMPARE(body.value("late_deduction_amount").toDouble(), 50000.0);
        QCOMPARE(body.value("membership_point_rate").toDouble(), 1500.0);
        QCOMPARE(body.value("npwp"), QJsonValue("01.234.567.8-901.234"));
        QCOMPARE(body.value("is_pro_retail"), QJsonValue(true));
        QCOMPARE(server->requestsTo("PUT", "/api/store").first().header("Authorization"), QStringLiteral("Bearer tok"));
        QVERIFY(settle([this] { return host->snackText() == "Pengaturan berhasil disimpan"; }));
        // One read of the store before the save, one of the profile after it.
        QCOMPARE(server->requestsTo("GET", "/api/auth/me").size(), 2);
    }

    // The PPN rate, the service fee and Pro Retail have no visible control for a food court. A
    // save must still send their stored values, or switching back to retail would find them lost.
    void foodCourtSaveKeepsTheHiddenValues()
    {
        StoreSettingsScreen* screen = open("food_court");
        const QJsonObject body = pressSave(screen);
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.5);
        QCOMPARE(body.value("service_fee").toDouble(), 2000.0);
        QCOMPARE(body.value("is_pro_retail"), QJsonValue(true));
        QCOMPARE(body.value("is_table_management_enabled"), QJsonValue(true));
        // The type is saved when it is chosen; a plain save must not send it along.
        QVERIFY(!body.contains("system_type"));
    }

    void typedValues_data()
    {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("sent"); // Undefined: the key is not sent
        // QJsonObject::value() returns Undefined for a key that is absent, so this expectation
        // means the name is left out and the stored one stays.
        QTest::newRow("blank name") << "nameField" << "   " << "name" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name trimmed") << "nameField" << " Toko Baru " << "name" << QJsonValue("Toko Baru");
        // Unlike the name, the address may be cleared: the spaces are trimmed away and an empty
        // string is sent.
        QTest::newRow("blank address") << "addressField" << "  " << "address" << QJsonValue("");
        // An emptied point rate falls back to 1000, while the emptied PPN rate and absent
        // deduction below become 0.
        QTest::newRow("empty point rate") << "membershipPointRateField" << "" << "membership_point_rate" << QJsonValue(1000.0);
        QTest::newRow("empty PPN") << "ppnField" << "" << "tax_ppn" << QJsonValue(0.0);
        QTest::newRow("PPN with comma") << "ppnField" << "11,5" << "tax_ppn" << QJsonValue(11.5);
        QTest::newRow("late deduction") << "lateDeductionField" << "50.000" << "late_deduction_amount" << QJsonValue(50000.0);
        QTest::newRow("absent deduction empty") << "absentDeductionField" << "" << "absent_deduction_amount" << QJsonValue(0.0);
        QTest::newRow("company cleared") << "companyNameField" << "" << "company_name" << QJsonValue("");
        // Rupiah fields read dots as thousands, as every amount of the app does.
        QTest::newRow("service fee grouped") << "serviceFeeField" << "2.500" << "service_fee" << QJsonValue(2500.0);
        QTest::newRow("service fee plain") << "serviceFeeField" << "2500" << "service_fee" << QJsonValue(2500.0);
        QTest::newRow("service fee decimal comma") << "serviceFeeField" << "2.500,5" << "service_fee" << QJsonValue(2500.5);
        QTest::newRow("point rate grouped") << "membershipPointRateField" << "1.000" << "membership_point_rate" << QJsonValue(1000.0);
        // The meaning of a point depends on the field: here "11.5" is eleven and a half, while
        // "2.500" in the service fee field is two thousand five hundred. A comma is the decimal
        // sign in both.
        QTest::newRow("PPN with point") << "ppnField" << "11.5" << "tax_ppn" << QJsonValue(11.5);
    }
    void typedValues()
    {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QJsonValue, sent);
        StoreSettingsScreen* screen = open("retail");
        // The address is a multi-line field, so this lookup finds nothing for it and the other
        // branch sets its text. Single-line fields get real key presses, so whatever they do while
        // typing takes part in the test.
        if (auto* edit = screen->findChild<QLineEdit*>(fieldName)) {
            edit->clear();
            QTest::keyClicks(edit, typed);
        } else {
            screen->findChild<QPlainTextEdit*>(fieldName)->setPlainText(typed);
        }
        const QJsonObject body = pressSave(screen);
        // Guards the row that expects an absent key: a save that sent nothing would lack "name"
        // too and would pass without this check.
        QVERIFY(body.contains("is_shift_enabled"));
        QCOMPARE(body.value(key), sent);
    }

    void aRateThatIsNotANumberIsRefused()
    {
        // Saved as 0 % without a word before; now the field says what is wrong.
        StoreSettingsScreen* screen = open("retail");
        auto* tabs = screen->findChild<QTabWidget*>();
        auto* ppn = screen->findChild<QLineEdit*>("ppnField");
        ppn->clear();
        QTest::keyClicks(ppn, "sebelas");
        // Moves away from the field's tab first; otherwise the check that the refusal brings that
        // tab forward would prove nothing.
        tabs->setCurrentIndex(0);
        const QJsonObject body = pressSave(screen);
        QCOMPARE(body, (QJsonObject{{"nothing", "sent"}}));
        QCOMPARE(host->snackText(), QStringLiteral("Beberapa isian harus berupa angka. Periksa isian yang ditandai."));
        // The tab with the field comes forward, the field has the focus and its message.
        QVERIFY(tabs->currentWidget()->isAncestorOf(ppn));
        // Asks the window for its focus widget instead of the application, so the check does not
        // depend on the window being active on the desktop.
        QCOMPARE(host->window.focusWidget(), ppn);
        auto* message = screen->findChild<QLabel*>("ppnFieldMessage");
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("Masukkan angka, misal 11 atau 11,5"));
        saveScreenshot(host->window, QStringLiteral("store_settings_rate_refused"));

        // A corrected value must both go out and take the message away; a refused save leaves the
        // screen usable.
        ppn->clear();
        QTest::keyClicks(ppn, "11,5");
        QCOMPARE(pressSave(screen).value("tax_ppn"), QJsonValue(11.5));
        QVERIFY(!message->isVisible());
    }

    // With a user who has no store, the fields show the defaults: PPN 0, point rate 1000 and the
    // shift switch off, where the standard store would give 11.5, 1500 and on.
    void noStoreStartsFromDefaults()
    {
        StoreSettingsScreen* screen = open("retail", false);
        QCOMPARE(screen->findChild<QLineEdit*>("ppnField")->text(), QStringLiteral("0"));
        QCOMPARE(screen->findChild<QLineEdit*>("membershipPointRateField")->text(), QStringLiteral("1000"));
        QVERIFY(!screen->findChild<QCheckBox*>("shiftSwitch")->isChecked());
    }

    // The NPWP appears on two tabs but is one value: typing in the general field must show in the
    // financial one. Sixteen digits are grouped in fours, so 1234567890123456 becomes
    // 1234.5678.9012.3456, and it is sent in that form.
    void switchesAndNpwpAreOneWorkingCopy()
    {
        StoreSettingsScreen* screen = open("retail");
        auto* general = screen->findChild<QLineEdit*>("npwpField");
        general->clear();
        QTest::keyClicks(general, "1234567890123456");
        QCOMPARE(screen->findChild<QLineEdit*>("npwpFinancialField")->text(), QStringLiteral("1234.5678.9012.3456"));
        auto* ppn = screen->findChild<QCheckBox*>("ppnSwitch");
        // isVisible() is used below, and it is true only for widgets on the current tab, so the
        // tab with the PPN field has to be in front.
        screen->findChild<QTabWidget*>("storeSettingsTabs")->setCurrentIndex(1);
        QVERIFY(ppn->isChecked() && screen->findChild<QLineEdit*>("ppnField")->isVisible());
        ppn->click();
        QVERIFY(!screen->findChild<QLineEdit*>("ppnField")->isVisible());
        const QJsonObject body = pressSave(screen);
        QCOMPARE(body.value("npwp"), QJsonValue("1234.5678.9012.3456"));
        QCOMPARE(body.value("is_ppn_enabled"), QJsonValue(false));
        QCOMPARE(body.value("tax_ppn").toDouble(), 11.5); // hidden, still sent
    }

    void choosingTheSameTypeDoesNothing()
    {
        StoreSettingsScreen* screen = open("food_court");
        choose(screen, "food_court");
        // Gives anything the click may have queued a chance to run before the test concludes that
        // nothing happened.
        QCoreApplication::processEvents();
        QVERIFY(!modalDialog());
        QVERIFY(server->requests().isEmpty());
    }

    void switchingToRetailAsks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QJsonObject>("body"); // empty: nothing sent
        // Optimising switches table management and commission off in the same request as the type;
        // just switching sends the type alone.
        const QJsonObject optimised{{"system_type", "retail"},
                                    {"is_table_management_enabled", false},
                                    {"is_commission_enabled", false}};
        QTest::newRow("food court, optimise") << "food_court" << "optimise" << optimised;
        QTest::newRow("food court, just switch") << "food_court" << "switch" << QJsonObject{{"system_type", "retail"}};
        QTest::newRow("food court, dismissed") << "food_court" << "dismiss" << QJsonObject{};
        QTest::newRow("laundry, optimise") << "laundry" << "optimise" << optimised;
    }
    void switchingToRetailAsks()
    {
        QFETCH(QString, from);
        QFETCH(QString, answer);
        QFETCH(QJsonObject, body);
        StoreSettingsScreen* screen = open(from);
        choose(screen, "retail");
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Optimalkan untuk Retail?"));
        // The mark stays on the saved type while the question is open.
        QVERIFY(screen->findChild<QRadioButton*>("mode_" + from)->isChecked());
        if (answer == "switch")
            saveScreenshot(*dialog, QStringLiteral("store_settings_retail_question"));
        // Escape closes the dialog without an answer, which must count as no change at all and not
        // as one of the two buttons.
        if (answer == "dismiss")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>(answer == "optimise" ? "optimizeButton" : "switchOnlyButton"),
                              Qt::LeftButton);
        // Once the question is gone, a dismissed switch must have left no PUT behind. No message
        // is expected, so the wait is for the dialog to close.
        if (body.isEmpty()) {
            QVERIFY(settle([] { return modalDialog() == nullptr; }));
            QVERIFY(server->requestsTo("PUT", "/api/store").isEmpty());
            return;
        }
        QVERIFY(settle([this] { return host->snackText() == "Sistem diperbarui"; }));
        QCOMPARE(server->requestsTo("PUT", "/api/store").first().jsonObject(), body);
        QVERIFY(screen->findChild<QRadioButton*>("mode_retail")->isChecked());
        // The standard store has both switches on, so they stay on after a plain switch and are
        // off after optimising.
        const bool optimised = answer == "optimise";
        QCOMPARE(screen->findChild<QCheckBox*>("tableManagementSwitch")->isChecked(), !optimised);
        QCOMPARE(screen->findChild<QCheckBox*>("commissionSwitch")->isChecked(), !optimised);
    }

    // Retail -> Food Court -> Retail with "Optimize": the second switch turns both F&B switches
    // off on the server and in the working copy, so the next save keeps them off.
    void retailFoodCourtRetailRoundTrip()
    {
        StoreSettingsScreen* screen = open("retail");
        choose(screen, "food_court");
        // The question belongs to the way into retail; going to a food court saves at once.
        QVERIFY(!modalDialog());
        QVERIFY(settle([this] { return host->snackText() == "Sistem diperbarui"; }));
        QCOMPARE(server->requestsTo("PUT", "/api/store").first().jsonObject(), (QJsonObject{{"system_type", "food_court"}}));
        QVERIFY(shown(screen, "tableManagementSwitch"));
        QVERIFY(!shown(screen, "proRetailSwitch"));
        // Both switches end in the same text, so the first message has to go or the second wait
        // would end before the second request.
        host->messenger->hideCurrentSnackBar();

        choose(screen, "retail");
        QDialog* dialog = modalDialog();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton*>("optimizeButton"), Qt::LeftButton);
        QVERIFY(settle([this] { return host->snackText() == "Sistem diperbarui"; }));
        // Index 1 is the second PUT; the first one, to the food court, stays in the server's
        // record.
        QCOMPARE(server->requestsTo("PUT", "/api/store").at(1).jsonObject(),
                 (QJsonObject{{"system_type", "retail"},
                              {"is_table_management_enabled", false},
                              {"is_commission_enabled", false}}));
        QVERIFY(!shown(screen, "tableManagementSwitch"));
        // Reads the switches through a full save: a working copy that still held the old true
        // values would write them back here and undo the optimising.
        const QJsonObject saved = pressSave(screen);
        QCOMPARE(saved.value("is_table_management_enabled"), QJsonValue(false));
        QCOMPARE(saved.value("is_commission_enabled"), QJsonValue(false));
        QVERIFY(!saved.contains("system_type"));
    }

    void logoIsUploadedBeforeTheSettings()
    {
        // Wider than the 1024 pixels expected below, so the picture really has to be shrunk. The
        // file name has a space, which must survive into the name of the copy and the upload.
        QImage image(1600, 900, QImage::Format_RGB32);
        image.fill(QColor(0x2B, 0xB3, 0x90));
        const QString path = dir->filePath("logo toko.png");
        QVERIFY(image.save(path));
        pickedFile = path;
        server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/logo.jpg"}}});
        StoreSettingsScreen* screen = open("retail");
        QTest::mouseClick(screen->findChild<QToolButton*>("pickLogoButton"), Qt::LeftButton);
        // Picking ends some time after the click, so the test waits until the screen holds a logo.
        QVERIFY(settle([screen] { return screen->pickedLogo().has_value(); }));
        QVERIFY(screen->pickedLogo()->endsWith("logo toko_optimized.jpg"));
        QCOMPARE(QImage(*screen->pickedLogo()).width(), 1024);
        // The bits that would let the group or others read or write the shrunk copy. None of them
        // may be set, so the copy belongs to the current user alone.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(*screen->pickedLogo()) & others, QFileDevice::Permissions());

        const QJsonObject body = pressSave(screen);
        QCOMPARE(body.value("logo_url"), QJsonValue("https://cdn.test/logo.jpg"));
        // The order matters: the PUT needs the url the upload returns, and the store is read just
        // before it so that the save builds on its latest state.
        const auto requests = server->requests();
        QCOMPARE(requests.at(0).path, QStringLiteral("/api/upload"));
        QCOMPARE(requests.at(1).path, QStringLiteral("/api/auth/me"));  // the store as it is, read first
        QCOMPARE(requests.at(2).path, QStringLiteral("/api/store"));
        QVERIFY(requests.at(0).body.contains("filename=\"logo toko_optimized.jpg\""));
        // The shrunk copy is gone once uploaded; the picked file is the user's and stays.
        QVERIFY(!QFile::exists(*screen->pickedLogo()));
        QVERIFY(QFile::exists(path));
        // The logo stays picked: the next save shrinks and uploads it again.
        pressSave(screen);
        const auto uploads = server->requestsTo("POST", "/api/upload");
        QCOMPARE(uploads.size(), 2);
        // Equal sizes indicate that the second copy was made from the picked file again, and not
        // by shrinking something already shrunk.
        QCOMPARE(uploads.at(1).body.size(), uploads.at(0).body.size());
        QVERIFY(!QFile::exists(*screen->pickedLogo()));
    }

    void aLogoPickedButNotSavedLeavesNoCopy()
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = dir->filePath("logo.png");
        QVERIFY(image.save(path));
        pickedFile = path;
        StoreSettingsScreen* screen = open("retail");
        QTest::mouseClick(screen->findChild<QToolButton*>("pickLogoButton"), Qt::LeftButton);
        QVERIFY(settle([screen] { return screen->pickedLogo().has_value(); }));
        const QString copy = *screen->pickedLogo();
        QVERIFY(QFile::exists(copy));
        // Becomes null when the screen is destroyed, so the test can wait for the destruction
        // without touching a dangling pointer.
        QPointer<StoreSettingsScreen> closed(screen);
        host->nav->pop();
        QVERIFY(settle([&closed] {
            // Deferred deletes are not delivered by every nested round of event processing, so
            // they are sent explicitly; without this the wait could run out with the screen still
            // alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !closed;
        }));
        // Closing the screen must remove the shrunk copy, while the file the user picked stays
        // where it was.
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(path));
    }

    // The server's logo address is fetched only when it is a web address.
    void logoIsFetchedOnlyFromAWebAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        // {dir} and {origin} are filled in by the test, because the temporary folder and the
        // server's address are known only at run time.
        QTest::newRow("local file") << "file://{dir}/secret.png" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1:1/logo.png" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("web") << "{origin}/media/logo.png" << true;
    }
    void logoIsFetchedOnlyFromAWebAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::green);
        // The file the "local file" row points to really exists, so that row cannot pass merely
        // because there was nothing to load.
        QVERIFY(image.save(dir->filePath("secret.png")));
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        server->on("GET", "/media/logo.png", StandInAnswer::raw(200, png, "image/png"));
        address.replace("{dir}", dir->path()).replace("{origin}", server->origin());

        // Repeats the steps of open() by hand, because open() would reset serverStore and drop the
        // logo address.
        serverStore = storeJson("retail");
        serverStore.insert("logo_url", address);
        setState(*container, currentUserProvider, std::optional<User>(User::fromJson(userJson()).value()));
        auto* screen = new StoreSettingsScreen(*container);
        host->nav->push(screen);
        // A request that must not come cannot be waited for. The refused rows check instead that
        // the screen has no network manager among its children, so the test relies on the screen
        // owning the one it fetches with.
        if (fetched)
            QVERIFY(settle([this] { return server->requestsTo("GET", "/media/logo.png").size() == 1; }));
        else
            QVERIFY(!screen->findChild<QNetworkAccessManager*>());
    }

    void failedLogoUploadSendsNoSettings()
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir->filePath("logo.png");
        QVERIFY(image.save(path));
        pickedFile = path;
        server->on("POST", "/api/upload", StandInAnswer::error(413, "File terlalu besar"));
        StoreSettingsScreen* screen = open("retail");
        QTest::mouseClick(screen->findChild<QToolButton*>("pickLogoButton"), Qt::LeftButton);
        QVERIFY(settle([screen] { return screen->pickedLogo().has_value(); }));
        // The upload comes first, so when it fails the settings are not sent either and the store
        // is not left half saved.
        QCOMPARE(pressSave(screen), (QJsonObject{{"nothing", "sent"}}));
        QCOMPARE(host->snackText(), QStringLiteral("Gagal Mengunggah Logo: File terlalu besar"));
        QVERIFY(screen->pickedLogo().has_value()); // the next press tries the upload again
        QCOMPARE(server->requestsTo("POST", "/api/upload").size(), 1);
        // The copy is removed after a failed upload too. pickedLogo() still returns its path, so
        // having a value there does not mean that the file exists.
        QVERIFY(!QFile::exists(*screen->pickedLogo()));

        // A later registration takes the place of the earlier one, so the next press meets a
        // server that accepts the file.
        server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn.test/logo.jpg"}}});
        QCOMPARE(pressSave(screen).value("logo_url"), QJsonValue("https://cdn.test/logo.jpg"));
        // The first copy was already deleted, so this shows that the second upload carries image
        // data again and not an empty part.
        QVERIFY(server->requestsTo("POST", "/api/upload").at(1).body.contains("\xFF\xD8"));
        QVERIFY(!QFile::exists(*screen->pickedLogo()));
    }

    void refusedSaveShowsTheServerText()
    {
        // Replaces the handler from init(), so serverStore stays as it was and no later profile
        // read counts as a refresh.
        server->on("PUT", "/api/store", StandInAnswer::error(422, "NPWP tidak valid"));
        StoreSettingsScreen* screen = open("retail");
        pressSave(screen);
        QCOMPARE(host->snackText(), QStringLiteral("NPWP tidak valid"));
        // Only the read of the store the save made first: no refresh after a refusal.
        QCOMPARE(server->requestsTo("GET", "/api/auth/me").size(), 1);
        QVERIFY(screen->findChild<QToolButton*>("saveButton")->isVisible());
    }

    void successIsShownEvenWhenTheRefreshFails()
    {
        // Fails just the read after the PUT. The change is already stored by then, so the message
        // has to report success.
        profileFails = true;
        StoreSettingsScreen* screen = open("retail");
        pressSave(screen);
        QVERIFY(settle([this] { return host->snackText() == "Pengaturan berhasil disimpan"; }));
        QCOMPARE(server->requestsTo("GET", "/api/auth/me").size(), 2);
    }

    // The back office took the change but the profile cannot be read again: the till follows the
    // saved store all the same (this screen's layout, the food court's own rates at the cart).
    void savedStoreHoldsWhenTheRefreshFails()
    {
        profileFails = true;
        StoreSettingsScreen* screen = open("retail");
        choose(screen, "food_court");
        QVERIFY(settle([this] { return host->snackText() == "Sistem diperbarui"; }));
        // One profile read in total for choosing a type, where a press of the save button makes
        // two.
        QCOMPARE(server->requestsTo("GET", "/api/auth/me").size(), 1);
        QCOMPARE(container->read(currentUserProvider)->store()->systemType(), QStringLiteral("food_court"));
        QVERIFY(screen->findChild<QRadioButton*>("mode_food_court")->isChecked());
        QVERIFY(shown(screen, "pb1Switch"));
        QVERIFY(!shown(screen, "proRetailSwitch"));

        auto* pb1 = screen->findChild<QLineEdit*>("pb1Field");
        pb1->setText(QStringLiteral("12.5"));
        QCOMPARE(pressSave(screen).value("tax_pb1").toDouble(), 12.5);
        QCOMPARE(host->snackText(), QStringLiteral("Pengaturan berhasil disimpan"));
        // The fees are worked out from the user the till holds. PB1 is 12.5 although the refresh
        // failed, so the save itself must have updated that user, and PPN keeps its stored 11.5.
        const EffectiveFees fees = effectiveFees(*container->read(currentUserProvider));
        QCOMPARE(fees.taxPb1, 12.5);
        QVERIFY(fees.isPb1Enabled);
        QCOMPARE(fees.taxPpn, 11.5);
    }

    // Head office changes settings while the screen is open; the owner changes another, the same
    // one, or the store cannot be read at save time.
    void saveGoesOverHeadOfficesStore_data()
    {
        QTest::addColumn<QJsonObject>("theirs");   // changed at head office after the screen opened
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<int>("answer");           // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QJsonObject>("expected"); // keys the PUT carries; empty: no PUT
        // These values differ from those the screen is given before the save, so a body built from
        // the screen's old values would fail. PPN, for example, is 0 on the screen and 11 here,
        // and 11 must be sent.
        const QJsonObject theirs{{"is_ppn_enabled", true}, {"tax_ppn", 11}, {"late_deduction_amount", 25000},
                                 {"membership_point_rate", 5000}};
        // The expected result of merging: head office's values plus the one field changed on this
        // screen.
        QJsonObject kept = theirs;
        kept.insert("company_name", "PT Maju Jaya");
        QTest::newRow("taxes and rates changed there, company name here: both kept") << theirs << 200 << -1 << kept;
        // Both sides change the same field, "PT Maju Bersama" there and "PT Maju Jaya" here. That
        // is the case that needs a question; confirming it leads to the same body as the row
        // without a clash.
        QJsonObject clash = theirs;
        clash.insert("company_name", "PT Maju Bersama");
        QTest::newRow("company name on both sides, mine when asked") << clash << 200 << 1 << kept;
        QTest::newRow("company name on both sides, cancelled") << clash << 200 << 0 << QJsonObject{};
        QTest::newRow("store read fails with 503: nothing sent") << theirs << 503 << -1 << QJsonObject{};
    }
    void saveGoesOverHeadOfficesStore()
    {
        QFETCH(QJsonObject, theirs);
        QFETCH(int, readStatus);
        QFETCH(int, answer);
        QFETCH(QJsonObject, expected);
        StoreSettingsScreen* screen = open("retail");
        // Sets the state the screen starts from and publishes it through the provider. The open
        // screen has to take it over, which the PPN field going from 11.5 to 0 confirms.
        serverStore.insert("is_ppn_enabled", false);
        serverStore.insert("tax_ppn", 0);
        serverStore.insert("late_deduction_amount", 0);
        serverStore.insert("membership_point_rate", 1000);
        setState(*container, currentUserProvider, std::optional<User>(User::fromJson(userJson()).value()));
        QCoreApplication::processEvents();
        QCOMPARE(screen->findChild<QLineEdit*>("ppnField")->text(), QStringLiteral("0"));
        // Changes the server's store alone, without touching the provider, so the screen can
        // notice it only through the read it makes when saving.
        for (auto it = theirs.begin(); it != theirs.end(); ++it)
            serverStore.insert(it.key(), it.value());
        // The fetched local hides the member of the same name, and it is the member that the
        // profile handler reads.
        this->readStatus = readStatus;
        screen->findChild<QLineEdit*>("companyNameField")->setText("PT Maju Jaya");
        host->messenger->hideCurrentSnackBar();
        // pressSave() is not used here because it waits for a message, while a clash first stops
        // at a question that has to be answered.
        QTest::mouseClick(screen->findChild<QToolButton*>("saveButton"), Qt::LeftButton);
        if (answer >= 0) {
            QVERIFY(settle([] { return modalDialog() != nullptr; }));
            // The question has to name head office's value, so the owner can see what would be
            // overwritten.
            QVERIFY(modalDialog()->findChild<QLabel*>("confirmMessage")->text().contains("PT Maju Bersama"));
            modalDialog()->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        // A cancelled save ends without a message, so for answer 0 the wait is only for the screen
        // to stop being busy.
        QVERIFY(settle([&] { return !screen->isBusy() && (answer == 0 || !host->snackText().isEmpty()); }));
        const auto puts = server->requestsTo("PUT", "/api/store");
        if (expected.isEmpty()) {
            QVERIFY(puts.isEmpty());
            if (readStatus != 200)
                QVERIFY2(host->snackText().contains("Server sibuk"), qPrintable(host->snackText()));
            return;
        }
        QCOMPARE(puts.size(), 1);
        const QJsonObject body = puts.first().jsonObject();
        // Compares just the keys under test; the body may carry others with their unchanged
        // values.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(body.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // Percentages take 0 to 100: a rate typed past either end is refused with its reason.
    void percentagesAreBounded_data()
    {
        // Both ends belong to the range: 0 and 100 are sent. "100,5" is read as 100.5 and lies
        // just outside, so it shows that the fraction is not dropped before the check.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("PPN -5") << "ppnField" << "-5" << false;
        QTest::newRow("PPN 150") << "ppnField" << "150" << false;
        QTest::newRow("PPN 100") << "ppnField" << "100" << true;
        QTest::newRow("PPN 0") << "ppnField" << "0" << true;
        QTest::newRow("PB1 -5") << "pb1Field" << "-5" << false;
        QTest::newRow("PB1 100,5") << "pb1Field" << "100,5" << false;
        QTest::newRow("commission 150") << "commissionRateField" << "150" << false;
    }
    void percentagesAreBounded()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        // The PPN field is shown for retail, PB1 and commission for a food court, so the type is
        // picked to have the tested field in use.
        StoreSettingsScreen* screen = open(field == "ppnField" ? "retail" : "food_court");
        auto* edit = screen->findChild<QLineEdit*>(field);
        edit->setText(typed);
        const QJsonObject body = pressSave(screen);
        if (sent) {
            QVERIFY(!body.contains("nothing"));
            return;
        }
        QVERIFY(server->requestsTo("PUT", "/api/store").isEmpty());
        // Message labels are named after their field, so "pb1Field" has "pb1FieldMessage". A new
        // percentage field needs the same naming to be tested here.
        auto* message = screen->findChild<QLabel*>(field + "Message");
        QVERIFY(message && !message->isHidden());
        QCOMPARE(message->text(), QStringLiteral("Masukkan persentase dari 0 sampai 100"));
    }

    void membershipLevelsOpenOnTop()
    {
        StoreSettingsScreen* screen = open("retail");
        auto* levels = screen->findChild<QPushButton*>("membershipLevelsButton");
        QVERIFY(!shown(screen, "membershipLevelsButton"));
        // Membership is off in the standard store, so the levels button starts hidden and this
        // click has to reveal it. click() also works on a tab that is not in front, where a
        // simulated mouse press would need the widget on screen.
        screen->findChild<QCheckBox*>("membershipSwitch")->click();
        QVERIFY(shown(screen, "membershipLevelsButton"));
        QVERIFY(shown(screen, "membershipSwitchInfo"));
        levels->click();
        QVERIFY(qobject_cast<MembershipLevelScreen*>(host->nav->top()));
    }
};

// Widgets need a full application object, so this uses the main that creates one, unlike a test
// without a GUI.
QTEST_MAIN(TestStoreSettingsScreen)
#include "tst_store_settings_screen.moc"
