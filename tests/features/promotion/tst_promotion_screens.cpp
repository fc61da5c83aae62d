// The cashier's promotion sheet, the promotion list and the editor with its rule dialog, driven
// offscreen against the stand-in back office.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/page_header.h"
#include "features/promotion/presentation/add_edit_promotion_screen.h"
#include "features/promotion/presentation/promotion_list_screen.h"
#include "features/product/presentation/models/product_list_model.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/promotion/presentation/promotion_rule_dialog.h"
#include <QListView>
#include "features/promotion/presentation/promotion_selection_sheet.h"
#include "features/cart/providers/cart_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/store/settings_test_host.h"
#include "support/amount_inputs.h"
#include "support/sync_test_fixture.h"
#include "support/till_sizes.h"

using promotion::Promotion;
using SheetOutcome = std::shared_ptr<std::optional<std::optional<Promotion>>>;

namespace {

// Builds a promotion record as the back office would send it. The default dates, 1 March to 30
// April 2026, enclose the clock that init() sets (10 March 2026), so a promotion made without
// extras is in force.
QJsonObject promoJson(int id, const QString& name, const QJsonObject& extra = {})
{
    QJsonObject o{{"id", id}, {"store_id", 1}, {"name", name}, {"description", "Hemat belanja"},
                  {"type", "fixed_amount"}, {"value", 15000}, {"start_date", "2026-03-01"},
                  {"end_date", "2026-04-30"}};
    // Inserting a key that is already there replaces its value, so `extra` can override a default
    // as well as add to it: {"value", 12.5} takes the place of 15000.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Runs one sheet to its end and stores the answer for a test that cannot co_await. The two
// optionals tell two things apart: the outer one is filled when the sheet has closed, the inner
// one only when it closed with a promotion. `out` is a shared pointer taken by value, so the
// coroutine keeps the target alive while it is suspended.
QCoro::Task<> openSheet(ProviderContainer& container, QWidget* parent, double subtotal, SheetOutcome out)
{
    auto task = PromotionSelectionSheet::show(container, parent, subtotal);
    *out = co_await std::move(task);
}

// Gives an empty string when the label does not exist, so a comparison fails with a readable
// message instead of a crash. `root` itself must not be null: a result of cardOf passed straight
// in needs that card to be there.
QString textOf(QWidget* root, const char* name)
{
    auto* label = root->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Finds a card by its "promotionId" property, since the cards all carry the same object name. It
// serves the list screen and the sheet alike and returns null when no card has the id.
QWidget* cardOf(QWidget* root, qint64 id)
{
    for (QWidget* card : root->findChildren<QWidget*>(QStringLiteral("promotionCard")))
        if (card->property("promotionId").toLongLong() == id)
            return card;
    return nullptr;
}


// Long texts a back office may hold: a name of many words, one of a single long word, a long code
// and a description with a word wider than the card.
const QString kLongName = QStringLiteral("Diskon Spesial Akhir Tahun Untuk Seluruh Pelanggan Setia Toko Kami di Cabang Pusat");
// A word without spaces offers no place to wrap, so a name like this fits a narrow card only by
// being cut.
const QString kLongWord = QStringLiteral("DISKONSUPERHEMATAKHIRTAHUNUNTUKSELURUHPELANGGANSETIATOKOKAMI");
// Stands in for a code wider than the space beside the other details of a card; checkFitsOrCut
// expects it whole in the tooltip once it is cut.
const QString kLongCode = QStringLiteral("KODEPROMOSUPERPANJANGUNTUKPELANGGANSETIA2026");
const QString kLongDescription = QStringLiteral("Berlaku untuk semua produk kecuali yang sudah diskon "
                                                "SYARATDANKETENTUANBERLAKUSESUAIKEBIJAKANTOKOYANGBERLAKUSAATINI dan lainnya");

// Puts the two awkward promotions first, as ids 1 and 2, and fills up with plain ones so that the
// list gets long. Those two are there for a `count` below 3 as well; with 30 the loop adds ids 3
// to 30, giving 30 records.
QJsonArray longPromotions(int count)
{
    QJsonArray out{promoJson(1, kLongName, {{"code", kLongCode}, {"description", kLongDescription},
                                             {"type", "percentage"}, {"value", 10}, {"usage_count", 3}}),
                   promoJson(2, kLongWord, {{"description", kLongDescription}})};
    // Only the records above have long texts, which is why the layout tests look closely at ids 1
    // and 2 and merely count the rest.
    for (int id = 3; id <= count; ++id)
        out.append(promoJson(id, QStringLiteral("Promo %1").arg(id)));
    return out;
}

// `w` lies whole inside `viewport` from left to right.
bool insideSideways(QWidget* w, QWidget* viewport)
{
    // mapTo needs `viewport` to be an ancestor of `w`. Touching the right edge still counts as
    // inside: in a viewport 400 wide, a widget at 10 with width 390 ends at 400 and passes, one
    // with width 391 does not.
    const int left = w->mapTo(viewport, QPoint(0, 0)).x();
    return left >= 0 && left + w->width() <= viewport->width();
}

// `label` shows `full` whole or cut with "…" to its room (then whole in the tooltip); a screen
// reader always gets it whole.
void checkFitsOrCut(QLabel* label, const QString& full)
{
    // A failed QVERIFY returns from this helper only and the calling test goes on, but the test is
    // recorded as failed. The check comes first because the lines below dereference the label.
    QVERIFY(label);
    // Measures the text actually set on the label, so one that is too long and merely clipped by
    // the widget's edge fails here, even though it would look cut on screen.
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(label->text()));
    // A text that differs from `full` must be the shortened one: it has to end in the ellipsis and
    // leave the full text within reach in the tooltip. A label showing some other text fails here
    // too.
    if (label->text() != full) {
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QCOMPARE(label->toolTip(), full);
    }
    // Checked outside the branch, because the accessible name has to be the full text whether or
    // not the visible one was cut.
    QCOMPARE(label->accessibleName(), full);
}

} // namespace

class TestPromotionScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    // Declared after `f` so that it is destroyed before it: the screens in its window were given
    // the container that `f` owns.
    std::unique_ptr<SettingsTestHost> host;

    // Valid only between init() and cleanup(), as the container belongs to the fixture of the
    // running test.
    ProviderContainer& c() { return *f->container; }

    // Opens the cashier's sheet for a basket of `subtotal` and waits until its promotions are
    // loaded. The returned view is for clicking; what the user ended up with arrives later in
    // `out`. Null means no sheet was found in the window.
    PromotionSelectionSheetView* sheet(double subtotal, const SheetOutcome& out)
    {
        // A sheet closed before is gone first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A QCoro coroutine starts running when it is called, so this line already opens the
        // sheet. Its result comes through `out`, so the task itself is not awaited.
        auto task = openSheet(c(), &host->window, subtotal, out);
        Q_UNUSED(task);
        PromotionSelectionSheetView* view = nullptr;
        settle([&] {
            // findChild returns the first match, so an earlier sheet still waiting for its
            // deferred deletion could be found in place of the new one. That is why pending
            // deletions are carried out before the sheet is opened.
            view = host->window.findChild<PromotionSelectionSheetView*>();
            return view && !view->isLoading();
        });
        return view;
    }
    // Replaces the field's whole content and presses the apply button, without waiting for the
    // answer. The caller settles on isBusy() or on the sheet's result. An empty `code` is pressed
    // as well, which is how the empty field is tested.
    void typeCode(PromotionSelectionSheetView* view, const QString& code)
    {
        auto* field = view->findChild<QLineEdit*>("promoCodeField");
        field->setText(code);
        QTest::mouseClick(view->findChild<QPushButton*>("promoCodeApply"), Qt::LeftButton);
    }
    // Shows the editor directly, without the list below it: std::nullopt opens it for a new
    // promotion, a value for editing that one. Events are processed once so that the screen is
    // shown before a test types into it.
    AddEditPromotionScreen* openEditor(std::optional<Promotion> promotion)
    {
        auto* editor = new AddEditPromotionScreen(c(), std::move(promotion));
        auto pushed = host->nav->push(editor);
        Q_UNUSED(pushed);
        QCoreApplication::processEvents();
        return editor;
    }
    // The list (empty) and, through its add button, the editor of a new promotion; null if either
    // did not show.
    AddEditPromotionScreen* openNewFromEmptyList(PromotionListScreen*& screen)
    {
        // Set before the first wait, so the caller has the list screen even when null is returned
        // for the editor.
        screen = new PromotionListScreen(c());
        auto pushed = host->nav->push(screen);
        Q_UNUSED(pushed);
        // The list reaches its empty view only if the caller has registered an empty answer for
        // GET /api/promotions beforehand.
        if (!settle([&] { return screen->view() == PromotionListScreen::View::Empty; }))
            return nullptr;
        // The add button is looked up through the page header that belongs to the screen, not
        // among the screen's own children as the other controls are.
        QTest::mouseClick(PageHeader::of(screen)->findChild<QToolButton*>("addPromotionButton"), Qt::LeftButton);
        if (!settle([&] { return qobject_cast<AddEditPromotionScreen*>(host->nav->top()); }))
            return nullptr;
        return qobject_cast<AddEditPromotionScreen*>(host->nav->top());
    }
    // Looks up a form field by object name under any root, so it serves the editor and the rule
    // dialog; null when there is none.
    FormField* field(QWidget* root, const char* name) { return root->findChild<FormField*>(QLatin1String(name)); }
    // The editor of a new promotion, opened from the empty list, its name typed; null if it did
    // not show. The back office takes what it is sent.
    AddEditPromotionScreen* newPromotionNamed(const QString& name)
    {
        // Both answers are registered before the list opens, because it loads its promotions as
        // soon as it is shown.
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{}});
        f->server->on("POST", "/api/promotions", StandInAnswer{201, promoJson(9, name)});
        PromotionListScreen* screen = nullptr;
        AddEditPromotionScreen* editor = openNewFromEmptyList(screen);
        // Only the name is filled in. The type is still the editor's default, a percentage, and
        // the value is left to the test.
        if (editor)
            type(field(editor, "promoName"), name);
        return editor;
    }
    // The body of the one create sent; empty when none came.
    QJsonObject sentPromotion()
    {
        // Waits for exactly one create. If none comes, or a second one has been sent as well, the
        // condition fails and the empty object makes the caller's comparisons of sent values fail.
        if (!settle([&] { return f->server->requestsTo("POST", "/api/promotions").size() == 1; }))
            return {};
        return f->server->requestsTo("POST", "/api/promotions").last().jsonObject();
    }
    // Enters text through key events rather than setText, so the field's handling of each
    // keystroke runs, such as the regrouping of 15000 to 15.000. The field is cleared first
    // because clicks would otherwise add to its content; an empty `text` just leaves it cleared.
    void type(FormField* field, const QString& text)
    {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }

