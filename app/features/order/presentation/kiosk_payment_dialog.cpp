/*
 * Lets the cashier take payment for an order that already exists at the back office. The
 * constructor builds the widgets and starts loading the methods; refresh() then derives the chips,
 * the cash row and the Confirm button from the selected id and the busy flag, so every change of
 * those two is followed by a call to it. Confirming checks the cash, closes any open invoice,
 * sends the payment, and removes the order's copies from the cart and held carts. These steps wait
 * on the network and the dialog can be destroyed meanwhile, so after each wait a shared flag is
 * tested before members are touched.
 */
#include "features/order/presentation/kiosk_payment_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "features/cart/data/cart_fees.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cart/models/cart_item.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/order_texts.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/data/payment_repository.h"
#include "features/store/data/store_repository.h"

namespace order {

namespace {

// The same colour as #2BB390 and rgba(43,179,144) in chipStyle(); the style text does not follow
// this constant.
constexpr QRgb kAccent = 0xFF2BB390;
constexpr int kChipsPerRow = 3;

QString chipStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: rgba(43,179,144,0.14); color: #239C7D; border: 2px solid #2BB390;"
                                     " border-radius: 16px; padding: 0 14px; font-weight: 700; }")
                    : QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #E5E7EB;"
                                     " border-radius: 16px; padding: 0 14px; }");
}

// Takes the order out of the cart and the held carts where it was loaded for payment; says
// where from ("" when it was in neither).
QString dropLoadedCopies(ProviderContainer& container, const QString& transactionId)
{
    CartNotifier& cart = container.read(cartProvider);
    const bool inCart = cart.loadedTransactionId() == transactionId;
    if (inCart)
        cart.clearCart();
    // Asked even when the cart had the order, since a held cart may have it too. `inCart` was
    // taken before the cart was cleared, so the answer can still name both places.
    const bool held = container.read(pendingOrdersProvider).removeLoaded(transactionId) > 0;
    if (inCart && held)
        return QStringLiteral("the cart and the held carts");
    if (inCart)
        return QStringLiteral("the cart");
    return held ? QStringLiteral("the held carts") : QString();
}

} // namespace

// The method chips are not made here: their row stays empty until _fetchPaymentMethods() has an
// answer. The dialog keeps a reference to the container, which must therefore outlive its use
// here.
KioskPaymentDialog::KioskPaymentDialog(ProviderContainer& container, TransactionModel transaction, QWidget* parent)
    : QDialog(parent), m_container(container), m_transaction(std::move(transaction))
{
    setObjectName(QStringLiteral("kioskOrderPaymentDialog"));
    const QString title = QStringLiteral("Pay Order #") + order_texts::shortTransactionId(m_transaction.transactionId());
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(448);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::Payment, QColor(kAccent), 28));
    head->addWidget(icon);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("kioskPayTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    head->addWidget(heading, 1);
    layout->addLayout(head);
    auto* total = new QLabel(QStringLiteral("Total: ") + CurrencyFormatter::format(m_transaction.totalAmount()), this);
    total->setObjectName(QStringLiteral("kioskPayTotal"));
    total->setStyleSheet(QStringLiteral("font-size: 16px;"));
    layout->addWidget(total);

    auto* methodsLabel = new QLabel(QStringLiteral("Payment Method"), this);
    methodsLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    layout->addWidget(methodsLabel);
    m_chipRow = new QWidget(this);
    m_chipRow->setAccessibleName(QStringLiteral("Payment Method"));
    auto* grid = new QGridLayout(m_chipRow);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    layout->addWidget(m_chipRow);

    m_cashRow = new QWidget(this);
    auto* cashColumn = new QVBoxLayout(m_cashRow);
    cashColumn->setContentsMargins(0, 0, 0, 0);
    auto* cashLabel = new QLabel(QStringLiteral("Cash Received"), m_cashRow);
    AppTheme::markFieldLabel(cashLabel);
    auto* cashLine = new QHBoxLayout;
    auto* prefix = new QLabel(QStringLiteral("Rp "), m_cashRow);
    m_cash = new QLineEdit(m_cashRow);
    m_cash->setObjectName(QStringLiteral("kioskPayCash"));
    m_cash->setMinimumHeight(40);
    cashLabel->setBuddy(m_cash);
    cashLine->addWidget(prefix);
    cashLine->addWidget(m_cash, 1);
    cashColumn->addWidget(cashLabel);
    cashColumn->addLayout(cashLine);
    layout->addWidget(m_cashRow);
    AmountInputFormatter::withoutSymbol().attachWithReason(m_cash);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("kioskPayCancel"));
    m_cancel->setMinimumHeight(44);
    // QDialog would otherwise let Enter in the cash field press an auto-default button. It is
    // switched off for Confirm and the chips too, so that a payment needs a deliberate press.
    m_cancel->setAutoDefault(false);
    AppTheme::markSecondaryButton(m_cancel);
    m_confirm = new QPushButton(QStringLiteral("Confirm Payment"), this);
    m_confirm->setObjectName(QStringLiteral("kioskPayConfirm"));
    m_confirm->setMinimumHeight(44);
    m_confirm->setAutoDefault(false);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 1);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { _processPayment(); });

    // Run once with no methods loaded, which hides the cash row and disables Confirm until a chip
    // can be chosen.
    refresh();
    _fetchPaymentMethods();
}

