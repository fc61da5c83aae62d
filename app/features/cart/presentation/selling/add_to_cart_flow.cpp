/*
 * Takes one chosen product into the cart through a chain of coroutines, each awaiting the next.
 * _handleAddToCart offers the units, _proceedWithTracking picks the price prompt, the serial and
 * batch look-up or a plain add, and the branches meet in addLine, which makes the cart call. The
 * screen or the container can go away during a wait, so the steps before addLine hold a QPointer
 * to the flow and the container's alive flag. A pass that is refused, cancelled or added emits
 * passFinished, while one that finds its screen gone after a wait just stops.
 */
#include "features/cart/presentation/selling/add_to_cart_flow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <QSet>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/presentation/selling/selection_sheets.h"
#include "features/cart/presentation/selling/selling_texts.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/data/unsent_sales.h"
#include "features/product/data/product_repository.h"

namespace {

// Hides the bar on show before the new one goes up, so a quick run of adds ends with the latest
// message. Without a messenger for the screen the message is dropped.
void showBar(QWidget* screen, const SnackBarOptions& options)
{
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(screen);
    if (!messenger)
        return;
    messenger->hideCurrentSnackBar();
    messenger->showSnackBar(options);
}

// The modal spinner of the tracking look-up: a click beside it and Escape do not close it.
class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("trackingProgressDialog"));
        setAccessibleName(sellText("sellLoading"));
        setWindowModality(Qt::WindowModal);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        auto* bar = new QProgressBar(this);
        // An empty range turns the bar into a busy indicator, as the look-up reports no progress
        // to measure.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(120);
        bar->setAccessibleName(sellText("sellLoading"));
        column->addWidget(bar);
    }

protected:
    // QDialog sends Escape through reject(), so the empty body swallows it. The look-up closes the
    // dialog with done(), which does not pass through here.
    void reject() override {}  // only the look-up's end closes it
};

// The dialog accepts only in the step that stores a valid price, so a cancelled one never carries
// a price.
class PriceDialog : public QDialog {
public:
    PriceDialog(QWidget* parent, const QString& title) : QDialog(parent)
    {
        setObjectName(QStringLiteral("openPriceDialog"));
        setWindowTitle(title);
        setMinimumWidth(360);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(10);
        auto* heading = new QLabel(title, this);
        QFont hf = heading->font();
        hf.setPixelSize(18);
        hf.setBold(true);
        heading->setFont(hf);
        heading->setWordWrap(true);
        column->addWidget(heading);
        auto* label = new QLabel(sellText("sellPrice"), this);
        column->addWidget(label);
        // Outlined, rounded, with the fixed prefix "Rp " inside the frame.
        auto* frame = new QFrame(this);
        // The style sheet selects the frame by this name, which keeps the border off the prefix
        // label and the field inside it.
        frame->setObjectName(QStringLiteral("priceFrame"));
        frame->setStyleSheet(QStringLiteral("#priceFrame { border: 1px solid %1; border-radius: 12px; background: white; }")
                                 .arg(QColor(AppColors::hint).name()));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(0);
        auto* prefix = new QLabel(QStringLiteral("Rp "), frame);
        row->addWidget(prefix);
        m_field = new QLineEdit(frame);
        m_field->setObjectName(QStringLiteral("openPriceField"));
        m_field->setPlaceholderText(QStringLiteral("Rp 0"));
        m_field->setFrame(false);
        m_field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
        label->setBuddy(m_field);
        m_field->setAccessibleName(sellText("sellPrice"));
        row->addWidget(m_field, 1);
        column->addWidget(frame);
        QLabel* reason = AmountInputFormatter::withoutSymbol().attachWithReason(m_field);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        auto* cancel = new QPushButton(sellText("sellCancel"), this);
        cancel->setObjectName(QStringLiteral("openPriceCancel"));
        // Buttons in a dialog are auto-default, and a focused one would take Enter. Switching that
        // off here leaves Enter to "Add".
        cancel->setAutoDefault(false);
        AppTheme::markSecondaryButton(cancel);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        m_add = new QPushButton(sellText("sellAdd"), this);
        m_add->setObjectName(QStringLiteral("openPriceAdd"));
        m_add->setDefault(true);
        // Closes the dialog only when priceOf gives a price. Otherwise it stays open with the text
        // untouched, so the entry can be corrected, and the reason label is filled in here only
        // when the amount reader has no complaint of its own.
        connect(m_add, &QPushButton::clicked, this, [this, reason] {
            m_price = OpenPriceDialog::priceOf(m_field->text());
            if (m_price) {
                accept();
                return;
            }
            // A text that does not read already says why under the field; an empty or zero
            // price says so too.
            if (AmountInputFormatter::refusal(m_field->text()).isEmpty()) {
                reason->setText(sellText("sellPriceRequired"));
                reason->show();
            }
        });
        buttons->addWidget(m_add);
        column->addLayout(buttons);
        m_field->setFocus();
    }

