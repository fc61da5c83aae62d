// Price changes: the records as the back office sends them, the change dialog (instant and
// scheduled saves, the local wall-clock "effective_at", failures that keep the entries) and the
// history with its cancel that posts only after the confirmation.

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimeEdit>

#include <cstdlib>
#include <ctime>

#include "features/product/catalogue_fixture.h"

#include "features/product/presentation/dialogs/change_price_dialog.h"
#include "features/product/presentation/screens/price_change_history_screen.h"
#include "features/store/settings_test_host.h"
#include "support/demo_back_office.h"

namespace {

product::Product productOf(qint64 id, const QString& name, double price)
{
    product::ProductFields f;
    f.id = id;
    f.storeId = 1;
    f.name = name;
    f.sku = QStringLiteral("SKU-%1").arg(id);
    f.price = price;
    f.categoryId = 1;
    return product::Product(f);
}

QJsonObject changeJson(int id, const char* status, double newPrice, QJsonValue product, QJsonValue oldPrice = {},
                       QJsonValue creator = {})
{
    QJsonObject o{{"id", id},
                  {"product_id", 1},
                  {"new_price", newPrice},
                  {"effective_at", "2026-02-01T09:00:00Z"},
                  {"status", status},
                  {"created_at", "2026-01-01T08:00:00Z"}};
    if (!product.isUndefined())
        o["product"] = product;
    if (!oldPrice.isUndefined())
        o["old_price"] = oldPrice;
    if (!creator.isUndefined())
        o["created_by"] = creator;
    return o;
}

QJsonObject productJson(int id, const char* name, double price)
{
    return QJsonObject{{"id", id}, {"store_id", 1}, {"name", name}, {"sku", "X"}, {"price", price}, {"category_id", 1}};
}

// The open dialog (parented to `owner`) that holds a child of type T.
template <class T>
T* pickerField(QWidget* owner)
{
    for (QDialog* d : owner->findChildren<QDialog*>(QStringLiteral("dateTimePicker")))
        if (d->isVisible())
            if (T* field = d->findChild<T*>())
                return field;
    return nullptr;
}

void acceptPicker(QWidget* field)
{
    auto* dialog = qobject_cast<QDialog*>(field->window());
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
}

void rejectPicker(QWidget* field)
{
    auto* dialog = qobject_cast<QDialog*>(field->window());
    dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
}

QLabel* cardLabel(QWidget* card, const char* name)
{
    return card->findChild<QLabel*>(QLatin1String(name));
}

} // namespace