// Tells the coroutines still waiting that the dialog is gone. They hold their own copy of the
// pointer, so the flag can be read after the members no longer exist.
KioskPaymentDialog::~KioskPaymentDialog()
{
    *m_alive = false;
}

// Loads the enabled methods and shows them as chips. A failed load leaves the chips as they were
// and shows no message. methodsLoaded is emitted on success, on failure and without a token, but
// not once the dialog has been destroyed.
QCoro::Task<> KioskPaymentDialog::_fetchPaymentMethods()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        emit methodsLoaded();
        co_return;
    }
    std::shared_ptr<PaymentRepository> payments = m_container.read(paymentRepositoryProvider);
    QCoro::Task<Result<RecordList<PaymentMethod>>> fetching = payments->getPaymentMethods(*token);
    const Result<RecordList<PaymentMethod>> methods = co_await std::move(fetching);
    if (!*alive)
        co_return;
    if (methods) {
        _paymentMethods.clear();
        for (const PaymentMethod& m : *methods)
            if (m.isEnabled())
                _paymentMethods.append(m);
        // The chips must be rebuilt before refresh(), which pairs chip i with method i.
        rebuildChips();
        refresh();
    }
    emit methodsLoaded();
}

void KioskPaymentDialog::rebuildChips()
{
    // deleteLater() removes a chip only when control is back in the event loop, so it is hidden
    // and taken out of the layout first to keep it from sharing cells with the new ones.
    for (QPushButton* chip : m_chips) {
        chip->hide();
        m_chipRow->layout()->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    auto* grid = static_cast<QGridLayout*>(m_chipRow->layout());
    // Three chips share the fixed width: a longer name is cut with an ellipsis (in the chip's
    // bold selected face, 14 pixels of padding and a 2-pixel border each side), whole in its tooltip.
    const QMargins margins = layout()->contentsMargins();
    // With the fixed width of 448, margins of 24 and gaps of 8 this is (448 - 48 - 16) / 3 = 128
    // pixels, which leaves 128 - 32 - 4 = 92 for the name.
    const int column = (width() - margins.left() - margins.right() - grid->spacing() * (kChipsPerRow - 1)) / kChipsPerRow;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int i = 0; i < _paymentMethods.size(); ++i) {
        const PaymentMethod& method = _paymentMethods.at(i);
        auto* chip = new QPushButton(metrics.elidedText(method.name(), Qt::ElideRight, column - 2 * 16 - 4), m_chipRow);
        chip->setToolTip(method.name());
        chip->setAccessibleName(method.name());
        chip->setObjectName(QStringLiteral("kioskPayMethodChip"));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setMinimumHeight(40);
        // The click carries the method's id, not its index or a reference into the list, because
        // the list is refilled on a load.
        const qint64 id = method.id();
        connect(chip, &QPushButton::clicked, this, [this, id] { selectMethod(id); });
        // Fills row by row: the fifth chip (i = 4) goes to row 1, column 1.
        grid->addWidget(chip, i / kChipsPerRow, i % kChipsPerRow);
        m_chips.append(chip);
    }
}

