// Barcode labels: the page arithmetic, the PDF on a 57 mm roll as poppler reads it and its Code 128
// as zbar decodes it, the dialog's counters, and the print through the print service's fake.

#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>

#include "features/product/catalogue_fixture.h"

#include "core/services/document_print_service.h"
#include "features/product/presentation/dialogs/barcode_label_dialog.h"
#include "features/product/presentation/product_list_screen.h"
#include "features/product/presentation/screens/product_management_screen.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/services/barcode_labels.h"
#include "features/store/settings_test_host.h"

namespace {

// Chooses "Print Barcode" for the product in row 0 by the action's data, "print", so the test
// doesn't depend on the menu's wording. showProductMenu has to return while the menu is still
// open, because its actions are read right after. The caller must have waited for the model to
// load, and then waits for the dialog itself.
void printFromMenu(ProductManagementScreen* management)
{
    management->showProductMenu(0, QPoint(10, 10));
    for (QAction* a : management->openMenu()->actions())
        if (a->data().toString() == QLatin1String("print"))
            a->trigger();
    management->openMenu()->close();
}

// Keeps what would have gone to the printer.
struct FakePrintService final : DocumentPrintService {
    // Goes up before the layout is rendered. Nothing is awaited between the count and the PDF, so
    // a test that has seen the count rise can read jobName and pdf straight away.
    int calls = 0;
    QString jobName;
    QByteArray pdf;
    QCoro::Task<bool> printDocument(QWidget*, QString name, DocumentLayout layout) override
    {
        ++calls;
        jobName = name;
        pdf = renderPdf(name, layout);
        // Reports success only when the layout gave some bytes, so an empty rendering looks like a
        // failed print to the caller.
        co_return !pdf.isEmpty();
    }
};

// The price of 18000 is what the text check later looks for as "Rp 18.000"; change both together.
product::Product labelProduct(const QString& sku, const QString& name = QStringLiteral("Kopi Susu Gula Aren"))
{
    product::ProductFields f;
    f.id = 1;
    f.storeId = 1;
    f.name = name;
    f.sku = sku;
    f.price = 18000;
    f.categoryId = 1;
    return product::Product(f);
}

// Returns a tool's standard output only; its exit code and error output are not looked at. A tool
// that runs past 60 seconds, or can't be started, yields "<timeout>", which matches none of the
// expected texts and so shows up in the failing comparison.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The PDFs are judged by outside programs, not by the code that drew them: pdfinfo, pdftoppm and
// pdftotext for pages and text, zbarimg for the bars. They are started by bare name, so they must
// be on the PATH. All tests write into the one temporary folder, which goes away with this object.
class TestBarcodeLabels : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Overwrites a file of the same name, as the rows of a data-driven test do. The file is closed
    // on return, so its bytes are on disk before another program opens the path. An empty path
    // means it could not be opened.
    QString writePdf(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    // zbar's reading of one page rendered at 300 dpi, one "symbology:text" line per code.
    // `crop` (in points) limits the picture to one label: zbarimg reports a code once per image.
    QStringList decodePage(const QString& pdf, int page, int dpi = 300, QRectF crop = QRectF())
    {
        // The name holds page and resolution but neither document nor crop, so a later call may
        // replace the picture. That works because each picture is decoded before the call returns.
        const QString prefix = dir.filePath(QStringLiteral("page%1-%2").arg(page).arg(dpi));
        // With -singlefile pdftoppm adds no page number to the name, which is why the picture is
        // found at the prefix plus ".png".
        QStringList args{"-r", QString::number(dpi), "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page)};
        if (crop.isValid()) {
            // PDF points are 1/72 inch, while pdftoppm wants its crop in pixels. At 300 dpi a
            // height of 140 points becomes 583 pixels, at 600 dpi 1167.
            const double px = dpi / 72.0;
            args << "-x" << QString::number(qRound(crop.x() * px)) << "-y" << QString::number(qRound(crop.y() * px)) << "-W"
                 << QString::number(qRound(crop.width() * px)) << "-H" << QString::number(qRound(crop.height() * px));
        }
        run("pdftoppm", args << pdf << prefix);
        const QString out = run("zbarimg", {"-q", prefix + ".png"});
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        applyAppTheme();
    }

    void pagesHoldTheColumnsAndTheLastTheRest_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<double>("barcodeWidth");
        QTest::newRow("7 in 3") << 7 << 3 << QList<int>{3, 3, 1} << 140.0 / 3;
        QTest::newRow("2 in 10") << 2 << 10 << QList<int>{2} << 14.0;
        QTest::newRow("1 in 1") << 1 << 1 << QList<int>{1} << 140.0;
        QTest::newRow("6 in 2") << 6 << 2 << QList<int>{2, 2, 2} << 70.0;
        // No labels means no pages, yet the bar width is still 140 / 3: it follows from the
        // columns alone, not from how many labels there are.
        QTest::newRow("nothing") << 0 << 3 << QList<int>{} << 140.0 / 3;
    }
    void pagesHoldTheColumnsAndTheLastTheRest()
    {
        QFETCH(int, quantity);
        QFETCH(int, columns);
        QFETCH(QList<int>, pages);
        QFETCH(double, barcodeWidth);
        QCOMPARE(barcode_labels::labelsPerPage(quantity, columns), pages);
        QCOMPARE(barcode_labels::pageCount(quantity, columns), int(pages.size()));
        QVERIFY(qFuzzyCompare(barcode_labels::requestedBarcodeWidth(columns), barcodeWidth));
    }

    void sevenLabelsInThreeColumnsGiveThreePagesThatZbarReads()
    {
        // An eight-digit SKU, as shop codes often are: Code 128 packs it in code set C.
        const QString sku = QStringLiteral("20260001");
        const QString path = writePdf(barcode_labels::pdf(labelProduct(sku), 7, 3), "labels.pdf");
        // Given a page range, pdfinfo prints a size line for each page ("Page 1 size: ..."), the
        // form the expression below looks for.
        const QString info = run("pdfinfo", {"-f", "1", "-l", "3", path});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
        // Every page 57 mm wide, as tall as its one row.
        const auto sizes = QRegularExpression("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts").globalMatch(info);
        int seen = 0;
        for (auto it = sizes; it.hasNext();) {
            const auto m = it.next();
            // The writer keeps page sizes in whole points: 57 mm is 161.57.
            QVERIFY2(qAbs(m.captured(1).toDouble() - barcode_labels::kPageWidth) < 0.5, qPrintable(info));
            QVERIFY(m.captured(2).toDouble() > 100 && m.captured(2).toDouble() < 200);
            ++seen;
        }
        // Without this count the loop would pass unnoticed if the expression matched no size line
        // at all.
        QCOMPARE(seen, 3);

        // Every label of every page, rendered at 300 dpi (zbarimg reports a code once per image).
        using barcode_labels::kMargin;
        const QList<int> perPage{3, 3, 1};
        for (int page = 1; page <= 3; ++page) {
            const int count = perPage[page - 1];
            // A row is divided by the labels it really holds, not by the columns asked for: on
            // pages 1 and 2 each label gets a third of the width between the margins, on page 3
            // the single label gets all of it.
            const double labelWidth = (barcode_labels::kPageWidth - 2 * kMargin) / count;
            for (int i = 0; i < count; ++i)
                QCOMPARE(decodePage(path, page, 300, QRectF(kMargin + i * labelWidth, 0, labelWidth, 140)),
                         QStringList{"CODE-128:" + sku});
        }
        // With one label on the page no crop is needed, so the whole page must give exactly one
        // code.
        QCOMPARE(decodePage(path, 3), QStringList{"CODE-128:" + sku});
        const QString text = run("pdftotext", {"-f", "3", "-l", "3", path, "-"});
        QVERIFY2(text.contains("Rp 18.000") && text.contains(sku) && text.contains("Kopi Susu Gula Aren"), qPrintable(text));

        // Letters take code set B, nearly twice the modules: a third of a 57 mm row gives them
        // 0.115 mm a module, finer than 300 dpi resolves; the bars are still right at 600.
        const QString letters = writePdf(barcode_labels::pdf(labelProduct("MKN-001"), 3, 3), "letters.pdf");
        // At 300 dpi a pixel is about 0.085 mm, so a module of 0.115 mm covers only 1.4 pixels; at
        // 600 dpi it covers about 2.7.
        const double labelWidth = (barcode_labels::kPageWidth - 2 * kMargin) / 3;
        for (int i = 0; i < 3; ++i)
            QCOMPARE(decodePage(letters, 1, 600, QRectF(kMargin + i * labelWidth, 0, labelWidth, 140)), QStringList{"CODE-128:MKN-001"});
    }

    void aLongNameTakesTwoLinesAndAnUnencodableSkuStillPrints()
    {
        QFont font;
        // A pixel size keeps the measured widths, and so the line break, independent of the
        // screen's resolution.
        font.setPixelSize(10);
        font.setBold(true);
        const QString longName = QStringLiteral("Roti Bakar Coklat Keju Spesial Jumbo dengan Taburan Kacang dan Susu Kental Manis");
        const QStringList lines = barcode_labels::nameLines(longName, font, 125);
        QCOMPARE(lines.size(), 2);
        // The second line ends in an ellipsis: text beyond two lines is cut, not given a third.
        QVERIFY(lines[1].endsWith(QChar(0x2026)));

        // Code 128 holds Latin-1 only: the label keeps name, SKU and price without bars.
        QVERIFY(!barcode_labels::encodeCode128(QStringLiteral("\u4E2D\u6587")));
        QVERIFY(!barcode_labels::encodeCode128(QString()));
        const QString path = writePdf(barcode_labels::pdf(labelProduct(QStringLiteral("\u4E2D\u6587")), 1, 1), "nobars.pdf");
        QVERIFY(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+1\\n")));
        // The page exists but zbar finds nothing on it, so no wrong or partial bars were drawn for
        // the SKU.
        QVERIFY(decodePage(path, 1).isEmpty());
    }

    void theDialogCountsWithinItsLimits()
    {
        auto c = std::make_unique<ProviderContainer>();
        BarcodeLabelDialog dialog(*c, labelProduct("A-1"));
        auto button = [&](const char* counter, const char* which) {
            return dialog.findChild<QWidget*>(QLatin1String(counter))->findChild<QToolButton*>(QLatin1String(which));
        };
        // The quantity starts at its minimum, so a click on minus must leave it at 1. The six
        // clicks on plus that follow then give 7, and two on the columns give 3: three pages.
        button("quantityCounter", "minusButton")->click();
        QCOMPARE(dialog.quantity(), 1);
        for (int i = 0; i < 6; ++i)
            button("quantityCounter", "plusButton")->click();
        for (int i = 0; i < 2; ++i)
            button("columnsCounter", "plusButton")->click();
        QCOMPARE(dialog.findChild<QLabel*>("totalPagesValue")->text(), QStringLiteral("3 pages"));
        QCOMPARE(dialog.findChild<QLabel*>("layoutValue")->text(), QStringLiteral("3-up"));
        QCOMPARE(dialog.labelRequest(), (QVariantMap{{"quantity", 7}, {"columns", 3}}));
        for (int i = 0; i < 12; ++i)
            button("columnsCounter", "plusButton")->click();
        // 3 columns and 12 more clicks would be 15; the counter stops at 10. Seven labels then fit
        // in one row, hence one page.
        QCOMPARE(dialog.columns(), 10);
        QCOMPARE(dialog.findChild<QLabel*>("totalPagesValue")->text(), QStringLiteral("1 pages"));
        for (int i = 0; i < 1000; ++i)
            button("quantityCounter", "plusButton")->click();
        // 7 and 1000 more clicks would be 1007; the upper limit holds it at 1000.
        QCOMPARE(dialog.quantity(), 1000);
    }

    // Every text of a label stays inside the label, as poppler places it, and nothing of the name
    // or the SKU is lost: a 13-digit code under 3-up bars, a word wider than the label.
    void everyTextStaysWithinItsLabel_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("nameStart");
        // The expected start has no spaces because the words are joined before comparing. Under
        // 3-up only "IndomieG" is required, which leaves room for the rest of the name to be cut.
        QTest::newRow("EAN-13 SKU, 3-up") << "8991234567895" << "Indomie Goreng" << 3 << "IndomieG";
        QTest::newRow("EAN-13 SKU, 2-up") << "8991234567895" << "Indomie Goreng" << 2 << "IndomieGoreng";
        QTest::newRow("one long word") << "X1" << "KOPISUSUGULAARENJUMBOSPESIALDENGANES" << 1 << "KOPISUSUGULAAREN";
    }
    void everyTextStaysWithinItsLabel()
    {
        QFETCH(QString, sku);
        QFETCH(QString, name);
        QFETCH(int, columns);
        QFETCH(QString, nameStart);
        // As many labels as columns fill exactly one row, so all words come from one page and
        // every label has something to check.
        const QString path = writePdf(barcode_labels::pdf(labelProduct(sku, name), columns, columns), "bounds.pdf");
        const QString html = run("pdftotext", {"-bbox", path, "-"});
        using barcode_labels::kMargin;
        const double labelWidth = (barcode_labels::kPageWidth - 2 * kMargin) / columns;
        QList<QStringList> texts(columns);
        static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        int words = 0;
        for (auto it = word.globalMatch(html); it.hasNext(); ++words) {
            const auto m = it.next();
            const double xMin = m.captured(1).toDouble();
            const double xMax = m.captured(2).toDouble();
            // A word belongs to the label its centre falls in: a centre 1.4 label widths from the
            // margin gives label 1. The bounds keep the index valid for a word outside the row,
            // which then fails the edge check below.
            const int label = qBound(0, int(((xMin + xMax) / 2 - kMargin) / labelWidth), columns - 1);
            const double left = kMargin + label * labelWidth;
            QVERIFY2(xMin >= left - 0.5 && xMax <= left + labelWidth + 0.5,
                     qPrintable(QStringLiteral("%1 at %2..%3 leaves label %4 (%5..%6)")
                                    .arg(m.captured(3)).arg(xMin).arg(xMax).arg(label).arg(left).arg(left + labelWidth)));
            texts[label] << m.captured(3);
        }
        QVERIFY2(words > 0, qPrintable(html));
        for (const QStringList& t : texts) {
            const QString joined = t.join(QString());
            QVERIFY2(joined.startsWith(nameStart), qPrintable(joined));
            // The SKU whole, or where even its smallest size is too wide, visibly cut.
            const bool skuShown = std::any_of(t.begin(), t.end(), [&](const QString& w) {
                // A cut SKU counts only with at least four of its characters before the ellipsis:
                // "8991…" passes, "899…" does not.
                return w == sku || (w.size() > 4 && w.endsWith(QChar(0x2026)) && sku.startsWith(w.chopped(1)));
            });
            QVERIFY2(skuShown, qPrintable(joined));
        }
    }

    // "Print Barcode" in the card menu: the dialog, then the print service with the job's name.
    void theMenuPrintsThroughThePrintService()
    {
        CatalogueFixture f;
        QVERIFY(f.start());
        auto printer = std::make_shared<FakePrintService>();
        // Replaces the container that start() made, so the signed-in state below has to be set
        // after this. The product goes into the database, which the new container shares, and can
        // be read with no server in reach.
        f.useServer(false, false, {documentPrintServiceProvider.overrideWithValue(std::shared_ptr<DocumentPrintService>(printer))});
        QVERIFY(f.addProduct(1, "Es Teh Manis", "MNM-001", 5000));
        setState(*f.container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        UserFields u;
        u.id = 1;
        u.username = "owner";
        u.role = "owner";
        setState(*f.container, currentUserProvider, std::optional<User>(User(u)));
        {
            // The inner scope destroys the window and its screens before stop() takes away the
            // container they refer to.
            SettingsTestHost host;
            auto* list = new ProductListScreen(*f.container);
            host.nav->setHome(list);
            auto* management = qobject_cast<ProductManagementScreen*>(list->current());
            QVERIFY(management);
            QVERIFY(settle([&] { return management->model()->hasLoaded(); }));

            // Cancel prints nothing.
            printFromMenu(management);
            BarcodeLabelDialog* dialog = nullptr;
            QVERIFY(settle([&] { return (dialog = management->findChild<BarcodeLabelDialog*>()) && dialog->isVisible(); }));
            dialog->findChild<QPushButton*>("cancelButton")->click();
            // Wait until the cancelled dialog is really gone; otherwise the next search could find
            // it again instead of the new one.
            QVERIFY(settle([&] { return management->findChild<BarcodeLabelDialog*>() == nullptr; }));
            QCOMPARE(printer->calls, 0);

            printFromMenu(management);
            QVERIFY(settle([&] { return (dialog = management->findChild<BarcodeLabelDialog*>()) && dialog->isVisible(); }));
            auto* quantityPlus = dialog->findChild<QWidget*>("quantityCounter")->findChild<QToolButton*>("plusButton");
            auto* columnsPlus = dialog->findChild<QWidget*>("columnsCounter")->findChild<QToolButton*>("plusButton");
            for (int i = 0; i < 6; ++i)
                quantityPlus->click();
            columnsPlus->click();
            columnsPlus->click();
            saveScreenshot(host.window, "barcode_label_dialog");
            dialog->findChild<QPushButton*>("printButton")->click();
            QVERIFY(settle([&] { return printer->calls == 1; }));
            QCOMPARE(printer->jobName, QStringLiteral("Barcode-MNM-001"));
            const QString path = writePdf(printer->pdf, "printed.pdf");
            // Three pages for 7 labels in 3 columns show that the dialog's counters reached the
            // printed layout; the defaults of 1 and 1 would give one page.
            QVERIFY(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+3\\n")));
        }
        f.stop();
    }
};

QTEST_MAIN(TestBarcodeLabels)
#include "tst_barcode_labels.moc"
