/*
 * Drives real purchase receipt widgets with clicks and keystrokes, then checks what they show and
 * the JSON that reaches a scripted server. The fixture supplies the container, server and window;
 * init() adds a factory whose cameras the tests can command, and the member nextProduct answers
 * for the product chooser. A receipt test signs in, opens the screen, chooses a supplier, adds
 * lines and confirms. A navigation depth of 1 afterwards means the screen has closed. The sheet
 * tests skip the receipt screen and open the serial or batch sheet directly, reading its result
 * from a callback.
 */
#include <QClipboard>
// The purchase receipt screen with its serial and batch sheets, the supplier picker and the
// camera scanner (a scripted camera), against the stand-in back office.

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "core/widgets/dialogs.h"
#include "features/product/presentation/screens/mobile_scanner_screen.h"
#include "features/product/services/barcode_scanner.h"
#include "features/purchasing/presentation/batch_input_sheet.h"
#include "features/purchasing/presentation/purchase_receipt_screen.h"
#include "features/purchasing/presentation/serial_input_sheet.h"
#include "features/purchasing/presentation/supplier_picker.h"
#include "features/purchasing/purchasing_fixture.h"
#include "support/till_sizes.h"

namespace {

// A camera that reads whatever the test shows it.
class ScriptedCamera final : public BarcodeScanner {
public:
    // Set by the scanner page through start() and stop(). Tests poll it to learn that the page is
    // up before they show a code.
    bool running = false;
    void start() override { running = true; }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // From here on the camera gives fixed answers: no error, no torch, and an empty preview image.
    // The scanner page therefore opens without hardware.
    std::optional<QString> error() const override { return std::nullopt; }
    TorchState torchState() const override { return TorchState::Unavailable; }
    void toggleTorch() override {}
    void switchCamera() override {}
    void setScanWindow(const QRectF&, const QSize&) override {}
    QImage previewFrame() const override { return {}; }
    // Emits the signal on the spot, as a list holding one code, and does not look at running. Wait
    // for running first, so that the page has started the camera before the code arrives.
    void show(const QString& code) { Q_EMIT detected({ScannedCode{code, QStringLiteral("Code128")}}); }
};

// Builds a product with just the fields the receipt looks at. No branch means the product may be
// received anywhere: "Susu" has none and is accepted for branch 1, while "Milik Bogor" with branch
// 2 is refused there. The branch name appears in that refusal.
product::Product productOf(qint64 id, const QString& name, double price, std::optional<qint64> branch = std::nullopt,
                           bool serial = false, bool batch = false, std::optional<QString> branchName = std::nullopt)
{
    product::ProductFields f;
    f.id = id;
    f.name = name;
    f.price = price;
    f.branchId = branch;
    f.branchName = branchName;
    f.hasSerialNumber = serial;
    f.hasBatchNumber = batch;
    return product::Product(f);
}

// Finds the open sheet whose content is a W, or returns null. Events are processed first so that a
// sheet just asked for can appear. A hidden sheet (one covered by the camera page) or a finished
// one does not count, so the same call also serves to check that a sheet has gone.
template <class W>
W* openSheetContent()
{
    QCoreApplication::processEvents();
    for (auto* sheet : QApplication::allWidgets())
        if (auto* s = qobject_cast<ModalBottomSheet*>(sheet); s && s->isVisible() && !s->isFinished())
            if (auto* w = qobject_cast<W*>(s->content()))
                return w;
    return nullptr;
}

} // namespace

class TestPurchaseReceipt : public QObject {
    Q_OBJECT
    PurchasingFixture f;
    // The scanner page owns the camera through a unique_ptr, and this pointer just watches it. It
    // is null until a page asks the factory for a camera and becomes null again when that camera
    // is destroyed, hence the "camera &&" in the waits.
    QPointer<ScriptedCamera> camera;
    // What the product chooser will answer. An empty value stands for a chooser closed without a
    // choice.
    std::optional<product::Product> nextProduct;