void KioskPaymentDialog::selectMethod(qint64 id)
{
    _selectedMethodId = id;
    refresh();
}

void KioskPaymentDialog::refresh()
{
    std::optional<PaymentMethod> chosen;
    for (int i = 0; i < _paymentMethods.size(); ++i) {
        // An empty selection equals no id, so nothing is chosen at first. An id that is no longer
        // in the list also leaves `chosen` empty and Confirm disabled.
        const bool selected = _selectedMethodId == _paymentMethods.at(i).id();
        if (selected)
            chosen = _paymentMethods.at(i);
        if (i < m_chips.size()) {
            // A click on a checkable button flips it, so pressing the selected chip again would
            // uncheck it; setting the state from the id puts it back.
            m_chips.at(i)->setChecked(selected);
            m_chips.at(i)->setStyleSheet(chipStyle(selected));
        }
    }
    // Hiding the row does not clear it. What was typed stays when another method is picked, and
    // _processPayment() reads the field for cash only.
    m_cashRow->setVisible(chosen && chosen->type() == QLatin1String("cash"));
    m_confirm->setEnabled(chosen.has_value() && !_isProcessing);
    m_confirm->setText(_isProcessing ? QStringLiteral("…") : QStringLiteral("Confirm Payment"));
}

void KioskPaymentDialog::snack(const QString& text, int durationMs)
{
    SnackBarOptions options;
    options.text = text;
    options.durationMs = durationMs;
    // Looked up from the parent when there is one, otherwise from the dialog itself; if no
    // messenger is found the text is not shown.
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
        messenger->showSnackBar(options);
}