class TestPriceChanges : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    std::unique_ptr<SettingsTestHost> host;

    void signIn() { setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok"))); }

    ChangePriceDialog* openDialog(QList<product::Product> products)
    {
        host = std::make_unique<SettingsTestHost>();
        auto* dialog = new ChangePriceDialog(*f->container, std::move(products), host->nav->home());
        dialog->open();
        return dialog;
    }

    QList<RecordedRequest> creates() const { return f->server->requestsTo("POST", "/api/products/price-changes"); }

private Q_SLOTS:
    void initTestCase()
    {
        // A zone far from the server's: the effective time must be sent as the wall clock shows it.
        qputenv("TZ", "America/New_York");
        tzset();
        applyAppTheme();
    }
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        host.reset();
        f->stop();
        f.reset();
    }

    void theHistoryReadsRecordsStrictly_data()
    {
        QTest::addColumn<QJsonValue>("record");
        QTest::addColumn<QString>("error");
        const QJsonObject good = changeJson(1, "pending", 25000, QJsonValue::Null);
        QJsonObject noProductId = good;
        noProductId.remove("product_id");
        QJsonObject textPrice = good;
        textPrice["new_price"] = "25000";
        QJsonObject badDate = good;
        badDate["effective_at"] = "tomorrow";
        QJsonObject noStatus = good;
        noStatus.remove("status");
        QTest::newRow("good") << QJsonValue(good) << QString();
        QTest::newRow("no product_id") << QJsonValue(noProductId) << QStringLiteral("product_id");
        QTest::newRow("price as text") << QJsonValue(textPrice) << QStringLiteral("new_price");
        QTest::newRow("date that does not parse") << QJsonValue(badDate) << QStringLiteral("effective_at");
        QTest::newRow("no status") << QJsonValue(noStatus) << QStringLiteral("status");
    }
    void theHistoryReadsRecordsStrictly()
    {
        QFETCH(QJsonValue, record);
        QFETCH(QString, error);
        // A good record before it: a bad record is left out and named, the good one still read.
        f->server->on("GET", "/api/products/price-changes",
                      StandInAnswer{200, QJsonArray{changeJson(9, "applied", 1000, QJsonValue::Null), record}});
        const auto result = await(f->products().getPriceChanges());
        QVERIFY_OK(result);
        if (error.isEmpty()) {
            QCOMPARE(result->size(), 2);
            QVERIFY(result->unreadable.isEmpty());
            QCOMPARE(result->at(1).effectiveAt().toUTC(), QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC));
        } else {
            QCOMPARE(result->size(), 1);
            QCOMPARE(result->unreadable.size(), 1);
            QVERIFY2(result->unreadable.first().startsWith("item 1 (id 1): ") && result->unreadable.first().contains(error),
                     qPrintable(result->unreadable.first()));
        }
    }

    void anInstantSaveSendsNullAndClosesWithTrue()
    {
        signIn();
        f->server->on("POST", "/api/products/price-changes", StandInAnswer{201, QJsonObject{}});
        // A list of exactly one product behaves as the one product.
        auto* dialog = openDialog({productOf(1, "Kopi Susu Gula Aren", 25000)});
        QCOMPARE(dialog->findChild<QLabel*>("changePriceSubtitle")->text(), QStringLiteral("Kopi Susu Gula Aren"));
        QCOMPARE(dialog->findChild<QLabel*>("currentPriceValue")->text(), QStringLiteral("Rp 25.000"));
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("25000"));
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !accepted.isEmpty(); }));
        QCOMPARE(creates().size(), 1);
        QCOMPARE(creates().first().jsonObject(),
                 (QJsonObject{{"product_ids", QJsonArray{1}}, {"new_price", 25000}, {"effective_at", QJsonValue::Null}}));
        QCOMPARE(host->snackText(), QStringLiteral("Harga diperbarui untuk 1 produk"));
    }

    // A product made on this device is priced under the id the server gives it: the save uploads
    // it first; while it cannot be uploaded nothing is sent and the dialog says why.
    void aProductMadeOfflineIsPricedUnderItsServerId()
    {
        signIn();
        f->useServer(false);
        signIn();
        const auto made = await(f->products().createProduct("Kopi Tubruk", "KT-1", 1, std::nullopt, std::nullopt, 18000));
        QVERIFY_OK(made);
        QVERIFY(made->id() < 0);
        const product::Product local = await(f->products().getProducts()).value().first();
        QVERIFY(local.clientId());

        // Still offline: refused before anything is sent, the entries stay.
        auto* dialog = openDialog({local});
        dialog->priceField()->setText(QStringLiteral("Rp20.000"));
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return host->snackText().startsWith(QStringLiteral("Not on the server yet: Kopi Tubruk")); }));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->saveButton()->isEnabled());

        // Online: the product goes up first (its POST), then the change names the server's id.
        host.reset();
        f->useServer(true);
        signIn();
        f->server->on("POST", "/api/products", [](const RecordedRequest& r) {
            QJsonObject p = r.jsonObject();
            p["id"] = 700;
            p["store_id"] = 1;
            return StandInAnswer{201, p};
        });
        f->server->on("POST", "/api/products/price-changes", StandInAnswer{201, QJsonObject{}});
        dialog = openDialog({local});
        dialog->priceField()->setText(QStringLiteral("Rp20.000"));
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !accepted.isEmpty(); }));
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(creates().size(), 1);
        QCOMPARE(creates().first().jsonObject().value("product_ids").toArray(), QJsonArray{700});
        // The product was already moved: a second change needs no upload.
        dialog = openDialog({local});
        dialog->priceField()->setText(QStringLiteral("Rp21.000"));
        QSignalSpy again(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !again.isEmpty(); }));
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(creates().last().jsonObject().value("product_ids").toArray(), QJsonArray{700});
        // And the repository itself never sends a local id.
        const VoidResult direct = await(f->products().createPriceChange({-5}, std::nullopt, 1000));
        QVERIFY(!direct);
        QCOMPARE(creates().size(), 2);
    }

    void aScheduledSaveSendsTheLocalWallClockTime()
    {
        signIn();
        f->clock->setNow(QDateTime(QDate(2025, 2, 20), QTime(16, 45)));
        f->server->on("POST", "/api/products/price-changes", StandInAnswer{201, QJsonObject{}});
        auto* dialog = openDialog({productOf(1, "A", 1000), productOf(2, "B", 2000), productOf(3, "C", 3000)});
        QCOMPARE(dialog->findChild<QLabel*>("changePriceSubtitle")->text(), QStringLiteral("3 Produk Terpilih"));
        QVERIFY(!dialog->findChild<QLabel*>("currentPriceValue"));
        QCOMPARE(dialog->priceField()->text(), QString());

        // Only "Rp": nothing is sent and nothing is said.
        dialog->priceField()->setFocus();
        QTest::keyClicks(dialog->priceField(), "Rp");
        dialog->saveButton()->click();
        QCoreApplication::processEvents();
        QVERIFY(creates().isEmpty());
        QCOMPARE(host->snackText(), QString());

        dialog->priceField()->clear();
        QTest::keyClicks(dialog->priceField(), "25000");
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("Rp 25.000"));
        dialog->scheduledTile()->click();
        QVERIFY(dialog->isScheduled());
        QVERIFY(dialog->effectiveTile()->isVisibleTo(dialog));
        // "&&" is shown as one "&"; a lone one would be hidden as a shortcut mark.
        QCOMPARE(dialog->effectiveTile()->text(), QStringLiteral("Pilih Tanggal && Waktu"));
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !host->snackText().isEmpty(); }));
        QCOMPARE(host->snackText(), QStringLiteral("Silakan pilih tanggal dan waktu"));
        QVERIFY(creates().isEmpty());

        // A day, then the time picker cancelled: still no time.
        dialog->effectiveTile()->click();
        QCalendarWidget* calendar = nullptr;
        QVERIFY(settle([&] { return (calendar = pickerField<QCalendarWidget>(dialog)) != nullptr; }));
        QCOMPARE(calendar->minimumDate(), QDate(2025, 2, 20));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 2, 20));
        calendar->setSelectedDate(QDate(2025, 3, 1));
        acceptPicker(calendar);
        QTimeEdit* time = nullptr;
        QVERIFY(settle([&] { return (time = pickerField<QTimeEdit>(dialog)) != nullptr; }));
        QCOMPARE(time->time(), QTime(16, 45));
        rejectPicker(time);
        QVERIFY(settle([&] { return pickerField<QTimeEdit>(dialog) == nullptr; }));
        QVERIFY(!dialog->effectiveTime());

        dialog->effectiveTile()->click();
        QVERIFY(settle([&] { return (calendar = pickerField<QCalendarWidget>(dialog)) != nullptr; }));
        calendar->setSelectedDate(QDate(2025, 3, 1));
        acceptPicker(calendar);
        QVERIFY(settle([&] { return (time = pickerField<QTimeEdit>(dialog)) != nullptr; }));
        time->setTime(QTime(14, 30));
        acceptPicker(time);
        QVERIFY(settle([&] { return dialog->effectiveTime().has_value(); }));
        QVERIFY(dialog->effectiveTile()->text().contains(QStringLiteral("01 Mar 2025")));
        QVERIFY(dialog->effectiveTile()->text().endsWith(QStringLiteral("14:30")));

        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !accepted.isEmpty(); }));
        const QJsonObject body = creates().first().jsonObject();
        QCOMPARE(body.value("effective_at").toString(), QStringLiteral("2025-03-01T14:30:00.000"));
        QCOMPARE(body.value("product_ids").toArray(), (QJsonArray{1, 2, 3}));
        QCOMPARE(body.value("new_price").toDouble(), 25000.0);
        QCOMPARE(host->snackText(), QStringLiteral("Perubahan harga dijadwalkan untuk 3 produk"));
    }

    void switchingBackToInstantSendsNoTimeAndAFailureKeepsTheEntries()
    {
        signIn();
        f->server->on("POST", "/api/products/price-changes", StandInAnswer::error(422, "new price too low"));
        auto* dialog = openDialog({productOf(1, "A", 1000)});
        dialog->priceField()->clear();
        dialog->priceField()->setFocus();
        QTest::keyClicks(dialog->priceField(), "500");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return creates().size() == 1 && !dialog->isBusy(); }));
        QVERIFY(dialog->isVisible());
        QVERIFY(host->snackText().contains("422"));  // the client's text of the failure
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("Rp 500"));
        QVERIFY(dialog->saveButton()->isEnabled());

        f->server->on("POST", "/api/products/price-changes", StandInAnswer{201, QJsonObject{}});
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !accepted.isEmpty(); }));
        QCOMPARE(creates().last().jsonObject().value("new_price").toDouble(), 500.0);
    }

    // The back office took the change but its answer was lost: the second press goes under the
    // same key, so no second change is scheduled (one the owner might not find to cancel).
    void aChangeWhoseAnswerWasLostIsScheduledOnce()
    {
        signIn();
        int calls = 0;
        f->server->on("POST", "/api/products/price-changes", [&calls](const RecordedRequest&) {
            return ++calls == 1 ? StandInAnswer::error(504, "Gateway Timeout") : StandInAnswer{201, QJsonObject{}};
        });
        auto* dialog = openDialog({productOf(1, "A", 1000)});
        dialog->priceField()->clear();
        dialog->priceField()->setFocus();
        QTest::keyClicks(dialog->priceField(), "13337");
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return creates().size() == 1 && !dialog->isBusy(); }));
        QVERIFY(dialog->isVisible());
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->saveButton()->click();
        QVERIFY(settle([&] { return !accepted.isEmpty(); }));
        QCOMPARE(creates().size(), 2);
        QVERIFY(!creates().at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(creates().at(1).header("Idempotency-Key"), creates().at(0).header("Idempotency-Key"));
    }

    void withoutATokenNothingIsSent()
    {
        f->server->on("POST", "/api/products/price-changes", StandInAnswer{201, QJsonObject{}});
        auto* dialog = openDialog({productOf(1, "A", 1000)});
        dialog->saveButton()->click();
        QCoreApplication::processEvents();
        QVERIFY(creates().isEmpty());
        QVERIFY(dialog->isVisible());
    }

    void theHistoryShowsBothTabsAsTheRowsSay()
    {
        signIn();
        const QJsonObject creator{{"id", 2}, {"username", "kasir"}, {"role", "cashier"}};
        f->server->on("GET", "/api/products/price-changes",
                      StandInAnswer{200, QJsonArray{
                                             changeJson(1, "pending", 25000, productJson(1, "Kopi", 20000)),
                                             changeJson(2, "applied", 25000, productJson(2, "Teh", 10000), 30000, creator),
                                             changeJson(3, "archived", 5000, QJsonValue::Null),
                                         }});
        host = std::make_unique<SettingsTestHost>();
        auto* screen = new PriceChangeHistoryScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QCOMPARE(screen->tabs()->tabText(0), QStringLiteral("Menunggu"));
        QCOMPARE(screen->tabs()->tabText(1), QStringLiteral("Riwayat"));

        const auto pending = screen->cards(0);
        QCOMPARE(pending.size(), 1);
        QCOMPARE(cardLabel(pending[0], "statusBadge")->text(), QStringLiteral("PENDING"));
        QCOMPARE(cardLabel(pending[0], "referencePrice")->text(), QStringLiteral("Rp 20.000"));
        QCOMPARE(cardLabel(pending[0], "priceArrow")->property("rise").toBool(), true);
        QCOMPARE(cardLabel(pending[0], "newPrice")->text(), QStringLiteral("Rp 25.000"));
        QVERIFY(cardLabel(pending[0], "effectiveTime"));
        QVERIFY(!cardLabel(pending[0], "creatorLine"));
        QVERIFY(pending[0]->findChild<QPushButton*>("cancelScheduleButton"));

        const auto history = screen->cards(1);
        QCOMPARE(history.size(), 2);
        // Applied with an old price: that price is the reference, and a lower new one falls.
        QCOMPARE(cardLabel(history[0], "referencePrice")->text(), QStringLiteral("Rp 30.000"));
        QCOMPARE(cardLabel(history[0], "priceArrow")->property("rise").toBool(), false);
        QCOMPARE(cardLabel(history[0], "creatorLine")->text(), QStringLiteral("Oleh: kasir"));
        QVERIFY(!cardLabel(history[0], "effectiveTime"));
        QVERIFY(!history[0]->findChild<QPushButton*>("cancelScheduleButton"));
        // Unknown status, no product.
        QCOMPARE(cardLabel(history[1], "statusBadge")->text(), QStringLiteral("ARCHIVED"));
        QCOMPARE(cardLabel(history[1], "statusBadge")->property("badgeColor").value<QColor>(), QColor(0xFF6B7280));
        QCOMPARE(cardLabel(history[1], "productName")->text(), QStringLiteral("Produk Tidak Dikenal"));
        QCOMPARE(cardLabel(history[1], "productPicture")->property("placeholder").toBool(), true);
        QCOMPARE(cardLabel(history[1], "referencePrice")->text(), QStringLiteral("Rp 0"));
        saveScreenshot(host->window, "price_change_history");
    }

    // A record that does not read is named above the tabs; the others are shown.
    void aRecordThatDoesNotReadIsNamed()
    {
        signIn();
        QJsonObject bad = changeJson(1, "pending", 25000, QJsonValue::Null);
        bad.remove("product_id");
        f->server->on("GET", "/api/products/price-changes",
                      StandInAnswer{200, QJsonArray{bad, changeJson(2, "pending", 27000, QJsonValue::Null)}});
        host = std::make_unique<SettingsTestHost>();
        auto* screen = new PriceChangeHistoryScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QVERIFY(!screen->findChild<QLabel*>("errorView")->isVisibleTo(screen));
        QCOMPARE(screen->changes().size(), 1);
        QCOMPARE(screen->changes().first().id(), 2);
        auto* note = screen->findChild<QLabel*>("unreadablePriceChanges");
        QVERIFY(note->isVisibleTo(screen));
        QVERIFY2(note->text().startsWith(QStringLiteral("1 perubahan harga tidak dapat dibaca dan tidak ditampilkan: item 0 (id 1): "))
                     && note->text().contains("product_id"),
                 qPrintable(note->text()));
    }

    void emptyTabsSayNothingIsThereAndARefreshReloads()
    {
        signIn();
        f->server->on("GET", "/api/products/price-changes", StandInAnswer{200, QJsonValue::Null});
        host = std::make_unique<SettingsTestHost>();
        auto* screen = new PriceChangeHistoryScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QCOMPARE(screen->findChildren<QLabel*>("emptyText").size(), 2);
        QVERIFY(screen->tabs()->widget(0)->findChild<QLabel*>("emptyText")->text() == QStringLiteral("Tidak ada perubahan tertunda"));
        QVERIFY(screen->tabs()->widget(1)->findChild<QLabel*>("emptyText")->text() == QStringLiteral("Riwayat tidak ditemukan"));
        screen->findChild<QToolButton*>("refreshButton")->click();
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/products/price-changes").size() == 2 && !screen->isFetching(); }));
    }

    // The back office cancelled the change, then its answer was lost (a gateway's 504): the failure
    // is said and the list read again shows it cancelled, with no second cancel on offer.
    void aCancelWhoseAnswerWasLostShowsTheChangeAsItStands()
    {
        signIn();
        QJsonArray changes{changeJson(4, "pending", 13337.5, productJson(1, "Kopi", 12000))};
        f->server->on("GET", "/api/products/price-changes", [&changes](const RecordedRequest&) { return StandInAnswer{200, changes}; });
        f->server->on("POST", "/api/products/price-changes/4/cancel", [&changes](const RecordedRequest&) {
            changes = {changeJson(4, "cancelled", 13337.5, productJson(1, "Kopi", 12000))};
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        host = std::make_unique<SettingsTestHost>();
        auto* screen = new PriceChangeHistoryScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QCOMPARE(screen->cards(0).size(), 1);
        const int reads = f->server->requestsTo("GET", "/api/products/price-changes").size();
        screen->cards(0).first()->findChild<QPushButton*>("cancelScheduleButton")->click();
        QDialog* confirm = nullptr;
        QVERIFY(settle([&] { return (confirm = screen->findChild<QDialog*>("confirmDialog")) && confirm->isVisible(); }));
        confirm->findChild<QPushButton*>("confirmButton")->click();
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/products/price-changes").size() == reads + 1 && !screen->isFetching(); }));
        QVERIFY(screen->cards(0).isEmpty());
        QCOMPARE(cardLabel(screen->cards(1).first(), "statusBadge")->text(), QStringLiteral("CANCELLED"));
        QVERIFY(host->messenger->currentSnackBar());
        QCOMPARE(host->messenger->currentSnackBar()->kind(), SnackBarKind::Error);
        QCOMPARE(f->server->requestsTo("POST", "/api/products/price-changes/4/cancel").size(), 1);
    }

    // The demo back office: a scheduled change waits as pending; "Keep" sends nothing, "Cancel
    // Change" posts the cancel and the list is read again in place.
    void cancelPostsOnlyAfterTheConfirmation()
    {
        f->server->enableDemoData();
        f->useServer(true, true);
        const QJsonObject credentials{{"username", "owner"}, {"password", "owner123"}};
        const auto login = await(f->container->read(dioProvider)->post("/auth/login", credentials));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
        await(f->products().fetchAndStoreProducts(std::nullopt));  // the catalogue the changes name
        QVERIFY_OK(await(f->products().createPriceChange({1}, QDateTime(QDate(2027, 1, 5), QTime(8, 0)), 27000)));
        // The back office takes only a time without a zone.
        QVERIFY(!await(f->container->read(dioProvider)->post(
            "/products/price-changes",
            QJsonObject{{"product_ids", QJsonArray{1}}, {"new_price", 1000}, {"effective_at", "2027-01-05T08:00:00Z"}})));

        host = std::make_unique<SettingsTestHost>();
        auto* screen = new PriceChangeHistoryScreen(*f->container);
        host->nav->push(screen);
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QCOMPARE(screen->cards(0).size(), 1);
        const qint64 id = screen->cards(0).first()->property("changeId").toLongLong();
        QCOMPARE(cardLabel(screen->cards(0).first(), "productName")->text(), QStringLiteral("Nasi Goreng Spesial"));
        const QString cancelPath = QStringLiteral("/api/products/price-changes/%1/cancel").arg(id);

        auto answer = [&](const char* button) {
            screen->cards(0).first()->findChild<QPushButton*>("cancelScheduleButton")->click();
            QDialog* confirm = nullptr;
            QVERIFY(settle([&] { return (confirm = screen->findChild<QDialog*>("confirmDialog")) && confirm->isVisible(); }));
            QCOMPARE(confirm->findChild<QLabel*>("confirmMessage")->text(),
                     QStringLiteral("Perubahan harga yang tertunda ini tidak akan diterapkan."));
            confirm->findChild<QPushButton*>(QLatin1String(button))->click();
            QVERIFY(settle([&] { return screen->findChild<QDialog*>("confirmDialog") == nullptr; }));
        };
        answer("cancelButton");  // "Tetap Simpan"
        QCOMPARE(f->server->requestsTo("POST", cancelPath).size(), 0);

        const int reads = f->server->requestsTo("GET", "/api/products/price-changes").size();
        answer("confirmButton");  // "Batalkan Perubahan"
        QVERIFY(settle([&] { return screen->cards(0).isEmpty() && !screen->isFetching(); }));
        QCOMPARE(f->server->requestsTo("POST", cancelPath).size(), 1);
        QCOMPARE(f->server->requestsTo("GET", "/api/products/price-changes").size(), reads + 1);
        QVERIFY(!screen->isLoading());  // reloaded in place, no full-screen spinner
        QCOMPARE(cardLabel(screen->cards(1).first(), "statusBadge")->text(), QStringLiteral("CANCELLED"));
        QCOMPARE(host->snackText(), QStringLiteral("Perubahan harga dibatalkan"));
    }
};

QTEST_MAIN(TestPriceChanges)
#include "tst_price_changes.moc"