    std::optional<double> price() const { return m_price; }

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    std::optional<double> m_price;
};

} // namespace

std::optional<double> OpenPriceDialog::priceOf(const QString& text)
{
    const std::optional<double> value = AmountInputFormatter::read(text);
    // Written as a negated "greater than" so that a value that is not a number is refused together
    // with 0 and negative amounts.
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

QCoro::Task<std::optional<double>> OpenPriceDialog::ask(QWidget* parent, const QString& productName)
{
    auto* dialog = new PriceDialog(parent, productName);
    auto task = showDialog(dialog, [](PriceDialog& d) { return d.price(); });
    // Two layers of "none": the outer optional is empty when showDialog has no result, the inner
    // one is what price() returned. The caller sees them flattened into one optional.
    const std::optional<std::optional<double>> price = co_await std::move(task);
    if (!price)
        co_return std::nullopt;
    co_return *price;
}

// The screen is also the QObject parent, so the flow is destroyed with it, even while one of its
// coroutines is waiting.
AddToCartFlow::AddToCartFlow(ProviderContainer& container, QWidget* screen)
    : QObject(screen), m_container(container), m_screen(screen)
{
}

// Asked twice in a pass: before the first sheet opens, and again in addLine. A running payment
// takes precedence over the cart's own refusal text, which stays up for 4 seconds instead of 2. On
// refusal this has already emitted passFinished, so callers return without emitting it again.
bool AddToCartFlow::refusedWhilePaid(const product::Product& product)
{
    const CartNotifier& cart = m_container.read(cartProvider);
    QString refusal;
    int durationMs = 2000;
    if (cart.isBeingPaid()) {
        refusal = sellText("sellBeingPaid").arg(product.name());
    } else if (const std::optional<QString> fixed = cart.changeRefusal()) {
        refusal = *fixed;
        durationMs = 4000;
    } else {
        return false;
    }
    if (screenShown())
        showBar(m_screen, SnackBarOptions{.text = refusal, .kind = SnackBarKind::Error, .durationMs = durationMs});
    Q_EMIT passFinished();
    return true;
}

// The QPointer turns null when the screen is destroyed; isPageStillShown covers a screen that
// still exists but is no longer the one shown.
bool AddToCartFlow::screenShown() const
{
    return m_screen && isPageStillShown(m_screen);
}

// The product is taken by value because the coroutine goes on after the caller has returned, when
// a reference might no longer be valid.
QCoro::Task<> AddToCartFlow::_handleAddToCart(product::Product product)
{
    if (refusedWhilePaid(product))
        co_return;
    QPointer<AddToCartFlow> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(productRepositoryProvider);
    auto unitsTask = repository->getProductUnits(product.id());
    const Result<QList<ProductUnit>> units = co_await std::move(unitsTask);
    // The order matters: screenShown() reads members, so it may run only once the flow is known to
    // exist.
    if (!self || !*alive || !screenShown())
        co_return;
    // A serial number stands for one item: a serial product is sold in units of one item only.
    QList<ProductUnit> offered = units ? *units : QList<ProductUnit>();
    // A failed unit query has left the list empty, so the product goes on without a unit instead
    // of ending the pass. For a serial product a unit with factor 12 is dropped and one with
    // factor 1 stays; the small tolerance absorbs floating-point error. If none stays, no sheet
    // opens.
    if (product.hasSerialNumber())
        offered.removeIf([](const ProductUnit& unit) { return std::abs(unit.conversionFactor() - 1.0) > 1e-9; });
    if (!offered.isEmpty()) {
        auto chooseTask = chooseUnit(m_screen, product, offered);
        const std::optional<ProductUnit> unit = co_await std::move(chooseTask);
        if (!self || !*alive || !screenShown())
            co_return;
        // Closing the sheet without a choice cancels the add. It must not fall through to the call
        // below, which means "this product has no units to offer".
        if (!unit) {
            Q_EMIT passFinished();
            co_return;
        }
        auto next = _proceedWithTracking(product, unit);
        co_await std::move(next);
        co_return;
    }
    auto next = _proceedWithTracking(product, std::nullopt);
    co_await std::move(next);
}

// A product of branch 3 gives 3 even when the user belongs to branch 5; the user's branch counts
// only for a product without one.
qint64 AddToCartFlow::trackingBranchOf(const product::Product& product, std::optional<qint64> userBranchId)
{
    if (product.branchId())
        return *product.branchId();
    return userBranchId.value_or(0);
}

QCoro::Task<> AddToCartFlow::_proceedWithTracking(product::Product product, std::optional<ProductUnit> selectedUnit)
{
    QPointer<AddToCartFlow> self(this);
    auto alive = m_container.aliveFlag();
    // Open price is tested before tracking, so such a product goes to the price prompt and its
    // line is added without a serial or batch number.
    if (product.isOpenPrice()) {
        auto next = _promptOpenPrice(product, selectedUnit);
        co_await std::move(next);
        co_return;
    }
    if (product.hasSerialNumber() || product.hasBatchNumber()) {
        // Without a sign-in token no look-up is started, and the pass ends without a message.
        if (!m_container.read(authTokenProvider)) {
            Q_EMIT passFinished();
            co_return;
        }
        auto* progress = new ProgressDialog(m_screen);
        m_progress = progress;
        // open() returns at once, unlike exec(), so the look-up starts while the spinner is
        // showing.
        progress->open();
        const auto& user = m_container.read(currentUserProvider);
        // The same branch id goes to the look-up and to the unsent-sales correction below, so both
        // speak of the same stock. It is worked out before the wait and carried across it as a
        // plain number.
        const qint64 branchId = trackingBranchOf(product, user ? user->branchId() : std::nullopt);
        auto repository = m_container.read(productRepositoryProvider);
        auto lookup = repository->getTrackingInfo(branchId, product.id());
        Result<QList<product::SerialBatchInfo>> entries = co_await std::move(lookup);
        // The spinner goes with the look-up, also when the screen has closed meanwhile.
        if (m_progress) {
            m_progress->done(QDialog::Accepted);
            m_progress->deleteLater();
        }
        if (!self || !*alive || !screenShown())
            co_return;
        // The back office's word, less what this till sold that its copy does not include yet, and
        // less the serials already in this cart.
        if (entries) {
            // The answer replaces entries, which is why entries is tested afresh below instead of
            // relying on the check above.
            auto offering = m_container.read(unsentSalesProvider)->stillOnOffer(branchId, product.id(), *entries);
            entries = co_await std::move(offering);
            if (!self || !*alive || !screenShown())
                co_return;
        }
        if (entries) {
            // With serials A and B on offer and A already in a cart line of this product, only B
            // is left to choose. Entries without a serial number are kept, so a batch can be
            // chosen again while it is in the cart.
            QSet<QString> inCart;
            for (const CartItem& line : m_container.read(cartProvider).state())
                if (line.product().id() == product.id() && line.serialNumber())
                    inCart.insert(*line.serialNumber());
            entries->removeIf([&inCart](const product::SerialBatchInfo& entry) {
                return entry.serialNumber() && inCart.contains(*entry.serialNumber());
            });
        }
        if (!entries) {
            showBar(m_screen, SnackBarOptions{.text = entries.error()});
            Q_EMIT passFinished();
            co_return;
        }
        // The list may have come back empty or been emptied by the steps above; either way a
        // message replaces a sheet with nothing to choose.
        if (entries->isEmpty()) {
            showBar(m_screen, SnackBarOptions{.text = sellText("sellNoSerials")});
            Q_EMIT passFinished();
            co_return;
        }
        auto next = _showSelectionDialog(product, *entries, selectedUnit);
        co_await std::move(next);
        co_return;
    }
    // Reached by products that are neither open-price nor tracked: there is nothing more to ask,
    // so the line is added with the unit alone.
    auto add = addLine(product, selectedUnit, std::nullopt, std::nullopt, std::nullopt);
    co_await std::move(add);
}

QCoro::Task<> AddToCartFlow::_promptOpenPrice(product::Product product, std::optional<ProductUnit> selectedUnit)
{
    QPointer<AddToCartFlow> self(this);
    auto alive = m_container.aliveFlag();
    auto ask = OpenPriceDialog::ask(m_screen, product.name());
    const std::optional<double> price = co_await std::move(ask);
    if (!self || !*alive || !screenShown())
        co_return;
    if (!price) {
        Q_EMIT passFinished();
        co_return;
    }
    // The typed price travels as the override price of the line; the product itself is not
    // changed.
    auto add = addLine(product, selectedUnit, std::nullopt, std::nullopt, price);
    co_await std::move(add);
}

QCoro::Task<> AddToCartFlow::_showSelectionDialog(product::Product product, QList<product::SerialBatchInfo> entries,
                                                  std::optional<ProductUnit> selectedUnit)
{
    QPointer<AddToCartFlow> self(this);
    auto alive = m_container.aliveFlag();
    auto choose = chooseSerialOrBatch(m_screen, entries, product);
    const std::optional<product::SerialBatchInfo> entry = co_await std::move(choose);
    if (!self || !*alive || !screenShown())
        co_return;
    // An entry with nothing left closes the sheet and adds nothing, silently.
    if (!entry || !(entry->quantity() > 0)) {
        Q_EMIT passFinished();
        co_return;
    }
    // Both numbers are passed on as the entry holds them, and the override price stays empty, so
    // no typed price is involved.
    auto add = addLine(product, selectedUnit, entry->serialNumber(), entry->batchNumber(), std::nullopt);
    co_await std::move(add);
}

QCoro::Task<> AddToCartFlow::addLine(product::Product product, std::optional<ProductUnit> unit,
                                     std::optional<QString> serialNumber, std::optional<QString> batchNumber,
                                     std::optional<double> overridePrice)
{
    QPointer<AddToCartFlow> self(this);
    // Checked again because the sheets and look-ups take time, and a payment may have begun since
    // the pass started.
    if (refusedWhilePaid(product))
        co_return;
    CartAddOptions options;
    options.selectedUnit = std::move(unit);
    options.serialNumber = std::move(serialNumber);
    options.batchNumber = std::move(batchNumber);
    options.overridePrice = overridePrice;
    // The request is queued in the cart at once; the confirmation follows every request.
    auto task = m_container.read(cartProvider).addToCart(product, std::move(options));
    // The bar and the signal come before the wait, so the screen has its focus back while the cart
    // is still working. After the wait no member is used, so the flow may be gone by then.
    _showAddedSnackBar(product);
    Q_EMIT passFinished();
    co_await std::move(task);
    Q_UNUSED(self);
}

void AddToCartFlow::_showAddedSnackBar(const product::Product& product)
{
    if (!screenShown())
        return;
    // Shown for 1 second, shorter than a refusal, since it needs no action and the next add
    // replaces it.
    showBar(m_screen, SnackBarOptions{.text = sellText("sellAdded").arg(product.name()),
                                      .kind = SnackBarKind::Success,
                                      .durationMs = 1000});
}