// Takes the payment from the checks to the success dialog. Each way out that ends while the dialog
// is alive clears the busy flag, refreshes and emits `processed`; the guard on the first line and
// a destroyed dialog or container end it silently.
QCoro::Task<> KioskPaymentDialog::_processPayment()
{
    if (!_selectedMethodId || _isProcessing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    // Set before the first wait, so a second click returns at the guard above and cannot send
    // another payment.
    _isProcessing = true;
    refresh();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        _isProcessing = false;
        refresh();
        snack(QStringLiteral("Error: Exception: Authentication token missing"));
        emit processed();
        co_return;
    }
    std::optional<PaymentMethod> method;
    for (const PaymentMethod& m : _paymentMethods)
        if (m.id() == *_selectedMethodId)
            method = m;
    // From here `total` is what the cashier collects and may include the rounding; the order's own
    // total stays in m_transaction and is what payOrder() is given.
    double total = m_transaction.totalAmount();
    double cashReceived = total;
    double change = 0;
    double rounding = 0;
    if (method && method->type() == QLatin1String("cash")) {
        if (const QString why = AmountInputFormatter::refusal(m_cash->text()); !why.isEmpty()) {
            snack(why, 4000);
            _isProcessing = false;
            refresh();
            emit processed();
            co_return;
        }
        // Text that yields no amount counts as 0 and is then refused as insufficient, unless
        // nothing is due.
        cashReceived = AmountInputFormatter::read(m_cash->text()).value_or(0);
        // Cash is taken in whole hundreds, as at the till's own sales; the order is still paid at
        // its own total, the rounding staying between the cashier and the customer.
        rounding = cashRoundingAdjustment(total);
        total += rounding;
        const double due = total;
        if (cashReceived < due) {
            snack(QStringLiteral("Insufficient Cash"), 4000);
            _isProcessing = false;
            refresh();
            emit processed();
            co_return;
        }
        // With a total of 10,050 and an adjustment of -50, 10,000 is due; 20,000 received gives
        // 10,000 change. Exactly the due amount is accepted with change 0.
        change = cashReceived - due;
    }
    // The kiosk may have left the order's QRIS invoice open: closed first, so the customer's phone
    // cannot pay it too; paid meanwhile, nothing is taken here.
    {
        std::shared_ptr<StoreRepository> store = m_container.read(storeRepositoryProvider);
        QCoro::Task<Result<StoreRepository::InvoicesClosed>> closing =
            store->closeOpenInvoicesOf(m_transaction.transactionId());
        const Result<StoreRepository::InvoicesClosed> closed = co_await std::move(closing);
        if (!*containerAlive || !*alive)
            co_return;
        // An invoice that could not be closed stops the payment just like one already paid, since
        // the customer might still pay it. The error text is passed on only in the first case.
        if (!closed || *closed == StoreRepository::InvoicesClosed::Paid) {
            _isProcessing = false;
            refresh();
            snack(order_texts::invoiceNotClosed(m_transaction.transactionId(), closed ? std::nullopt : std::optional<QString>(closed.error())));
            emit processed();
            co_return;
        }
    }
    // What is needed after the answer is copied into locals here, because the dialog and its
    // members may be gone by then. `write` stays in the coroutine as well: it is asked afterwards
    // whether the outcome is unknown.
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    const qint64 methodId = *_selectedMethodId;
    ProviderContainer* container = &m_container;
    const QString transactionId = m_transaction.transactionId();
    QPointer<QWidget> host = parentWidget();
    const KeyedWrite write;
    QCoro::Task<Result<PaidOrder>> paying = orders->payOrder(*token, transactionId, methodId, cashReceived, change,
                                                             m_transaction.totalAmount(), false, 0, std::nullopt, write);
    Result<PaidOrder> paid = co_await std::move(paying);
    // Only the container is tested here, not the dialog: the order's copies have to leave the
    // carts even if the dialog was closed. Until `alive` is checked further down, only locals may
    // be used.
    if (!*containerAlive)
        co_return;
    // An answer that carries no status is taken as paid; only a status other than "paid" comes
    // here.
    if (paid && paid->status && *paid->status != QLatin1String("paid")) {
        // Recorded, but not as paid: said with what the back office holds, never as a success,
        // and the dialog closes so the same payment is not confirmed again blindly.
        const QString heldAs = *paid->status;
        QCoro::Task<std::optional<TransactionModel>> finding = orders->findOrder(*token, transactionId);
        const std::optional<TransactionModel> held = co_await std::move(finding);
        if (!*containerAlive)
            co_return;
        // A payment is recorded there: the order's copy in the cart or a held cart would send a
        // second one at checkout.
        const QString removedFrom = dropLoadedCopies(*container, transactionId);
        SnackBarOptions told;
        // When the order could not be fetched, the status from the payment's answer is shown and
        // the total becomes "-". The amount named as taken is the rounded one.
        told.text = QStringLiteral("Order #") + order_texts::shortTransactionId(transactionId)
                    + QStringLiteral(" is held by the server as \"") + (held ? held->status() : heldAs)
                    + QStringLiteral("\" (total ")
                    + (held ? CurrencyFormatter::format(held->totalAmount()) : QStringLiteral("-"))
                    + QStringLiteral("), not as paid at the ") + CurrencyFormatter::format(total)
                    + QStringLiteral(" taken. Check it before taking any other payment.")
                    + (removedFrom.isEmpty() ? QString() : QStringLiteral(" It was removed from ") + removedFrom + QLatin1Char('.'));
        told.durationMs = 8000;
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(host ? host.data() : (*alive ? this : nullptr)))
            messenger->showSnackBar(told);
        if (!*alive)
            co_return;
        _isProcessing = false;
        refresh();
        emit processed();
        done(QDialog::Rejected);
        co_return;
    }
    if (!paid && write.outcomeUnknown()) {
        // The back office may have taken it before its answer was lost (the order was unpaid when
        // the dialog opened): its status decides, or the cashier would take the money again.
        QCoro::Task<std::optional<QString>> checking = orders->checkOrderStatus(*token, transactionId);
        const std::optional<QString> status = co_await std::move(checking);
        if (!*containerAlive)
            co_return;
        // Any other status, or none at all, leaves the original error in `paid`, and the cashier
        // sees that error below.
        if (status == QStringLiteral("paid"))
            paid = PaidOrder{QStringLiteral("Payment successful")};
    }
    // The order may also sit in the cart or in a held cart, loaded for payment: checking it out
    // there would pay it a second time. Done even when this dialog was closed while the payment
    // was on its way.
    if (paid) {
        const QString removedFrom = dropLoadedCopies(*container, transactionId);
        if (!removedFrom.isEmpty()) {
            SnackBarOptions left;
            left.text = QStringLiteral("Order #") + order_texts::shortTransactionId(transactionId)
                        + QStringLiteral(" is paid and was removed from ") + removedFrom;
            left.kind = SnackBarKind::Success;
            left.durationMs = 4000;
            if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(host ? host.data() : (*alive ? this : nullptr)))
                messenger->showSnackBar(left);
        }
    }
    // From here on the dialog's own members are used again, so it must still exist.
    if (!*alive)
        co_return;
    _isProcessing = false;
    refresh();
    if (!paid) {
        snack(paid.error());
        emit processed();
        co_return;
    }
    OrderSuccessDialog::Inputs inputs;
    inputs.transactionId = m_transaction.transactionId();
    for (const OrderModel& sub : m_transaction.subOrders()) {
        for (const OrderItemModel& item : sub.items()) {
            // A line without its product record cannot become a CartItem and is left out of the
            // success dialog's items. The price passed is the order line's own.
            if (item.product())
                inputs.items.append(
                    CartItem(*item.product(), item.quantity(), std::nullopt, std::nullopt, std::nullopt, item.price()));
        }
    }
    OrderPaymentOptions paymentOptions;
    paymentOptions.paymentMethod = method;
    paymentOptions.transactionId = m_transaction.transactionId();
    paymentOptions.cashReceived = cashReceived;
    paymentOptions.change = change;
    // The amount here includes the cash rounding, unlike the total sent to payOrder(), and
    // roundingAdjustment below carries the difference. For other methods the rounding is 0 and
    // both are equal.
    inputs.payments = {OrderPayment(methodId, total, paymentOptions)};
    inputs.cashReceived = cashReceived;
    inputs.orderType = m_transaction.orderType();
    inputs.customer = m_transaction.customer();
    inputs.promotionDiscount = 0;
    inputs.roundingAdjustment = rounding;
    // The success dialog's callback may run when this dialog is already gone or hidden, so it
    // holds a guarded pointer and tests both. It closes with Rejected even though the order is
    // paid: a caller must not read the dialog's result as the payment's outcome.
    QPointer<KioskPaymentDialog> self(this);
    inputs.onClose = [self] {
        if (self && self->isVisible())
            self->done(QDialog::Rejected);
    };
    // Emitted before the success dialog is shown, so listeners do not wait for it to close. A
    // directly connected slot must not delete this dialog, which is still used as the parent on
    // the next line.
    emit processed();
    auto* success = new OrderSuccessDialog(m_container, std::move(inputs), this);
    QCoro::Task<int> showing = showDialog(success);
    // Nothing is touched after this wait, so no flag has to be tested again.
    co_await std::move(showing);
}

} // namespace order