    PurchaseReceiptScreen* openScreen(const QString& role = QStringLiteral("manager"), std::optional<qint64> branch = 1)
    {
        // Sign in before the screen is built, since the user's branch decides whether it has a
        // branch selector: none for branch 1, one for a user without a branch.
        f.signIn(role, branch);
        auto* screen = f.push(new PurchaseReceiptScreen(*f.container));
        // Replaces the product search with an immediate answer. nextProduct is read when the
        // chooser is called, not when it is installed, so one screen can be given a different
        // product for each pick.
        screen->setProductChooser([this](QWidget*) -> QCoro::Task<std::optional<product::Product>> {
            const std::optional<product::Product> p = nextProduct;
            co_return p;
        });
        return screen;
    }

    // Sets the chooser's answer, then clicks the line's product field. The line must already exist
    // through addItemButton(). The answer comes without waiting, so one round of events is enough
    // for the line to take the product or refuse it.
    void pickProduct(PurchaseReceiptScreen* screen, int line, const product::Product& p)
    {
        nextProduct = p;
        QTest::mouseClick(screen->line(line).product, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Opens the picker, waits until the suppliers have loaded and picks by accessible name. A name
    // that is not in the list chooses nothing, and the last wait fails. The helper returns void
    // because QVERIFY leaves the function with a plain return.
    void chooseSupplier(PurchaseReceiptScreen* screen, const QString& name)
    {
        QTest::mouseClick(screen->supplierField(), Qt::LeftButton);
        auto* picker = qobject_cast<SupplierPicker*>(modalDialog());
        QVERIFY(picker);
        QVERIFY(settle([&] { return picker->view() == SupplierPicker::View::List; }));
        for (int i = 0; i < picker->cards().size(); ++i)
            if (picker->cards().at(i)->accessibleName() == name)
                picker->choose(i);
        QVERIFY(settle([&] { return screen->supplierField()->text() == name; }));
    }

    // Types into the sheet's fields and saves.
    void fillSerials(PurchaseReceiptScreen* screen, int line, const QStringList& serials)
    {
        // The line needs a whole quantity before this click, because the sheet has one row per
        // unit. Pass no more serials than units: with quantity 4, fields 0 to 3 exist. setText
        // replaces whatever a row already held.
        screen->line(line).serialButton->click();
        auto* sheet = openSheetContent<SerialInputSheet>();
        QVERIFY(sheet);
        for (int i = 0; i < serials.size(); ++i)
            sheet->field(i)->setText(serials.at(i));
        sheet->saveButton()->click();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    // QtTest runs this before each test function and again for each data row, so no row sees the
    // requests, camera or product of the one before.
    void init()
    {
        // The raw pointer is taken before ownership moves to the caller, as this is the one moment
        // the test can get hold of the camera. A later scan makes a new camera and overwrites the
        // pointer.
        f.setUp({barcodeScannerFactoryProvider.overrideWithValue(BarcodeScannerFactory([this]() -> std::unique_ptr<BarcodeScanner> {
            auto c = std::make_unique<ScriptedCamera>();
            camera = c.get();
            return c;
        }))});
        nextProduct.reset();
        // Default answers for the routes most receipts need. A test that calls on() again for the
        // same method and path replaces them, as the long names and the refused receipt do.
        f.server->on("GET", "/api/suppliers",
                     StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"name", "PT Sumber"}},
                                                   QJsonObject{{"id", 6}, {"name", "CV Lain"}}}});
        f.server->on("POST", "/api/purchase/receipts", StandInAnswer{201, QJsonObject{{"id", 1}}});
    }
    void cleanup() { f.tearDown(); }

    void aValidReceiptPostsItAllAndCloses()
    {
        auto* screen = openScreen();
        QVERIFY(!screen->branchSelector());  // the user's own branch receives
        QVERIFY(screen->emptyLinesBox()->isVisible());
        chooseSupplier(screen, "CV Lain");
        QTest::keyClicks(screen->referenceField(), "INV-77");
        // A serial-tracked line filled partly from the camera.
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(11, "Router X", 350000, 1, true));
        QCOMPARE(screen->line(0).cost->text(), QStringLiteral("Rp 350.000"));
        // The quantity has to come before the serial button: 2 units give the sheet its 2 rows.
        QTest::keyClicks(screen->line(0).quantity, "2");
        QCOMPARE(screen->lineCountLabel()->text(), QStringLiteral("1 Item"));
        screen->line(0).serialButton->click();
        auto* sheet = openSheetContent<SerialInputSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->rowCount(), 2);
        // The title stands out from the rows whether the font is sized in points or pixels.
        auto titleStandsOut = [](QWidget* s, const char* name) {
            // fontInfo() reports the size in pixels whichever unit the font was set in.
            // QFont::pixelSize() would give -1 for a font sized in points, and the comparison
            // would mean nothing.
            auto* title = s->findChild<QLabel*>(QString::fromLatin1(name));
            return title && title->font().bold() && title->fontInfo().pixelSize() > s->fontInfo().pixelSize();
        };
        QVERIFY(titleStandsOut(sheet, "serialTitle"));
        sheet->field(0)->setText(QStringLiteral("SN-A"));
        // Scanning row 1 puts the camera page over the sheet, which hides but stays alive. When a
        // code arrives the page closes, the code lands in the row that asked for it, and the sheet
        // returns with "SN-A" still in row 0.
        sheet->scanButton(1)->click();
        QVERIFY(settle([&] { return camera && camera->running; }));
        QVERIFY(!ModalBottomSheet::of(sheet)->isVisible());  // the camera page shows, not the sheet
        camera->show(QStringLiteral("SN-B"));
        QVERIFY(settle([&] { return sheet->field(1)->text() == QStringLiteral("SN-B"); }));
        QVERIFY(ModalBottomSheet::of(sheet)->isVisible());
        saveScreenshot(f.host->window, "purchase_receipt_serial_sheet");
        sheet->saveButton()->click();
        // "complete" is true when the number of serials equals the quantity, here 2 of 2.
        QVERIFY(settle([&] { return screen->line(0).serialButton->property("complete").toBool(); }));
        QVERIFY(screen->line(0).serialButton->text().startsWith(QStringLiteral("2 Seri Diatur")));
        // An untracked line with a typed cost, and a batch line without expiry.
        screen->addItemButton()->click();
        pickProduct(screen, 1, productOf(12, "Kabel", 1000));
        QVERIFY(screen->line(1).trackingRow->isHidden());
        QTest::keyClicks(screen->line(1).quantity, "2.5");
        // Picking the product has already filled in its price of 1000, so the field is emptied
        // before another cost is typed. Keys sent after the old text would be added to it.
        screen->line(1).cost->clear();
        QTest::keyClicks(screen->line(1).cost, "15000");
        QCOMPARE(screen->line(1).cost->text(), QStringLiteral("Rp 15.000"));
        screen->addItemButton()->click();
        pickProduct(screen, 2, productOf(13, "Susu", 20000, std::nullopt, false, true));
        QTest::keyClicks(screen->line(2).quantity, "1");
        screen->line(2).batchButton->click();
        auto* batch = openSheetContent<BatchInputSheet>();
        QVERIFY(batch);
        QVERIFY(titleStandsOut(batch, "batchTitle"));
        QTest::keyClicks(batch->batchField(), "B-9");
        batch->saveButton()->click();
        QVERIFY(settle([&] { return screen->line(2).batchButton->property("complete").toBool(); }));
        // The dash in brackets stands where the expiry date would be. With no date the posted item
        // has no expiry key at all, as the comparison below shows.
        QVERIFY(screen->line(2).batchButton->text().startsWith(QStringLiteral("B-9 (-)")));
        // 2 × 350.000 + 2,5 × 15.000 + 1 × 20.000 = 700.000 + 37.500 + 20.000 = 757.500.
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Rp 757.500"));
        saveScreenshot(f.host->window, "purchase_receipt_form");
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
        QCOMPARE(f.snack(), QStringLiteral("Penerimaan dicatat dan stok diperbarui"));
        const auto posts = f.server->requestsTo("POST", "/api/purchase/receipts");
        QCOMPARE(posts.size(), 1);
        // The whole body is compared, so an extra key fails as surely as a missing one. Serials
        // appear just on the serial line, a batch number just on the batch line, and the items
        // keep the order in which they were added.
        const QJsonArray items{
            QJsonObject{{"product_id", 11}, {"quantity", 2.0}, {"cost_price", 350000.0}, {"serial_numbers", QJsonArray{"SN-A", "SN-B"}}},
            QJsonObject{{"product_id", 12}, {"quantity", 2.5}, {"cost_price", 15000.0}},
            QJsonObject{{"product_id", 13}, {"quantity", 1.0}, {"cost_price", 20000.0}, {"batch_number", "B-9"}}};
        QCOMPARE(posts.first().jsonObject(), (QJsonObject{{"supplier_id", 6}, {"branch_id", 1}, {"reference_no", "INV-77"},
                                                          {"note", ""}, {"items", items}}));
    }

    // A catalogue price with half a rupiah: the cost field shows whole rupiah, and the total and the
    // receipt sent use that same shown cost, not the hidden half. The quantity, typed or pasted,
    // reads as the stock sheets read it: dots group thousands, a comma starts the fraction.
    void quantityReadsAsTheSheets_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("total");
        // The totals are worked out at 13.338, the shown cost: 1500 × 13.338 = 20.007.000, where
        // the price of 13.337,5 would give 20.006.250. 0,333 × 13.338 = 4.441,554 shows as 4.442.
        // "1.500" is a thousands group, but the dot in "2.5" has one digit after it and so starts
        // a fraction.
        const QList<std::tuple<const char*, double, const char*>> rows{
            {"1.500", 1500.0, "Rp 20.007.000"},  {"4,5", 4.5, "Rp 60.021"},     {"2.5", 2.5, "Rp 33.345"},
            {"0,333", 0.333, "Rp 4.442"},        {"1.250,5", 1250.5, "Rp 16.679.169"},
        };
        for (const auto& [text, quantity, total] : rows)
            for (const bool paste : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(text), paste ? "pasted" : "typed")))
                    << QString::fromUtf8(text) << paste << quantity << QString::fromUtf8(total);
    }
    void quantityReadsAsTheSheets()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(double, quantity);
        QFETCH(QString, total);
        auto* screen = openScreen();
        chooseSupplier(screen, "PT Sumber");
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(21, "Tepung", 13337.5));
        screen->line(0).quantity->setFocus();
        // Pasting changes the field once, while typing "1.500" passes through "1.5" and "1.50".
        // Both must end at the same quantity, so an interim reading must not alter the text that
        // follows.
        if (pasted) {
            QApplication::clipboard()->setText(typed);
            screen->line(0).quantity->paste();
        } else {
            QTest::keyClicks(screen->line(0).quantity, typed);
        }
        QCOMPARE(screen->line(0).cost->text(), QStringLiteral("Rp 13.338"));
        QCOMPARE(screen->totalLabel()->text(), total);
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
        const QJsonObject item =
            f.server->requestsTo("POST", "/api/purchase/receipts").last().jsonObject().value("items").toArray().first().toObject();
        QCOMPARE(item.value("quantity").toDouble(), quantity);
        QCOMPARE(item.value("cost_price"), QJsonValue(13338.0));
    }

    // Typing after the cost the product brought ("Rp 4.000" then "2500") gives a text the amount
    // reading refuses: the field says why and Confirm refuses the line, where it once booked it at
    // Rp 0. The cost typed again reads and is sent.
    void aRefusedCostIsShownAndNotBookedAsNothing()
    {
        auto* screen = openScreen();
        chooseSupplier(screen, "PT Sumber");
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(4, "Air Mineral 600 ml", 4000));
        QTest::keyClicks(screen->line(0).quantity, "10");
        QLineEdit* cost = screen->line(0).cost;
        QCOMPARE(cost->text(), QStringLiteral("Rp 4.000"));
        cost->setFocus();
        // Moves the cursor to the end with nothing selected, so the keys are added after "Rp
        // 4.000" instead of replacing it.
        cost->end(false);
        QTest::keyClicks(cost, "2500");
        auto* refusal = screen->findChild<QLabel*>(QStringLiteral("amountRefusal"));
        QVERIFY(refusal);
        QVERIFY(refusal->isVisible());
        QVERIFY(!refusal->text().isEmpty());
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Silakan perbaiki detail item"); }));
        QVERIFY(f.server->requestsTo("POST", "/api/purchase/receipts").isEmpty());

        // With the old text selected, the first key replaces it and "2500" is read alone. The
        // total then becomes 10 × 2.500 = 25.000.
        cost->selectAll();
        QTest::keyClicks(cost, "2500");
        QCOMPARE(cost->text(), QStringLiteral("Rp 2.500"));
        QVERIFY(!refusal->isVisible());
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Rp 25.000"));
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
        const QJsonObject item =
            f.server->requestsTo("POST", "/api/purchase/receipts").last().jsonObject().value("items").toArray().first().toObject();
        QCOMPARE(item.value("cost_price"), QJsonValue(2500.0));
    }

    // A line whose total passes the bound of every amount is refused with its reason.
    void aLineTotalPastTheBoundIsRefused()
    {
        auto* screen = openScreen();
        chooseSupplier(screen, "PT Sumber");
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(21, "Tepung", 999999999999.0));
        QTest::keyClicks(screen->line(0).quantity, "250.000");
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack().startsWith(QStringLiteral("Total baris terlalu besar")); }));
        QVERIFY(f.server->requestsTo("POST", "/api/purchase/receipts").isEmpty());
    }

    // At a till's size, long supplier and product names show from their first letters (whole in
    // the tooltip), nothing scrolls sideways, and Confirm stays in view.
    void longNamesFitATill_data() { addTillSizeRows(); }
    void longNamesFitATill()
    {
        QFETCH(QSize, size);
        const QString product = QStringLiteral("Tepung Terigu Protein Tinggi Cakra Kembar Kemasan Karung Besar 25 kg untuk "
                                               "Roti Manis dan Roti Tawar Gudang Utama Cabang Bekasi Timur");
        f.server->on("GET", "/api/suppliers",
                     StandInAnswer{200, QJsonArray{QJsonObject{{"id", 4}, {"name", "PT Sumber Makmur Sejahtera Abadi Jaya "
                                                                                   "Sentosa Distribusi Bahan Pokok Nusantara Raya Cabang Jawa Barat"}}}});
        // The window takes the till's size before the screen is built, so the layout is made for
        // that size from the start.
        f.host->window.resize(size);
        auto* screen = openScreen();
        chooseSupplier(screen, "PT Sumber Makmur Sejahtera Abadi Jaya Sentosa Distribusi Bahan Pokok Nusantara Raya Cabang Jawa Barat");
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(21, product, 13337.5, std::nullopt, true, true));
        QCoreApplication::processEvents();
        saveScreenshot(f.host->window, QStringLiteral("purchase_receipt_till_%1x%2").arg(size.width()).arg(size.height()));
        // QLineEdit leaves its cursor at the end after setText and scrolls a long text to its
        // tail. A cursor at 0 is what brings the first letters into view.
        for (QLineEdit* field : {screen->supplierField(), screen->line(0).product}) {
            QCOMPARE(field->cursorPosition(), 0);
            QCOMPARE(field->toolTip(), field->text());
        }
        // Maps the widget's corner into the window and asks for its whole rectangle, so a button
        // half cut off at the edge fails too.
        auto inView = [](QWidget* w) {
            QWidget* top = w->window();
            return top->rect().contains(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
        };
        auto* scroll = screen->findChild<QScrollArea*>();
        // A maximum of 0 means the content is no wider than the view.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY(inView(screen->confirmButton()));
        QVERIFY(inView(screen->totalLabel()));
    }

    // Walks one screen through its refusals in turn, mending each fault before provoking the next.
    // The order matters: each message can show up only once the checks that speak before it are
    // satisfied.
    void theScreenRefusesWhatTheChecksRefuse()
    {
        auto* screen = openScreen();
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Silakan pilih pemasok"));
        chooseSupplier(screen, "PT Sumber");
        screen->addItemButton()->click();
        // A product of another branch leaves the line as it was.
        pickProduct(screen, 0, productOf(20, "Milik Bogor", 5000, 2, false, false, QStringLiteral("Cabang Bogor")));
        QCOMPARE(f.snack(), QStringLiteral("Produk milik cabang Cabang Bogor, tidak dapat digunakan dalam operasi ini."));
        // A productId of 0 marks a line that has no product yet.
        QCOMPARE(screen->line(0).data.productId, 0);
        QVERIFY(screen->line(0).product->text().isEmpty());
        pickProduct(screen, 0, productOf(21, "HP Y", 2000000, std::nullopt, true));
        // Half a unit of a serial-tracked product: nothing to scan, and Confirm refuses it.
        QTest::keyClicks(screen->line(0).quantity, "0.5");
        screen->line(0).serialButton->click();
        QCOMPARE(f.snack(), QStringLiteral("Silakan masukkan kuantitas terlebih dahulu"));
        QVERIFY(!openSheetContent<SerialInputSheet>());
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Item berseri harus diterima dalam jumlah bulat"));
        // Three serials, then a fourth unit: orange count and the count message.
        screen->line(0).quantity->setText(QStringLiteral("3"));
        fillSerials(screen, 0, {"S1", "S2", "S3"});
        QVERIFY(screen->line(0).serialButton->property("complete").toBool());
        screen->line(0).quantity->setText(QStringLiteral("4"));
        QVERIFY(!screen->line(0).serialButton->property("complete").toBool());
        QCOMPARE(screen->line(0).serialButton->text(), QStringLiteral("3 Seri Diatur"));
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Jumlah seri (3) harus sesuai dengan kuantitas (4)"));
        // Four serials now match the quantity of 4, so the count check passes and the repeated S1
        // is what gets reported.
        fillSerials(screen, 0, {"S1", "S2", "S3", "S1"});
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Nomor seri S1 dimasukkan lebih dari sekali"));
        // Checked before the server's answer is changed, to show that the refusals so far came
        // from the screen itself and sent nothing.
        QVERIFY(f.server->requestsTo("POST", "/api/purchase/receipts").isEmpty());
        // A refusal by the back office keeps everything for another try.
        fillSerials(screen, 0, {"S1", "S2", "S3", "S4"});
        f.server->on("POST", "/api/purchase/receipts", StandInAnswer::error(422, "Periode sudah ditutup"));
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Periode sudah ditutup"); }));
        QVERIFY(screen->confirmButton()->isEnabled());
        QCOMPARE(screen->lineCount(), 1);
        QCOMPARE(f.host->nav->top(), screen);
        // Removing the line takes it out at once.
        screen->line(0).remove->click();
        QCOMPARE(screen->lineCount(), 0);
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Rp 0"));
    }

    void aUserWithoutABranchChoosesTheReceivingBranch()
    {
        f.server->on("GET", "/api/branches",
                     StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"store_id", 1}, {"name", "Pusat"}},
                                                   QJsonObject{{"id", 2}, {"store_id", 1}, {"name", "Bogor"}}}});
        auto* screen = openScreen(QStringLiteral("owner"), std::nullopt);
        QVERIFY(screen->branchSelector());
        QVERIFY(settle([&] { return screen->branchSelector()->count() == 2; }));
        // Index -1 means no branch is chosen in advance. The user must pick one before a product
        // that belongs to a branch can be judged, so the pick below is refused and the line stays
        // empty.
        QCOMPARE(screen->branchSelector()->currentIndex(), -1);
        chooseSupplier(screen, "PT Sumber");
        screen->addItemButton()->click();
        pickProduct(screen, 0, productOf(30, "Milik Bogor", 5000, 2, false, false, QStringLiteral("Bogor")));
        QCOMPARE(f.snack(), QStringLiteral("Silakan pilih cabang penerima"));
        QCOMPARE(screen->line(0).data.productId, 0);
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Silakan pilih cabang penerima"));
        // The selector follows the order of the server's answer: index 0 is "Pusat" with id 1,
        // index 1 is "Bogor" with id 2, the branch this product belongs to.
        screen->branchSelector()->setCurrentIndex(1);
        pickProduct(screen, 0, productOf(30, "Milik Bogor", 5000, 2, false, false, QStringLiteral("Bogor")));
        QTest::keyClicks(screen->line(0).quantity, "1");
        // Changing the branch afterwards makes the line one of another branch.
        screen->branchSelector()->setCurrentIndex(0);
        screen->confirmButton()->click();
        QCOMPARE(f.snack(), QStringLiteral("Produk milik cabang Bogor, tidak dapat digunakan dalam operasi ini."));
        // The line kept its product through the refusal, so going back to its branch is enough for
        // Confirm to succeed.
        screen->branchSelector()->setCurrentIndex(1);
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
        QCOMPARE(f.server->requestsTo("POST", "/api/purchase/receipts").first().jsonObject().value("branch_id"),
                 QJsonValue(2));
    }

    // The back office stored the receipt, then the answer was lost (a gateway's 504). Confirm again
    // sends it under the same key, so a back office that keys receipts adds the stock once; a
    // changed receipt, or the same one from a new screen in the same second, is a new receipt.
    void aReceiptWhoseAnswerWasLostIsHeldOnce_data()
    {
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<int>("held");
        // "held" is how many receipts the back office should have stored after two posts: 1 when
        // the second carries the first one's key, 2 when it counts as new.
        QTest::newRow("unchanged") << "unchanged" << 1;
        QTest::newRow("quantity changed") << "changed" << 2;
        QTest::newRow("new screen") << "new screen" << 2;
    }
    void aReceiptWhoseAnswerWasLostIsHeldOnce()
    {
        QFETCH(QString, repeat);
        QFETCH(int, held);
        // Its handler answers the posts and counts in "stored" what was kept. The count is read at
        // the end, so the object has to live through both posts.
        LostFirstAnswer office;
        f.server->on("POST", "/api/purchase/receipts", office.handler());
        auto fill = [&](PurchaseReceiptScreen* screen) {
            chooseSupplier(screen, "PT Sumber");
            screen->addItemButton()->click();
            pickProduct(screen, 0, productOf(40, "Kopi", 12345));
            // "0.333" is read as a fraction although three digits follow the dot, unlike "1.500".
            // 0,333 × 12.345 = 4.110,885, shown as 4.111.
            QTest::keyClicks(screen->line(0).quantity, "0.333");
        };
        auto* screen = openScreen();
        fill(screen);
        QCOMPARE(screen->totalLabel()->text(), QStringLiteral("Rp 4.111"));
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Failed to receive receipt"); }));
        QCOMPARE(f.host->nav->top(), screen);
        // The "unchanged" row takes neither branch and simply presses Confirm again on the same
        // screen. The new screen is filled with the same values, so nothing but the fresh screen
        // sets its receipt apart.
        if (repeat == QLatin1String("changed")) {
            screen->line(0).quantity->setText(QStringLiteral("0.5"));
        } else if (repeat == QLatin1String("new screen")) {
            f.host->nav->pop();
            QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
            screen = openScreen();
            fill(screen);
        }
        screen->confirmButton()->click();
        QVERIFY(settle([&] { return f.host->nav->depth() == 1; }));
        QCOMPARE(f.snack(), QStringLiteral("Penerimaan dicatat dan stok diperbarui"));
        const auto posts = f.server->requestsTo("POST", "/api/purchase/receipts");
        // Two requests go out in all the rows. What differs is how many of them the back office
        // keeps.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts.first().jsonObject().value("items").toArray().first().toObject().value("quantity"), QJsonValue(0.333));
        QCOMPARE(office.stored, held);
    }

    void serialSheetRows_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("counter");
        // The sheet fits the given serials to the units: five for 3 units lose "d" and "e", and
        // two for 4 units are padded with empty rows.
        QTest::newRow("more given than units") << 3 << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "b", "c"}
                                               << "3 / 3 item";
        QTest::newRow("fewer given") << 4 << QStringList{"a", "b"} << QStringList{"a", "b", "", ""} << "2 / 4 item";
        // The counter counts rows that are not empty, without trimming. A single space is
        // therefore filled, which gives 1 of 2, and it is saved as it stands.
        QTest::newRow("blanks count as filled") << 2 << QStringList{" ", ""} << QStringList{" ", ""} << "1 / 2 item";
    }
    void serialSheetRows()
    {
        QFETCH(int, units);
        QFETCH(QStringList, given);
        QFETCH(QStringList, saved);
        QFETCH(QString, counter);
        f.signIn();
        // An optional tells a callback that has not run yet from one that delivered an empty list.
        std::optional<QStringList> result;
        showSerialInputSheet(*f.container, f.host->nav->home(), units, given,
                             [&result](const QStringList& s) { result = s; });
        auto* sheet = openSheetContent<SerialInputSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->rowCount(), units);
        QCOMPARE(sheet->counter()->text(), counter);
        QCOMPARE(sheet->rowMarker(0)->property("filled").toBool(), !saved.at(0).isEmpty());
        sheet->saveButton()->click();
        QVERIFY(settle([&] { return result.has_value(); }));
        QCOMPARE(*result, saved);
    }

    void sheetsClosedWithoutSaveChangeNothing()
    {
        f.signIn();
        // Both sheets report into this one flag, so a callback from either of them fails the check
        // at the end.
        bool called = false;
        showSerialInputSheet(*f.container, f.host->nav->home(), 2, {"x"}, [&called](const QStringList&) { called = true; });
        auto* serial = openSheetContent<SerialInputSheet>();
        QVERIFY(serial);
        // A scanner closed without a code leaves the row as it was.
        serial->scanButton(0)->click();
        QVERIFY(settle([&] { return camera && camera->running; }));
        auto* scanner = qobject_cast<MobileScannerScreen*>(f.host->nav->top());
        QVERIFY(scanner);
        scanner->closeButton()->click();
        QVERIFY(settle([&] { return ModalBottomSheet::of(serial)->isVisible(); }));
        QCOMPARE(serial->field(0)->text(), QStringLiteral("x"));
        // The key goes to the enclosing ModalBottomSheet, which handles closing, and not to the
        // content inside it.
        QTest::keyClick(ModalBottomSheet::of(serial), Qt::Key_Escape);
        QVERIFY(settle([] { return !openSheetContent<SerialInputSheet>(); }));

        showBatchInputSheet(*f.container, f.host->nav->home(), QStringLiteral("B-1"), QDate(2027, 1, 31),
                            [&called](const QString&, const std::optional<QDate>&) { called = true; });
        auto* batch = openSheetContent<BatchInputSheet>();
        QVERIFY(batch);
        QCOMPARE(batch->batchField()->text(), QStringLiteral("B-1"));
        QCOMPARE(batch->dateBox()->text(), QStringLiteral("31 Jan 2027"));
        batch->closeButton()->click();
        QVERIFY(settle([] { return !openSheetContent<BatchInputSheet>(); }));
        QVERIFY(!called);
    }

    void batchSheetSavesAsTypedWithinThePickableDays()
    {
        f.signIn();
        std::optional<std::pair<QString, std::optional<QDate>>> result;
        showBatchInputSheet(*f.container, f.host->nav->home(), std::nullopt, std::nullopt,
                            [&result](const QString& b, const std::optional<QDate>& d) { result = std::make_pair(b, d); });
        auto* batch = openSheetContent<BatchInputSheet>();
        QVERIFY(batch);
        QCOMPARE(batch->dateBox()->text(), QStringLiteral("Select Date"));
        QWidget* picker = nullptr;
        // Connect before the click: the signal hands over the dialog when it opens, and a later
        // connection would miss it.
        connect(batch, &BatchInputSheet::datePickerOpened, this, [&picker](QWidget* w) { picker = w; });
        batch->dateBox()->click();
        QVERIFY(settle([&] { return picker != nullptr; }));
        auto* calendar = picker->findChild<QCalendarWidget*>();
        const QDate today = QDate::currentDate();
        // The calendar reaches 365 days back, so goods already expired can be recorded, and 3650
        // days ahead. It opens on the day 365 days from today.
        QCOMPARE(calendar->minimumDate(), today.addDays(-365));
        QCOMPARE(calendar->maximumDate(), today.addDays(3650));
        QCOMPARE(calendar->selectedDate(), today.addDays(365));
        // Counted from today's year so that the date stays pickable whenever the test runs: 5 June
        // next year is between about 156 and 521 days ahead, inside the limit of 3650.
        calendar->setSelectedDate(QDate(today.year() + 1, 6, 5));
        qobject_cast<QDialog*>(picker)->accept();
        QVERIFY(settle([&] { return batch->expiryDate().has_value(); }));
        // Batch labels scan too.
        batch->scanButton()->click();
        QVERIFY(settle([&] { return camera && camera->running; }));
        // The trailing space is deliberate. The code must reach the field and the saved result
        // exactly as scanned, without trimming.
        camera->show(QStringLiteral("LOT-42 "));
        QVERIFY(settle([&] { return batch->batchField()->text() == QStringLiteral("LOT-42 "); }));
        batch->saveButton()->click();
        QVERIFY(settle([&] { return result.has_value(); }));
        QCOMPARE(result->first, QStringLiteral("LOT-42 "));
        QCOMPARE(result->second, std::optional<QDate>(QDate(today.year() + 1, 6, 5)));
    }
};

// Creates the QApplication that widgets need and runs the slots above. The test class with its
// Q_OBJECT is declared in a .cpp, so the moc file has to be included after it.
QTEST_MAIN(TestPurchaseReceipt)
#include "tst_purchase_receipt.moc"