private Q_SLOTS:
    // Runs once before the first init(), so the theme is in place before a test creates its
    // widgets.
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // The date-dependent expectations hang on this day: a promotion ending on 10 March is in
        // its last day, one starting on 11 March has not begun, and the default end of a new
        // promotion, 30 days on, is 9 April.
        f->clock->setNow(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        f->signIn("owner");
        host = std::make_unique<SettingsTestHost>();
    }
    // Runs after each test, and the order matters: the window and its screens go first, then the
    // server stops, then the container they used is released.
    void cleanup()
    {
        host.reset();
        f->stop();
        f.reset();
    }

    // Cards show their value, eligibility follows the subtotal, a code promotion is not given
    // away by a click, and an eligible one closes the sheet with it.
    void sheetListsAndPicks()
    {
        // One promotion for each case: a percentage with a fraction, a minimum above the basket of
        // 90,000, one that needs a code, and a plain one that can be taken.
        f->server->on("GET", "/api/promotions/active",
                      StandInAnswer{200, QJsonArray{promoJson(1, "Persen", {{"type", "percentage"}, {"value", 12.5}}),
                                                    promoJson(2, "Besar", {{"min_subtotal", 100000}}),
                                                    promoJson(3, "Berkode", {{"code", "RAHASIA"}}),
                                                    promoJson(4, "Tetap")}});
        auto out = std::make_shared<std::optional<std::optional<Promotion>>>();
        PromotionSelectionSheetView* view = sheet(90000, out);
        QVERIFY(view);
        // The subtotal goes to the back office as a decimal number with its ".0", even when it is
        // whole.
        QCOMPARE(f->server->requestsTo("GET", "/api/promotions/active").last().queryValue("subtotal"), "90000.0");
        // The card shows 12.5 % without its fraction. The same promotion stays 12.5 in the data;
        // only this text is whole.
        QCOMPARE(textOf(cardOf(view, 1), "promotionValue"), QStringLiteral("12% OFF"));
        QCOMPARE(textOf(cardOf(view, 4), "promotionValue"), QStringLiteral("Rp 15.000"));
        // The minimum is spelled out on the card, so the cashier can see why it cannot be picked.
        QCOMPARE(textOf(cardOf(view, 2), "promotionMinimum"), QStringLiteral("Min. Belanja Rp 100.000"));
        // The basket of 90,000 is below the minimum of 100,000.
        QVERIFY(!cardOf(view, 2)->property("eligible").toBool());
        // Checks that an ineligible card carries a graphics effect, without saying which one.
        QVERIFY(cardOf(view, 2)->graphicsEffect());
        saveScreenshot(host->window, "promotion_sheet");
        // Below the last card the list shows the sheet's white, not a grey band.
        QWidget* list = view->findChild<QScrollArea*>(QStringLiteral("promotionSheetList"))->viewport();
        // A point two pixels in from the left and bottom edges of the list, which lies below the
        // cards as long as these four do not fill it. It is mapped to the window because the
        // picture is taken of the whole window, so that what shows through from behind the list
        // counts too.
        const QPoint belowCards = list->mapTo(list->window(), QPoint(2, list->height() - 2));
        // The point is in widget coordinates and the image in device pixels, so the two agree at a
        // device pixel ratio of 1.
        QCOMPARE(list->window()->grab().toImage().pixelColor(belowCards), QColor(Qt::white));

        QTest::mouseClick(cardOf(view, 2), Qt::LeftButton);  // not eligible: nothing
        QTest::mouseClick(cardOf(view, 3), Qt::LeftButton);  // needs its code
        // Neither click may have closed the sheet: the outer optional is still empty.
        QVERIFY(!out->has_value());
        // The click on the code promotion is answered with a message about the code, so it is not
        // silently ignored like the one on the ineligible card.
        QVERIFY(view->codeError().contains("kode"));

        QTest::mouseClick(cardOf(view, 4), Qt::LeftButton);
        // The sheet closes asynchronously, so the result has to be waited for.
        QVERIFY(settle([&] { return out->has_value(); }));
        // `*out` is the outer optional, the arrow reaches the inner one and value() the promotion
        // picked.
        QCOMPARE((*out)->value().id, 4);
    }

    // A code below its minimum keeps the sheet open with the amount; met, it closes with it. An
    // empty field does nothing; the cross closes with nothing.
    void sheetCodeCheck()
    {
        // With no promotion on offer, one that comes back can only have come through the code
        // check.
        f->server->on("GET", "/api/promotions/active", StandInAnswer{200, QJsonArray{}});
        // The server accepts the code whatever the basket is worth, so it is the sheet that has to
        // compare the minimum of 100,000 with the subtotal.
        f->server->on("GET", "/api/promotions/validate-code",
                      StandInAnswer{200, promoJson(5, "Kode", {{"code", "HEMAT"}, {"min_subtotal", 100000}})});
        auto out = std::make_shared<std::optional<std::optional<Promotion>>>();
        PromotionSelectionSheetView* view = sheet(90000, out);
        QVERIFY(view);
        QCOMPARE(textOf(view, "promotionSheetEmpty"), QStringLiteral("Tidak ada promo tersedia"));
        typeCode(view, "");
        // Asked without waiting: an empty field must not even start a check, so the sheet is not
        // busy right after the click.
        QVERIFY(!view->isBusy());
        QVERIFY(f->server->requestsTo("GET", "/api/promotions/validate-code").isEmpty());

        typeCode(view, "HEMAT");
        QVERIFY(settle([&] { return !view->isBusy(); }));
        // 90,000 is below 100,000. The code itself was valid, so the message names the amount
        // still needed rather than calling the code invalid.
        QCOMPARE(view->codeError(), QStringLiteral("Minimal pembelanjaan Rp 100.000"));
        QVERIFY(!out->has_value());
        QTest::mouseClick(view->findChild<QToolButton*>("promotionSheetClose"), Qt::LeftButton);
        QVERIFY(settle([&] { return out->has_value(); }));
        // The sheet has closed, so the outer optional is filled, and the inner one is empty
        // because nothing was chosen.
        QVERIFY(!out->value().has_value());

        // A fresh target is needed for each sheet: `out` is already filled, so waiting on it would
        // end at once.
        auto again = std::make_shared<std::optional<std::optional<Promotion>>>();
        // The subtotal equals the minimum exactly, which must be enough: the limit is inclusive.
        view = sheet(100000, again);
        typeCode(view, "HEMAT");
        QVERIFY(settle([&] { return again->has_value(); }));
        QCOMPARE((*again)->value().id, 5);

        // Registering the same route again replaces its earlier answer.
        f->server->on("GET", "/api/promotions/validate-code", StandInAnswer::error(404, "Not found"));
        auto refused = std::make_shared<std::optional<std::optional<Promotion>>>();
        view = sheet(100000, refused);
        typeCode(view, "TIDAKADA");
        QVERIFY(settle([&] { return !view->isBusy(); }));
        // The user sees the sheet's own text for a refused code, not the "Not found" that the
        // server sent.
        QCOMPARE(view->codeError(), QStringLiteral("Invalid or expired promo code"));
    }

    // 0.7 kg at 180,000 is Rp 126.000 on the screen and 125,999.99999999999 in binary: a
    // minimum of 126,000 is met, in the list and by a code.
    void sheetMinimumMetByAWeighedSubtotal()
    {
        // The minimum is set to the amount the cashier reads on the screen, not to the slightly
        // smaller binary product.
        f->server->on("GET", "/api/promotions/active",
                      StandInAnswer{200, QJsonArray{promoJson(2, "Besar", {{"min_subtotal", 126000}})}});
        f->server->on("GET", "/api/promotions/validate-code",
                      StandInAnswer{200, promoJson(5, "Kode", {{"code", "HEMAT"}, {"min_subtotal", 126000}})});
        // Must stay a product of doubles: written as 126000 it would be exact and the test would
        // prove nothing. A bare `subtotal >= minimum` is false for this number.
        const double weighed = 0.7 * 180000;
        auto out = std::make_shared<std::optional<std::optional<Promotion>>>();
        PromotionSelectionSheetView* view = sheet(weighed, out);
        QVERIFY(view);
        // The card is only inspected, not clicked, so the same sheet stays open for the code check
        // below.
        QVERIFY(cardOf(view, 2)->property("eligible").toBool());
        typeCode(view, "HEMAT");
        QVERIFY(settle([&] { return out->has_value(); }));
        QCOMPARE((*out)->value().id, 5);
    }

    // Status words (a promotion is active through its last day), type, dates, code and usage.
    void listShowsEveryPromotion()
    {
        // Each record sits on one side of a limit on 10 March 2026: the second ends that day, the
        // third ended the day before, the fourth starts the day after, and the fifth is within its
        // dates but switched off.
        f->server->on("GET", "/api/promotions",
                      StandInAnswer{200, QJsonArray{
                                             promoJson(1, "Bulan Ini", {{"type", "percentage"}, {"value", 10},
                                                                        {"code", "MARET"}, {"usage_count", 3},
                                                                        {"usage_limit", 10}}),
                                             promoJson(2, "Hari Terakhir", {{"end_date", "2026-03-10"}, {"usage_count", 3}}),
                                             promoJson(3, "Sudah Lewat", {{"end_date", "2026-03-09"}}),
                                             promoJson(4, "Besok", {{"start_date", "2026-03-11"}, {"type", "bundle"}}),
                                             promoJson(5, "Dimatikan", {{"is_active", false}}),
                                         }});
        auto* screen = new PromotionListScreen(c());
        auto pushed = host->nav->push(screen);
        Q_UNUSED(pushed);
        QVERIFY(settle([&] { return screen->view() == PromotionListScreen::View::List; }));
        // In order of id, so the text for promotion `id` is at index id - 1. The one that ends
        // today is still "Aktif", and the one not yet begun is "Tidak Valid" rather than expired.
        const QStringList expected{"Aktif", "Aktif", "Kedaluwarsa", "Tidak Valid", "Tidak Aktif"};
        for (int id = 1; id <= 5; ++id)
            QCOMPARE(textOf(cardOf(screen, id), "promotionStatus"), expected.at(id - 1));
        QCOMPARE(textOf(cardOf(screen, 1), "promotionType"), QStringLiteral("Diskon Persentase"));
        QCOMPARE(textOf(cardOf(screen, 4), "promotionType"), QStringLiteral("Paket Bundling"));
        // Day and month are shown without leading zeros: 2026-03-01 becomes 1/3/2026.
        QCOMPARE(textOf(cardOf(screen, 1), "promotionDates"), QStringLiteral("1/3/2026 - 30/4/2026"));
        QCOMPARE(textOf(cardOf(screen, 1), "promotionCode"), QStringLiteral("MARET"));
        // Without a code the label is not created at all, so the card leaves no empty gap for it.
        QVERIFY(!cardOf(screen, 2)->findChild<QLabel*>("promotionCode"));
        QCOMPARE(textOf(cardOf(screen, 1), "promotionUsage"), QStringLiteral("3 / 10"));
        // The bar counts in thousandths: 3 uses of 10 is 0.3, hence 300.
        QCOMPARE(cardOf(screen, 1)->findChild<QProgressBar*>("promotionUsageBar")->value(), 300);
        QCOMPARE(textOf(cardOf(screen, 2), "promotionUsage"), QStringLiteral("3"));
        // Without a limit there is no share to show, so the bar stays at 0 although the promotion
        // was used 3 times.
        QCOMPARE(cardOf(screen, 2)->findChild<QProgressBar*>("promotionUsageBar")->value(), 0);
        // This record has no usage count, so its card has no usage label.
        QVERIFY(!cardOf(screen, 3)->findChild<QLabel*>("promotionUsage"));
        saveScreenshot(host->window, "promotion_list");

        // Leaving the editor without saving does not reload.
        const int loads = f->server->requestsTo("GET", "/api/promotions").size();
        // Clicking a card opens the editor on that promotion, which makes the depth 3: the host's
        // own page, the list and the editor.
        QTest::mouseClick(cardOf(screen, 1), Qt::LeftButton);
        QVERIFY(settle([&] { return host->nav->depth() == 3; }));
        auto* editor = qobject_cast<AddEditPromotionScreen*>(host->nav->top());
        QVERIFY(editor && editor->promotion() && editor->promotion()->id == 1);
        // Popping by hand stands for going back without a save. The number of list requests must
        // be the same as before the editor was opened.
        host->nav->pop();
        QVERIFY(settle([&] { return host->nav->depth() == 2; }));
        QCOMPARE(f->server->requestsTo("GET", "/api/promotions").size(), loads);
    }

    // A back office without promotions leads to the empty view, which has its own button to the
    // editor besides the one in the header.
    void listEmptyAndError()
    {
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{}});
        auto* screen = new PromotionListScreen(c());
        auto pushed = host->nav->push(screen);
        Q_UNUSED(pushed);
        QVERIFY(settle([&] { return screen->view() == PromotionListScreen::View::Empty; }));
        QCOMPARE(textOf(screen, "promotionsEmptyTitle"), QStringLiteral("Belum ada promosi"));
        QTest::mouseClick(screen->findChild<QPushButton*>("addFirstPromotionButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return qobject_cast<AddEditPromotionScreen*>(host->nav->top()); }));
    }

    // Runs the test below once for each screen size the till supports, using the rows shared with
    // other tests.
    void listFitsTheTill_data() { addTillSizeRows(); }
    // Long names and codes are cut with "…" and the cards stay inside the list, many of them too.
    void listFitsTheTill()
    {
        QFETCH(QSize, size);
        // init() has already made a host of the default size; this one replaces it before a screen
        // is pushed. The screens must not be created earlier, or they would go away with the old
        // window.
        host = std::make_unique<SettingsTestHost>(size);
        f->server->on("GET", "/api/promotions", StandInAnswer{200, longPromotions(30)});
        auto* screen = new PromotionListScreen(c());
        auto pushed = host->nav->push(screen);
        Q_UNUSED(pushed);
        QVERIFY(settle([&] { return screen->view() == PromotionListScreen::View::List; }));
        // Lets pending layout work finish, as texts are cut to the width their labels finally get.
        QCoreApplication::processEvents();
        saveScreenshot(host->window, QStringLiteral("promotion_list_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = screen->findChild<QScrollArea*>("promotionsList");
        QWidget* viewport = scroll->viewport();
        // Content no wider than the viewport means the list never has to scroll sideways.
        QVERIFY(scroll->widget()->width() <= viewport->width());
        // Ids 1 and 2 hold the long texts: a name of many words and one of a single word, which
        // can fail in different ways.
        for (qint64 id : {1, 2}) {
            QWidget* card = cardOf(screen, id);
            QVERIFY(insideSideways(card, viewport));
            checkFitsOrCut(card->findChild<QLabel*>("promotionName"), id == 1 ? kLongName : kLongWord);
            QVERIFY(insideSideways(card->findChild<QLabel*>("promotionStatus"), viewport));
            auto* description = card->findChild<QLabel*>("promotionDescription");
            // For the description only its place is checked, not its text: a word wider than the
            // card must not push the label past the edge.
            QVERIFY(insideSideways(description, viewport));
        }
        auto* code = cardOf(screen, 1)->findChild<QLabel*>("promotionCode");
        // Only the first promotion has a code, so it is checked outside the loop.
        QVERIFY(insideSideways(code, viewport));
        checkFitsOrCut(code, kLongCode);
        // The full number of cards must be there, so that none was dropped to make the list fit.
        QCOMPARE(screen->findChildren<QWidget*>("promotionCard").size(), 30);
    }

    // The sheet is tried at the same sizes as the list.
    void sheetFitsTheTill_data() { addTillSizeRows(); }
    void sheetFitsTheTill()
    {
        QFETCH(QSize, size);
        host = std::make_unique<SettingsTestHost>(size);
        f->server->on("GET", "/api/promotions/active", StandInAnswer{200, longPromotions(20)});
        auto out = std::make_shared<std::optional<std::optional<Promotion>>>();
        // None of the long promotions sets a minimum, so the subtotal is not what this test is
        // about; it only has to open the sheet.
        PromotionSelectionSheetView* view = sheet(200000, out);
        QVERIFY(view);
        QCoreApplication::processEvents();
        saveScreenshot(host->window, QStringLiteral("promotion_sheet_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = view->findChild<QScrollArea*>("promotionSheetList");
        QWidget* viewport = scroll->viewport();
        // As in the list, the cards may scroll down but not sideways.
        QVERIFY(scroll->widget()->width() <= viewport->width());
        for (qint64 id : {1, 2}) {
            QWidget* card = cardOf(view, id);
            QVERIFY(insideSideways(card, viewport));
            checkFitsOrCut(card->findChild<QLabel*>("promotionName"), id == 1 ? kLongName : kLongWord);
            // The value stands beside the long name and must not be pushed out by it.
            QVERIFY(insideSideways(card->findChild<QLabel*>("promotionValue"), viewport));
            QVERIFY(insideSideways(card->findChild<QLabel*>("promotionDescription"), viewport));
        }
        // Measured against the sheet itself, because the code row is not part of the scrolling
        // list.
        QVERIFY(insideSideways(view->findChild<QPushButton*>("promoCodeApply"), view));
    }

    // The editor is tried at the same sizes, with every long text a promotion and its rules can
    // hold.
    void editorFitsTheTill_data() { addTillSizeRows(); }
    // Long rule names are cut with "…"; the form never runs past the right edge; every control
    // has a name a screen reader can say.
    void editorFitsTheTill()
    {
        QFETCH(QSize, size);
        host = std::make_unique<SettingsTestHost>(size);
        // A rule-based type is chosen so that the form shows its list of rules, which the two
        // rules appended below fill with long names.
        Promotion loaded = Promotion::fromJson(promoJson(7, kLongName, {{"type", "buy_x_get_y"}, {"code", kLongCode},
                                                                        {"description", kLongDescription}}))
                               .value();
        AddEditPromotionScreen* editor = openEditor(loaded);
        // One rule names a product and the other a category, so both kinds of title are laid out.
        // They go in through appendRule, without the dialog, because only the layout matters here.
        PromotionRuleInput byProduct;
        byProduct.productId = 3;
        byProduct.productName = kLongName;
        editor->appendRule(byProduct);
        PromotionRuleInput byCategory;
        byCategory.categoryId = 4;
        byCategory.categoryName = kLongWord;
        // This one is a reward, so its row also has a reward to describe.
        byCategory.isTrigger = false;
        byCategory.rewardType = QStringLiteral("percentage");
        byCategory.rewardValue = 10;
        editor->appendRule(byCategory);
        QCoreApplication::processEvents();
        saveScreenshot(host->window, QStringLiteral("promotion_editor_long_%1x%2").arg(size.width()).arg(size.height()));
        auto* scroll = editor->findChild<QScrollArea*>();
        QWidget* viewport = scroll->viewport();
        QVERIFY(scroll->widget()->width() <= viewport->width());
        // Titles are found in the order their rows were added, which is what lets them be matched
        // by index with `names` below.
        const QList<QLabel*> titles = editor->findChildren<QLabel*>("promoRuleTitle");
        QCOMPARE(titles.size(), 2);
        const QStringList names{kLongName, kLongWord};
        for (int i = 0; i < 2; ++i)
            checkFitsOrCut(titles.at(i), names.at(i));
        // The remove button comes after the title in its row, so it is the first thing a title
        // that is too long would push out of sight.
        for (QToolButton* remove : editor->findChildren<QToolButton*>("promoRemoveRule"))
            QVERIFY(insideSideways(remove, viewport));
        QVERIFY(insideSideways(editor->findChild<QPushButton*>("promoSaveButton"), viewport));
        // The dates are written in a colour that shows on their white boxes.
        for (const char* name : {"promoStartDate", "promoEndDate"}) {
            // The date fields are buttons that carry the date as their text, so a picture of the
            // button shows whether the text can be read.
            auto* date = editor->findChild<QPushButton*>(name);
            // Comparing with a QByteArray compares the characters; two bare `const char*` would
            // compare addresses.
            QCOMPARE(date->text(), name == QByteArray("promoStartDate") ? QStringLiteral("2026-03-01") : QStringLiteral("2026-04-30"));
            const QImage shot = date->grab().toImage();
            // Starts to the right of the icon, so that the icon's dark pixels are not counted as
            // text.
            const int textLeft = date->iconSize().width() + 16;
            int dark = 0;
            // Leaves out 4 pixels at the top, bottom and right, so that the border does not count.
            // Each pixel darker than the middle of the 0 to 255 scale adds 1.
            for (int y = 4; y < shot.height() - 4; ++y)
                for (int x = textLeft; x < shot.width() - 4; ++x)
                    dark += shot.pixelColor(x, y).lightness() < 128;
            // White text on a white box would give a count near 0, while ten readable characters
            // give far more than 20.
            QVERIFY2(dark > 20, name);
        }
        // Takes in the controls a user can operate: buttons, text fields, combo boxes and the
        // multi-line text. isVisibleTo also counts those scrolled out of view, but leaves out
        // fields the current type hides.
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(editor) || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                                             || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w)))
                continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            // The object name is given as the failure message, as it is the only way to tell which
            // control has no spoken name.
            QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
    }

    // A new promotion sends what was typed: rupiah regrouped on screen and sent as a number, an
    // empty code as null, the dates as YYYY-MM-DD; after the save the list reloads.
    void editorSendsTheForm()
    {
        // The list is empty when first read and again after the save; what counts at the end is
        // that it was asked for twice.
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{}});
        f->server->on("POST", "/api/promotions", StandInAnswer{201, promoJson(9, "Diskon Lebaran")});
        PromotionListScreen* screen = nullptr;
        AddEditPromotionScreen* editor = openNewFromEmptyList(screen);
        QVERIFY(editor);
        // The defaults of a new promotion are checked before anything is typed: a percentage, one
        // use per transaction, no rules.
        QCOMPARE(editor->type(), QStringLiteral("percentage"));
        QCOMPARE(field(editor, "promoLimitPerTransaction")->text(), QStringLiteral("1"));
        QCOMPARE(editor->findChild<QLabel*>("promoNoRulesNote")->text(), QStringLiteral("Tidak ada aturan item khusus. Berlaku untuk seluruh keranjang."));
        // 30 days of 86,400 seconds are 2,592,000.
        QCOMPARE(editor->endDate().toSecsSinceEpoch() - editor->startDate().toSecsSinceEpoch(), 2592000);

        // A percentage above 100 is refused under its field; nothing is sent.
        type(field(editor, "promoName"), "Diskon Lebaran");
        type(field(editor, "promoValue"), "150");
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(!field(editor, "promoValue")->errorText().isEmpty());
        // The refusal happens on the form, before a request is made, so this needs no wait.
        QVERIFY(f->server->requestsTo("POST", "/api/promotions").isEmpty());

        auto* types = editor->findChild<QComboBox*>("promoTypeBox");
        // setCurrentIndex from code does not emit activated(), the signal Qt keeps for a choice by
        // the user. The editor follows that signal, so the test has to emit it itself.
        types->setCurrentIndex(types->findData("fixed_amount"));
        Q_EMIT types->activated(types->currentIndex());
        // type() clears the refused 150 first, so the field holds only the new amount.
        type(field(editor, "promoValue"), "15000");
        QCOMPARE(field(editor, "promoValue")->text(), QStringLiteral("15.000"));
        type(field(editor, "promoMinPurchase"), "50000");
        // Emptying the field removes the default of 1; it is sent as 0 further down.
        type(field(editor, "promoLimitPerTransaction"), "");
        // Only the start is moved. The end must stay where the default put it, so the two dates in
        // the request come from different sources.
        editor->setStartDay(QDate(2024, 3, 5));
        saveScreenshot(host->window, "promotion_editor");
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        // Back at depth 2, the editor has closed itself after the successful save and the list is
        // on top.
        QVERIFY(settle([&] { return host->nav->depth() == 2; }));
        const QJsonObject body = f->server->requestsTo("POST", "/api/promotions").last().jsonObject();
        QCOMPARE(body.value("value").toDouble(), 15000.0);
        QCOMPARE(body.value("min_subtotal").toDouble(), 50000.0);
        // isNull() is false for a key that is missing, so this requires `code` to be sent, with
        // the value null.
        QVERIFY(body.value("code").isNull());
        QVERIFY(body.value("branch_id").isNull());
        QCOMPARE(body.value("start_date").toString(), QStringLiteral("2024-03-05"));
        // The untouched default: 30 days after the clock's 10 March 2026 is 9 April.
        QCOMPARE(body.value("end_date").toString(), QStringLiteral("2026-04-09"));
        // The emptied limit goes out as 0, not as the default of 1.
        QCOMPARE(body.value("max_applications").toInt(), 0);
        QCOMPARE(body.value("usage_limit").toInt(), 0);
        QCOMPARE(body.value("days_of_week").toString(), QString());
        QCOMPARE(body.value("priority").toInt(), 0);
        // The first request was made when the list opened, the second because the save succeeded.
        QVERIFY(settle([&] { return f->server->requestsTo("GET", "/api/promotions").size() == 2; }));
    }

    // A fixed discount and a minimum purchase typed or pasted as owners write them: "15.000,50"
    // is fifteen thousand and a half, not 1.500.050; what does not read says why under its
    // field and nothing is sent.
    void rupiahFieldsReadAsEveryAmount_data() { addAmountInputRows(); }
    // Each row gives a text, the amount it stands for and, with a negative amount, the refusal
    // expected instead. Both rupiah fields get the same text, so they are held to the same
    // reading.
    void rupiahFieldsReadAsEveryAmount()
    {
        QFETCH(QString, text);
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        AddEditPromotionScreen* editor = newPromotionNamed(QStringLiteral("Diskon Tetap"));
        QVERIFY(editor);
        // The new promotion starts as a percentage, where the value is not rupiah, so the type is
        // changed before the amounts are entered.
        auto* types = editor->findChild<QComboBox*>("promoTypeBox");
        types->setCurrentIndex(types->findData("fixed_amount"));
        Q_EMIT types->activated(types->currentIndex());
        // The row decides whether the text is typed key by key or pasted whole, as the two reach
        // the field in different ways.
        const bool paste = amountRowIsPasted();
        enterAmount(field(editor, "promoValue")->lineEdit(), text, paste);
        enterAmount(field(editor, "promoMinPurchase")->lineEdit(), text, paste);
        if (amount < 0) {
            // At once, before any save.
            for (const char* name : {"promoValue", "promoMinPurchase"})
                QVERIFY2(field(editor, name)->errorText().contains(refusal), name);
        }
        // Pressed for good and bad rows alike: a refused amount must still be refused when the
        // user saves regardless.
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        if (amount < 0) {
            for (const char* name : {"promoValue", "promoMinPurchase"}) {
                QVERIFY2(field(editor, name)->errorText().contains(refusal), name);
                // The message must be on screen, not merely stored in the field.
                QVERIFY(field(editor, name)->errorLabel()->isVisible());
            }
            // Gives a request sent by mistake the chance to go out before the test checks that
            // there was none.
            QCoreApplication::processEvents();
            QVERIFY(f->server->requestsTo("POST", "/api/promotions").isEmpty());
            return;
        }
        // Waits for the one create; from here on the row holds an amount that can be read.
        const QJsonObject body = sentPromotion();
        QCOMPARE(body.value("value").toDouble(), amount);
        QCOMPARE(body.value("min_subtotal").toDouble(), amount);
    }

    // The back office stores the promotion, then its answer is lost: the list is read again, and a
    // second press under the same key gets the stored promotion back.
    void aLostAnswerThenASecondPressMakesOnePromotion()
    {
        QJsonArray stored;
        QHash<QString, QJsonObject> byKey;
        bool loseAnswer = true;
        f->server->on("GET", "/api/promotions", [&](const RecordedRequest&) { return StandInAnswer{200, stored}; });
        // Plays a back office that honours idempotency keys: a new key stores a promotion, a known
        // key returns what was stored under it and adds nothing.
        f->server->on("POST", "/api/promotions", [&](const RecordedRequest& request) {
            const QString key = request.header("Idempotency-Key");
            if (!key.isEmpty() && byKey.contains(key))
                return StandInAnswer{201, byKey.value(key)};
            // Ids count up from 9, so a second promotion created by mistake would be 10 and leave
            // `stored` with two entries.
            const QJsonObject created = promoJson(9 + stored.size(), request.jsonObject().value("name").toString());
            stored.append(created);
            if (!key.isEmpty())
                byKey.insert(key, created);
            // std::exchange returns the old value and sets the flag to false, so only the first
            // create loses its answer. By then the promotion is stored, which is the point of the
            // case.
            if (std::exchange(loseAnswer, false))
                return StandInAnswer::error(504, "Gateway Timeout");
            return StandInAnswer{201, created};
        });
        PromotionListScreen* screen = nullptr;
        AddEditPromotionScreen* editor = openNewFromEmptyList(screen);
        QVERIFY(editor);
        type(field(editor, "promoName"), "Diskon Lebaran");
        type(field(editor, "promoValue"), "10");
        auto* save = editor->findChild<QPushButton*>("promoSaveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        // The button is enabled again once the failed save is over, so this waits for the request
        // and for its outcome.
        QVERIFY(settle([&] { return f->server->requestsTo("POST", "/api/promotions").size() == 1 && save->isEnabled(); }));
        QCOMPARE(host->nav->top(), editor);
        // The list under the editor has gone from empty to filled although the save was reported
        // as failed. After a lost answer only the back office knows what it stored.
        QVERIFY(settle([&] { return screen->view() == PromotionListScreen::View::List; }));
        QVERIFY(cardOf(screen, 9));
        // The form is unchanged, so this press repeats the same create.
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(settle([&] { return host->nav->depth() == 2; }));
        const auto posts = f->server->requestsTo("POST", "/api/promotions");
        QCOMPARE(posts.size(), 2);
        // Checked before the comparison, since two missing headers would be equal as well.
        QVERIFY(!posts.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        // Two requests, one promotion: the second was answered from the key.
        QCOMPARE(stored.size(), 1);
        QVERIFY(settle([&] { return screen->view() == PromotionListScreen::View::List; }));
        QCOMPARE(screen->findChildren<QWidget*>(QStringLiteral("promotionCard")).size(), 1);
    }

    // The back office applies an edit, then its answer is lost: the editor reports the failure
    // and the store's list is read again, so the till stops applying the old discount.
    void aLostAnswerToAnEditReloadsTheList()
    {
        // Starts at 10 %, and the PUT handler changes it before it reports a failure. The GET
        // handler reads the same object, so the next reading shows the edit.
        QJsonObject stored = promoJson(7, "Diskon Maret", {{"type", "percentage"}, {"value", 10}});
        f->server->on("GET", "/api/promotions", [&](const RecordedRequest&) { return StandInAnswer{200, QJsonArray{stored}}; });
        f->server->on("PUT", "/api/promotions/{id}", [&](const RecordedRequest& request) {
            // The request's body becomes the record, then the id and the store are set on it so
            // that it can be read back as a promotion.
            stored = request.jsonObject();
            stored.insert("id", 7);
            stored.insert("store_id", 1);
            return StandInAnswer::error(504, "Gateway Timeout");
        });
        const product::Product goods({.id = 1, .storeId = 1, .name = QStringLiteral("Beras"), .sku = QStringLiteral("B1"),
                                      .price = 50000});
        // A product at 50,000 in the cart makes the discount visible as an amount.
        QVERIFY(bool(await(c().read(cartProvider).addToCart(goods))));
        // 10 % of 50,000 is 5,000. Reaching it also means that the promotions are loaded, which
        // the next line relies on when it takes the first one.
        QVERIFY(settle([&] { return c().read(promotionDiscountProvider).discountAmount == 5000; }));

        AddEditPromotionScreen* editor = openEditor(c().read(promotionsProvider).value().first());
        type(field(editor, "promoValue"), "5");
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        // Waits for the message and for the end of the save, as the two need not come in the same
        // turn of the event loop.
        QVERIFY(settle([&] { return !host->snackText().isEmpty() && !editor->isSaving(); }));
        QVERIFY2(host->snackText().startsWith("Failed to update promotion: "), qPrintable(host->snackText()));
        // The editor stays open with what was typed, so the user can try again.
        QCOMPARE(host->nav->top(), editor);
        // 5 % of 50,000 is 2,500. The save failed as far as the editor knows, so this amount can
        // only come from reading the list again.
        QVERIFY(settle([&] { return c().read(promotionDiscountProvider).discountAmount == 2500; }));
    }

    // Head office switches the promotion off and raises its minimum while the editor is open: a
    // rename sends the rename over head office's record (still off, the new minimum, its branch
    // kept). A value both changed is named with both values first: "Batal" sends nothing,
    // "Simpan milik saya" sends the user's.
    void anEditSendsOnlyItsChangesOverHeadOfficesRecord()
    {
        // The record holds more than the rename touches, so that a value lost or overwritten by
        // the save would show.
        QJsonObject stored = promoJson(7, "Diskon Maret", {{"type", "percentage"}, {"value", 10}, {"is_active", true},
                                                           {"min_subtotal", 100000}, {"max_discount", 25000},
                                                           {"branch_id", 2}, {"priority", 3}});
        f->server->on("GET", "/api/promotions", [&](const RecordedRequest&) { return StandInAnswer{200, QJsonArray{stored}}; });
        // Merges the body into the record key by key: what the request leaves out keeps its stored
        // value, and what it sends wins, old values included.
        f->server->on("PUT", "/api/promotions/{id}", [&](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            for (auto it = body.begin(); it != body.end(); ++it)
                stored.insert(it.key(), it.value());
            return StandInAnswer{200, stored};
        });
        // The editor works from this state of the record. The two changes below are made to the
        // server's object only, so the editor does not know of them.
        AddEditPromotionScreen* editor = openEditor(Promotion::fromJson(stored).value());
        stored.insert("is_active", false);
        stored.insert("min_subtotal", 150000);
        type(field(editor, "promoName"), "Diskon Maret Hemat");
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return f->server->requestsTo("PUT", "/api/promotions/{id}").size() == 1; }));
        // No question is asked, because the two sides changed different fields: the user the name,
        // head office the switch and the minimum.
        QVERIFY(!modalDialog());
        QJsonObject body = f->server->requestsTo("PUT", "/api/promotions/{id}").last().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Diskon Maret Hemat"));
        // The default of true makes a missing key fail here; with toBool() alone it would pass as
        // false.
        QCOMPARE(body.value("is_active").toBool(true), false);
        // Head office's new minimum, not the 100,000 the editor was opened with.
        QCOMPARE(body.value("min_subtotal").toDouble(), 150000.0);
        QCOMPARE(body.value("branch_id").toInteger(), 2);
        QCOMPARE(body.value("value").toDouble(), 10.0);
        QCOMPARE(stored.value("is_active").toBool(true), false);
        // The editor has to be gone before the next one is opened and compared with the top of the
        // navigator.
        QVERIFY(settle([&] { return host->nav->top() != editor; }));

        // Opened on the merged record, where the value is still 10. Head office then makes it 15
        // and the user 12, so both differ from the common start and one has to give way.
        editor = openEditor(Promotion::fromJson(stored).value());
        stored.insert("value", 15);
        type(field(editor, "promoValue"), "12");
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        // Collects the title and all the labels, so the check does not depend on which of them
        // carries the question.
        QStringList shown{modalDialog()->windowTitle()};
        for (QLabel* label : modalDialog()->findChildren<QLabel*>())
            shown << label->text();
        const QString asked = shown.join('\n');
        QVERIFY2(asked.contains("Persentase Diskon: kantor pusat 15%, Anda 12%"), qPrintable(asked));
        // The name was not changed on either side this time, so it must not be listed.
        QVERIFY2(!asked.contains("Nama Promosi"), qPrintable(asked));
        QTest::mouseClick(modalDialog()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return !modalDialog() && !editor->isSaving(); }));
        // Still the one request from the rename: cancelling sends nothing.
        QCOMPARE(f->server->requestsTo("PUT", "/api/promotions/{id}").size(), 1);
        QCOMPARE(host->nav->top(), editor);
        // The form still holds 12, so the same conflict is found and asked about again; the
        // cancelled answer is not remembered.
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(settle([] { return modalDialog() != nullptr; }));
        auto* mine = modalDialog()->findChild<QPushButton*>("confirmButton");
        QCOMPARE(mine->text(), QStringLiteral("Simpan milik saya"));
        QTest::mouseClick(mine, Qt::LeftButton);
        QVERIFY(settle([&] { return f->server->requestsTo("PUT", "/api/promotions/{id}").size() == 2; }));
        body = f->server->requestsTo("PUT", "/api/promotions/{id}").last().jsonObject();
        // The user's value wins over head office's 15 after the explicit choice.
        QCOMPARE(body.value("value").toDouble(), 12.0);
        // Winning the value does not bring back anything else: the promotion is still switched
        // off.
        QCOMPARE(body.value("is_active").toBool(true), false);
    }

    // The rupiah fields show whole rupiah: an edit of the name alone sends the amounts the
    // promotion had (Rp 13.337,5 shown as 13.338), one typed anew is sent as typed.
    void editKeepsAmountsItDoesNotShowWhole_data()
    {
        // The last three columns are the amounts expected in the request, not the ones loaded.
        QTest::addColumn<QString>("promoType");
        QTest::addColumn<QString>("retyped");    // field typed into, none: the name only
        QTest::addColumn<QString>("typedText");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("minSubtotal");
        QTest::addColumn<double>("maxDiscount");
        // All three amounts have a fraction that whole rupiah cannot show, so sending back the
        // text on the screen would change them.
        QTest::newRow("percentage, name only") << "percentage" << "" << "" << 12.5 << 6505.5 << 13337.5;
        // For a fixed amount the last column is not compared, as no maximum is sent for that type.
        QTest::newRow("fixed, name only") << "fixed_amount" << "" << "" << 13337.5 << 6505.5 << 13337.5;
        // Only the cap is typed anew, so it goes out as 20,000 while the minimum beside it keeps
        // its half rupiah.
        QTest::newRow("percentage, cap typed") << "percentage" << "promoMaxDiscount" << "20000" << 12.5 << 6505.5 << 20000.0;
        QTest::newRow("fixed, value typed") << "fixed_amount" << "promoValue" << "4337" << 4337.0 << 6505.5 << 13337.5;
    }
    void editKeepsAmountsItDoesNotShowWhole()
    {
        QFETCH(QString, promoType);
        QFETCH(QString, retyped);
        QFETCH(QString, typedText);
        QFETCH(double, value);
        QFETCH(double, minSubtotal);
        QFETCH(double, maxDiscount);
        // The value the editor opens with. It differs from the column `value` only in the row
        // where the value is typed anew.
        const double loadedValue = promoType == "percentage" ? 12.5 : 13337.5;
        // The minimum is 4337 × 1.5 = 6505.5, the number in the rows above.
        const Promotion loaded = Promotion::fromJson(promoJson(7, "Diskon", {{"type", promoType}, {"value", loadedValue},
                                                                            {"min_subtotal", 4337 * 1.5},
                                                                            {"max_discount", 13337.5}}))
                                     .value();
        // Answers with what it was sent, plus the id and the store, so that the save succeeds.
        f->server->on("PUT", "/api/promotions/{id}", [](const RecordedRequest& request) {
            QJsonObject saved = request.jsonObject();
            saved.insert("id", 7);
            saved.insert("store_id", 1);
            return StandInAnswer{200, saved};
        });
        // The save reads the promotion as head office holds it: here as the editor opened on it.
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{loaded.toJson()}});
        // Opened on the same record the server holds, so no change by head office plays a part.
        AddEditPromotionScreen* editor = openEditor(loaded);
        type(field(editor, "promoName"), "Diskon Akhir Tahun");
        // In the rows that change only the name, no amount field is touched at all.
        if (!retyped.isEmpty())
            type(field(editor, retyped.toLatin1().constData()), typedText);
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return f->server->requestsTo("PUT", "/api/promotions/{id}").size() == 1; }));
        const QJsonObject body = f->server->requestsTo("PUT", "/api/promotions/{id}").last().jsonObject();
        QCOMPARE(body.value("name").toString(), QStringLiteral("Diskon Akhir Tahun"));
        // An untouched 13337.5 must come back as 13337.5, not as the 13338 on the screen.
        QCOMPARE(body.value("value").toDouble(), value);
        QCOMPARE(body.value("min_subtotal").toDouble(), minSubtotal);
        // A fixed amount shows no maximum: none is sent.
        if (promoType == "fixed_amount")
            QVERIFY(!body.contains("max_discount"));
        else
            QCOMPARE(body.value("max_discount").toDouble(), maxDiscount);
    }

    // Scrolling the form over "Tipe Promosi" moves the form, not the type; a focused list (a
    // deliberate choice) still turns with the wheel.
    void editorTypeChangesOnlyByAChoice()
    {
        AddEditPromotionScreen* editor = openEditor(std::nullopt);
        auto* types = editor->findChild<QComboBox*>("promoTypeBox");
        // Sends one notch of the wheel downwards, straight to the box, and tells whether the box
        // kept it. An event that is not accepted is one the surrounding form may scroll with.
        const auto turnWheel = [types] {
            QWheelEvent wheel(QPointF(5, 5), types->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(types, &wheel);
            return wheel.isAccepted();
        };
        // The first half holds only for a box without focus, so this is made sure of before the
        // wheel turns.
        QVERIFY(!types->hasFocus());
        QVERIFY(!turnWheel());  // passed on to the form around it
        // Both are asked, since the editor and its box could disagree: the type that would be
        // saved and the entry shown.
        QCOMPARE(editor->type(), QStringLiteral("percentage"));
        QCOMPARE(types->currentData().toString(), QStringLiteral("percentage"));
        // Qt::StrongFocus takes focus by tab and click but not by the wheel. With Qt::WheelFocus,
        // scrolling over the box would focus it and the next notch would change the type.
        QCOMPARE(types->focusPolicy(), Qt::StrongFocus);

        host->window.activateWindow();
        QApplication::setActiveWindow(&host->window);
        types->setFocus();
        // Whether a window really gets focus depends on the platform the test runs on, so this
        // half is run only where it did.
        if (types->hasFocus()) {
            turnWheel();
            // One notch down selects the next entry, which is the fixed amount after the
            // percentage.
            QCOMPARE(editor->type(), QStringLiteral("fixed_amount"));
        }
    }

    // The value is read in the unit of the type it is saved under: a percentage with a decimal
    // comma or point, rupiah through the shared amount reading; anything else is refused under
    // the field and nothing is sent.
    void editorReadsTheValueInItsTypesUnit_data()
    {
        // The type in the first column is the one in force at the save, not the one in force while
        // the text was typed.
        QTest::addColumn<QString>("promoType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");  // -1: refused
        QTest::newRow("percentage, decimal comma") << "percentage" << "12,5" << 12.5;
        QTest::newRow("percentage, decimal point") << "percentage" << "12.5" << 12.5;
        // Two points can be read neither as a decimal nor as grouped thousands in a percentage.
        QTest::newRow("percentage, two points") << "percentage" << "1.2.3" << -1.0;
        // Read as 100.5, so it is refused for being above the limit, not for its comma.
        QTest::newRow("percentage above 100") << "percentage" << "100,5" << -1.0;
        // The same text that is 12.5 % above is no amount in rupiah, where a point groups
        // thousands and needs three digits after it, as in 15.000.
        QTest::newRow("rupiah left as 12.5") << "fixed_amount" << "12.5" << -1.0;
        QTest::newRow("rupiah 15.000") << "fixed_amount" << "15.000" << 15000.0;
        QTest::newRow("happy hour 7.500") << "happy_hour" << "7.500" << 7500.0;
    }
    void editorReadsTheValueInItsTypesUnit()
    {
        QFETCH(QString, promoType);
        QFETCH(QString, typed);
        QFETCH(double, sent);
        AddEditPromotionScreen* editor = newPromotionNamed("Diskon");
        QVERIFY(editor);
        // Typed while the type is a percentage, then the type changed: the text stays as typed.
        type(field(editor, "promoValue"), typed);
        // A percentage field does not regroup its text, so "15.000" and "12.5" are both left alone
        // at this stage.
        QCOMPARE(field(editor, "promoValue")->text(), typed);
        auto* types = editor->findChild<QComboBox*>("promoTypeBox");
        // activated() alone carries the choice to the editor; the index belongs to the entry
        // holding this type. In the percentage rows it confirms the type already set.
        Q_EMIT types->activated(types->findData(promoType));
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        if (sent < 0) {
            // The message fits the unit of the saved type: a range for a percentage, an example of
            // how to write an amount for rupiah.
            const QString expected = promoType == "percentage" ? QStringLiteral("Masukkan persentase dari 0 sampai 100")
                                                               : QStringLiteral("Bukan jumlah: tulis misalnya 25.000 atau 25.000,50");
            QCOMPARE(field(editor, "promoValue")->errorText(), expected);
            // A refusal ends the save at once, so the editor is not left waiting.
            QVERIFY(!editor->isSaving());
            QVERIFY(f->server->requestsTo("POST", "/api/promotions").isEmpty());
            return;
        }
        QCOMPARE(sentPromotion().value("value").toDouble(), sent);
    }

    // What the chosen type does not show is not sent: a maximum and a minimum typed for a
    // percentage, then the type changed to a bundle, do not reach the promotion unseen; the
    // times go with a happy hour only.
    void editorSendsOnlyTheFieldsItsTypeShows_data()
    {
        // Lists for each type the keys the request must have and those it must not. `value`
        // appears on both sides, since a bundle has no value of its own.
        QTest::addColumn<QString>("promoType");
        QTest::addColumn<QStringList>("sentKeys");
        QTest::addColumn<QStringList>("leftOut");
        QTest::newRow("percentage") << "percentage" << QStringList{"value", "max_discount", "min_subtotal"}
                                    << QStringList{"start_time", "end_time"};
        QTest::newRow("fixed") << "fixed_amount" << QStringList{"value", "min_subtotal"}
                               << QStringList{"max_discount", "start_time", "end_time"};
        // A bundle shows none of these fields, so all five have to stay out although each was
        // filled in.
        QTest::newRow("bundle") << "bundle" << QStringList{}
                                << QStringList{"value", "max_discount", "min_subtotal", "start_time", "end_time"};
        QTest::newRow("happy hour") << "happy_hour" << QStringList{"value", "start_time", "end_time"}
                                    << QStringList{"max_discount", "min_subtotal"};
    }
    void editorSendsOnlyTheFieldsItsTypeShows()
    {
        QFETCH(QString, promoType);
        QFETCH(QStringList, sentKeys);
        QFETCH(QStringList, leftOut);
        AddEditPromotionScreen* editor = newPromotionNamed("Diskon");
        QVERIFY(editor);
        // The fields are filled while their type shows them: value, maximum and minimum under the
        // percentage, then the times under the happy hour. Only after that is the tested type
        // chosen, so leftovers exist for each type.
        type(field(editor, "promoValue"), "10");
        type(field(editor, "promoMaxDiscount"), "5000");
        type(field(editor, "promoMinPurchase"), "50000");
        auto* types = editor->findChild<QComboBox*>("promoTypeBox");
        // The time fields belong to this type, so it has to be chosen before they can be typed
        // into.
        Q_EMIT types->activated(types->findData("happy_hour"));
        type(field(editor, "promoStartTime"), "09:00");
        type(field(editor, "promoEndTime"), "17:00");
        Q_EMIT types->activated(types->findData(promoType));
        // For these types the value is an amount in rupiah, so it is typed anew as one.
        if (promoType == "happy_hour" || promoType == "fixed_amount")
            type(field(editor, "promoValue"), "10000");
        // A rule-based type is not saved without a rule, so the bundle needs one for its request
        // to go out.
        if (promoType == "bundle")
            editor->appendRule(PromotionRuleInput{.productId = 3, .minQty = 2});
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        const QJsonObject body = sentPromotion();
        // Looks only for the keys: what matters is whether a field is sent, not what it holds.
        for (const QString& key : sentKeys)
            QVERIFY2(body.contains(key), qPrintable(key));
        for (const QString& key : leftOut)
            QVERIFY2(!body.contains(key), qPrintable(key));
        // The maximum survives the detour over the happy hour when the type ends up as a
        // percentage again.
        if (promoType == "percentage")
            QCOMPARE(body.value("max_discount").toDouble(), 5000.0);
    }

    // A reward is read as its type means it: "12,5" % is 12.5 %, never 0 % without a word; a
    // fixed reward through the shared amount reading; what is not a number is refused.
    void ruleRewardValueIsReadOrRefused_data()
    {
        // The same text can be good for one reward and bad for another, so each row names its
        // type.
        QTest::addColumn<QString>("rewardType");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");  // -1: refused
        QTest::newRow("percent, comma") << "discount_percentage" << "12,5" << 12.5;
        QTest::newRow("percent, point") << "discount_percentage" << "12.5" << 12.5;
        QTest::newRow("percent, words") << "discount_percentage" << "dua belas" << -1.0;
        QTest::newRow("free units, comma") << "free_product" << "2,5" << 2.5;
        QTest::newRow("free units, words") << "free_product" << "dua" << -1.0;
        QTest::newRow("fixed 5.000") << "discount_fixed" << "5.000" << 5000.0;
        // As with the promotion's own value, 12.5 is a percentage but no amount in rupiah.
        QTest::newRow("fixed left as 12.5") << "discount_fixed" << "12.5" << -1.0;
    }
    void ruleRewardValueIsReadOrRefused()
    {
        QFETCH(QString, rewardType);
        QFETCH(QString, typed);
        QFETCH(double, value);
        AddEditPromotionScreen* editor = openEditor(std::nullopt);
        // The task ends only when the dialog is closed, so it is started and left running while
        // the test works in the dialog.
        auto dialogTask = editor->_showAddRuleDialog();
        Q_UNUSED(dialogTask);
        AddRuleDialog* dialog = nullptr;
        // The condition also stores the dialog it finds, so the pointer is set once the wait
        // succeeds.
        QVERIFY(settle([&] { return (dialog = editor->findChild<AddRuleDialog*>()) != nullptr; }));
        // Switches the rule from a condition to a reward, as it is the reward that has a type and
        // a value.
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleReward"), Qt::LeftButton);
        auto* kinds = dialog->findChild<QComboBox*>("ruleRewardType");
        // The kind is chosen before the value is entered, because choosing one may put its own
        // value in the field.
        Q_EMIT kinds->activated(kinds->findData(rewardType));
        field(dialog, "ruleRewardValue")->setText(typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleAdd"), Qt::LeftButton);
        if (value < 0) {
            QVERIFY(!field(dialog, "ruleRewardValue")->errorText().isEmpty());
            QVERIFY(editor->rules().isEmpty());
            // After a refusal the dialog is still open; closing it lets the waiting task finish
            // before the test ends.
            dialog->reject();
            return;
        }
        // The rule is added after the dialog has closed, so it has to be waited for.
        QVERIFY(settle([&] { return editor->rules().size() == 1; }));
        QCOMPARE(editor->rules().first().rewardValue, value);
    }

    // The rule's product pickers read the catalogue as the selling grid does: a first page at
    // once (never the whole catalogue in widgets), finished goods only, the typed text found in
    // the name or SKU in any case (a description alone is no match), within the catalogue's own
    // search in force; the product chosen reaches the rule.
    void ruleProductPickerSearchesTheCatalogue()
    {
        // Makes 300 finished goods named "Kopi 1" to "Kopi 300" with matching SKUs, more than one
        // page holds.
        f->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO products (id, store_id, name, sku, price, category_id, product_type) "
                "SELECT i, 1, 'Kopi ' || i, 'K-' || i, 1000, 0, 'finished_good' FROM n");
        // Four that test the limits of the search: a raw material, a service, one whose only
        // "kopi" is in its description, and one to be found by its SKU.
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, product_type, description) VALUES "
                "(401, 1, 'Gula Aren', 'RAW-1', 500, 0, 'raw_material', NULL), "
                "(402, 1, 'Pijat Kopi', 'SVC-1', 500, 0, 'service', NULL), "
                "(403, 1, 'Teh Manis', 'T-1', 500, 0, 'finished_good', 'seduh kopi tubruk'), "
                "(404, 1, 'Susu Segar', 'SUSU-9', 500, 0, 'finished_good', NULL)");
        AddEditPromotionScreen* editor = openEditor(std::nullopt);
        auto dialogTask = editor->_showAddRuleDialog();
        Q_UNUSED(dialogTask);
        AddRuleDialog* dialog = nullptr;
        QVERIFY(settle([&] { return (dialog = editor->findChild<AddRuleDialog*>()) != nullptr; }));
        PromoProductPicker* picker = dialog->productPicker();
        // The picker loads its first page by itself, before anything is typed.
        QVERIFY(settle([&] { return picker->listState() == QLatin1String("list"); }));
        // 302 finished goods are stored, 300 of the first batch and two of the second, but only
        // one page of them is loaded.
        QCOMPARE(picker->model()->rowCount(), ProductListModel::kFirstPageSize);
        QCOMPARE(picker->chosenLabel()->text(), QStringLiteral("Select Product"));
        QCOMPARE(picker->listView()->model()->index(0, 0).data().toString(), QStringLiteral("Kopi 1 (K-1)"));
        // Types a search and waits for its result. The picker waits a moment after the last change
        // before it queries; advancing the fixture's clock by that delay makes it happen without
        // real waiting.
        const auto search = [&](const QString& text) {
            picker->searchField()->setText(text);
            f->clock->advance(PromoProductPicker::kSearchDelayMs);
            return settle([&] { return !picker->model()->isQueryPending(); });
        };
        // Reads the ids from the model rather than the view, so rows scrolled out of sight are
        // included, but only those loaded so far.
        const auto shownIds = [&] {
            QList<qint64> ids;
            for (int row = 0; row < picker->model()->rowCount(); ++row)
                ids << picker->model()->rowAt(row).id;
            return ids;
        };
        // Small letters find the SKU "SUSU-9".
        QVERIFY(search("susu-9"));
        QCOMPARE(shownIds(), QList<qint64>{404});
        // Each of these is in the table but must not be offered: the first only matches a
        // description, the second is a raw material, the third a service.
        for (const char* never : {"kopi tubruk", "Gula", "Pijat"}) {
            QVERIFY(search(QString::fromLatin1(never)));
            QVERIFY2(picker->listState() == QLatin1String("empty"), never);
        }
        // The text is looked for anywhere in the name: "Kopi 29" and "Kopi 290" to "Kopi 299"
        // contain it, which makes 11. "Kopi 129" does not, as "Kopi 1" already differs.
        QVERIFY(search("KOPI 29"));
        QCOMPARE(shownIds(), (QList<qint64>{29, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299}));
        // An item view receives its clicks on the viewport, so the middle of the first row is
        // worked out in that widget's coordinates.
        QTest::mouseClick(picker->listView()->viewport(), Qt::LeftButton, {},
                          picker->listView()->visualRect(picker->listView()->model()->index(0, 0)).center());
        QCOMPARE(picker->chosenLabel()->text(), QStringLiteral("Kopi 29 (K-29)"));

        // The catalogue's search in force narrows the picker too; the choice stays.
        setState(c(), productSearchProvider, QStringLiteral("Kopi 29"));
        // "Susu Segar" matches the typed text but not the catalogue's search, and a product has to
        // pass both.
        QVERIFY(search("susu"));
        QVERIFY(picker->listState() == QLatin1String("empty"));
        // Of the 11 products the catalogue's search leaves, one has this SKU.
        QVERIFY(search("k-299"));
        QCOMPARE(shownIds(), QList<qint64>{299});
        // Product 29 is no longer among the rows shown, yet it stays chosen: a new search does not
        // undo the choice.
        QCOMPARE(picker->chosenId(), std::optional<qint64>(29));
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleAdd"), Qt::LeftButton);
        QVERIFY(settle([&] { return editor->rules().size() == 1; }));
        QCOMPARE(editor->rules().first().productId, std::optional<qint64>(29));
        // The rule gets the plain name; the SKU in brackets belongs to the picker's display.
        QCOMPARE(editor->rules().first().productName, std::optional<QString>("Kopi 29"));
        setState(c(), productSearchProvider, QString());
    }

    // A rule's line says the reward it gives, a part of a percent included.
    void ruleRewardLabels_data()
    {
        // Gives a reward and the exact words expected for it.
        QTest::addColumn<QString>("rewardType");
        QTest::addColumn<double>("rewardValue");
        QTest::addColumn<QString>("label");
        // A whole number is written without a decimal part, 10 and not 10.0.
        QTest::newRow("whole percent") << "discount_percentage" << 10.0 << "10% Discount";
        QTest::newRow("half percent") << "discount_percentage" << 12.5 << "12.5% Discount";
        // Free units may be a fraction too, for goods sold by weight.
        QTest::newRow("free, weighed units") << "free_product" << 1.5 << "Free 1.5 unit(s) of selected product";
    }
    void ruleRewardLabels()
    {
        // The label is made from the rule alone by a static method, so no editor has to be opened.
        QFETCH(QString, rewardType);
        QFETCH(double, rewardValue);
        QFETCH(QString, label);
        PromotionRuleInput rule;
        rule.isTrigger = false;
        rule.rewardType = rewardType;
        rule.rewardValue = rewardValue;
        QCOMPARE(AddEditPromotionScreen::_getRewardLabel(rule), label);
    }

    // A rule-based type needs a rule; a failed save keeps the form; the rule dialog's choices
    // reach the request; an edited promotion keeps what the form does not show.
    void editorRulesAndFailures()
    {
        // Holds a priority and weekdays next to one reward rule. The form shows neither of the
        // first two, so the request at the end tells whether they survived the edit.
        Promotion loaded = Promotion::fromJson(promoJson(7, "Beli 2", {{"type", "buy_x_get_y"}, {"priority", 4},
                                                                      {"days_of_week", "1,3,5"},
                                                                      {"rules", QJsonArray{QJsonObject{{"id", 1},
                                                                          {"promotion_id", 7}, {"product_id", 3},
                                                                          {"is_trigger", false},
                                                                          {"reward_type", "free_product"},
                                                                          {"reward_value", 2}}}}}))
                               .value();
        // The save reads the list to see what head office holds, so the server must know this
        // promotion.
        f->server->on("GET", "/api/promotions", StandInAnswer{200, QJsonArray{loaded.toJson()}});
        AddEditPromotionScreen* editor = openEditor(loaded);
        QCOMPARE(editor->findChild<QLabel*>("promoRuleSubtitle")->text(),
                 QStringLiteral("Hadiah: Free 2 unit(s) of selected product"));
        // The rule carries only the product's id, so the title falls back to it.
        QCOMPARE(editor->findChild<QLabel*>("promoRuleTitle")->text(), QStringLiteral("Product: #3"));
        // Takes away the only rule, which leaves a type that needs one without any.
        QTest::mouseClick(editor->findChild<QToolButton*>("promoRemoveRule"), Qt::LeftButton);
        QVERIFY(editor->findChild<QLabel*>("promoRulesRequiredNote")->isVisible());
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        // The refusal comes from the form itself, so the editor is not saving even right after the
        // click.
        QVERIFY(!editor->isSaving());
        QVERIFY(f->server->requestsTo("PUT", "/api/promotions/{id}").isEmpty());

        // The rule dialog: a reward of 150 % is refused; "Free Product" resets the value to 1.
        auto dialogTask = editor->_showAddRuleDialog();
        Q_UNUSED(dialogTask);
        AddRuleDialog* dialog = nullptr;
        QVERIFY(settle([&] { return (dialog = editor->findChild<AddRuleDialog*>()) != nullptr; }));
        // The dialog opens on a condition; the reward's fields are needed here.
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleReward"), Qt::LeftButton);
        field(dialog, "ruleRewardValue")->setText("150");
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleAdd"), Qt::LeftButton);
        QVERIFY(!field(dialog, "ruleRewardValue")->errorText().isEmpty());
        // The refused reward must not have reached the editor, and the dialog stays open for the
        // corrections below.
        QVERIFY(editor->rules().isEmpty());
        auto* kinds = dialog->findChild<QComboBox*>("ruleRewardType");
        Q_EMIT kinds->activated(kinds->findData("free_product"));
        // The refused 150 does not carry over as 150 free units.
        QCOMPARE(field(dialog, "ruleRewardValue")->text(), QStringLiteral("1"));
        // A minimum quantity that is no number falls back to 1, unlike the reward's value, which
        // is refused.
        field(dialog, "ruleMinQty")->setText("abc");
        QTest::mouseClick(dialog->findChild<QPushButton*>("ruleAdd"), Qt::LeftButton);
        QVERIFY(settle([&] { return editor->rules().size() == 1; }));
        QCOMPARE(editor->rules().first().minQty, 1);
        QCOMPARE(editor->rules().first().rewardType, std::optional<QString>("free_product"));
        QCOMPARE(editor->rules().first().rewardValue, 1.0);

        // From here on the update fails, now that the form is complete enough to be sent.
        f->server->on("PUT", "/api/promotions/{id}", StandInAnswer::error(500, "Server error"));
        QTest::mouseClick(editor->findChild<QPushButton*>("promoSaveButton"), Qt::LeftButton);
        QVERIFY(settle([&] { return f->server->requestsTo("PUT", "/api/promotions/{id}").size() == 1; }));
        // The save has to end after the failure, or the form would stay blocked.
        QVERIFY(settle([&] { return !editor->isSaving(); }));
        QVERIFY(settle([&] { return !host->snackText().isEmpty(); }));
        QVERIFY2(host->snackText().startsWith("Failed to update promotion: "), qPrintable(host->snackText()));
        // The editor remains on top with its rule, so nothing has to be entered again.
        QCOMPARE(host->nav->top(), editor);
        const QJsonObject body = f->server->requestsTo("PUT", "/api/promotions/{id}").last().jsonObject();
        // The route is registered with {id}; the recorded path has the number of the edited
        // promotion in its place.
        QCOMPARE(f->server->requestsTo("PUT", "/api/promotions/{id}").last().path, QStringLiteral("/api/promotions/7"));
        // Neither the priority nor the weekdays can be seen in the form, and both go out as they
        // were loaded.
        QCOMPARE(body.value("priority").toInt(), 4);
        QCOMPARE(body.value("days_of_week").toString(), QStringLiteral("1,3,5"));
        QVERIFY(!body.contains("value"));  // a rule-based type shows no value: none is sent
        // The removed rule is gone and the one from the dialog is in: one rule, not two.
        QCOMPARE(body.value("rules").toArray().size(), 1);
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestPromotionScreens)
#include "tst_promotion_screens.moc"
