#include "features/cart/presentation/cart_view_state.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/utils/currency_formatter.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/models/cart_item.h"
#include "features/cart/presentation/cart_payment_rules.h"
#include "features/cart/presentation/cash_input_dialog.h"
#include "features/cart/presentation/selling/add_to_cart_flow.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/product/data/product_repository.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/order/presentation/order_texts.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/data/payment_repository.h"
#include "features/payment/presentation/xendit_payment_dialog.h"
#include "features/promotion/data/promotion_repository.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/self_order/presentation/kiosk_order_search.h"
#include "features/store/data/store_repository.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable checkoutTexts({
    {"checkout_select_table", "Please select a table for Dine-In.", "Silakan pilih meja untuk Makan di Tempat."},
    {"checkout_select_method", "Please select a payment method.", "Silakan pilih metode pembayaran."},
    {"checkout_split_mismatch", "Total payments (%1) must match grand total (%2).",
     "Total pembayaran (%1) harus sesuai dengan total tagihan (%2)."},
    {"checkout_order_failed", "Order Creation Failed: ", "Order Creation Failed: "},
    {"checkout_invoice_failed", "Invoice Creation Failed: ", "Invoice Creation Failed: "},
    {"checkout_invoice_insecure", "the payment page address is not secure (https)",
     "alamat halaman pembayaran tidak aman (https)"},
    {"checkout_no_transaction", "the server answered without a transaction id",
     "server menjawab tanpa id transaksi"},
    {"checkout_digital_offline",
     "Digital payment needs a connection to the server, which cannot be reached now. Use another payment method or try again.",
     "Pembayaran digital memerlukan koneksi ke server, yang saat ini tidak dapat dijangkau. Gunakan metode lain atau coba lagi."},
    {"checkout_loaded_mixed", "A loaded order is paid digitally in full; remove the other payment rows.",
     "Pesanan yang dimuat dibayar digital secara penuh; hapus baris pembayaran lainnya."},
    {"checkout_loaded_split", "A loaded order is paid with one payment method; remove the other payment rows.",
     "Pesanan yang dimuat dibayar dengan satu metode pembayaran; hapus baris pembayaran lainnya."},
    {"checkout_order_loaded", "Order #%1 loaded for payment", "Order #%1 loaded for payment"},
    {"checkout_deposit_customer", "Choose a customer to pay by deposit.",
     "Pilih pelanggan untuk membayar dengan deposit."},
    {"checkout_deposit", "Deposit", "Deposit"},
    {"checkout_serial_sold",
     "Serial number %1 (%2) was already sold on this till. Remove its line to go on.",
     "Nomor seri %1 (%2) sudah terjual di kasir ini. Hapus barisnya untuk melanjutkan."},
    {"checkout_serial_twice",
     "Serial number %1 (%2) stands for more than one item in this sale. Keep it on one line of one item to go on.",
     "Nomor seri %1 (%2) dipakai untuk lebih dari satu barang dalam penjualan ini. Sisakan pada satu baris berisi satu barang untuk melanjutkan."},
    {"checkout_batch_short",
     "Batch %1 (%2) has %3 left on this till (this till's own sales counted). Lower its quantity in the cart to go on.",
     "Batch %1 (%2) tinggal %3 di kasir ini (termasuk penjualan kasir ini). Kurangi jumlahnya di keranjang untuk melanjutkan."},
    {"checkout_promo_refused",
     "Promo code %1 can no longer be used (%2) and was taken off the cart. Nothing was sent; check the total and pay again.",
     "Kode promo %1 tidak dapat dipakai lagi (%2) dan dilepas dari keranjang. Belum ada yang dikirim; periksa total lalu bayar lagi."},
    {"checkout_deposit_short", "The customer's deposit left is %1 (sales of this till not yet uploaded counted).",
     "Saldo pelanggan tersisa %1 (termasuk penjualan kasir ini yang belum terkirim)."},
    {"checkout_abandon_failed",
     "The earlier order #%1 of this sale, left unpaid, could not be cancelled: %2. Nothing was charged now; try again.",
     "Pesanan #%1 sebelumnya untuk penjualan ini, yang belum dibayar, tidak dapat dibatalkan: %2. Belum ada yang ditagih; coba lagi."},
    {"checkout_abandon_paid",
     "The earlier order #%1 of this sale has been paid meanwhile (QRIS). Nothing was charged now; check the payment before taking another.",
     "Pesanan #%1 sebelumnya untuk penjualan ini ternyata sudah dibayar (QRIS). Belum ada yang ditagih sekarang; periksa pembayaran itu sebelum menagih lagi."},
    {"checkout_not_paid_there",
     "Sale #%1 is held by the server as \"%2\" (total %3), not as paid at the %4 this till charged. Check it in the history before taking any other payment.",
     "Penjualan #%1 tercatat di server sebagai \"%2\" (total %3), bukan lunas sebesar %4 yang ditagih kasir ini. Periksa di riwayat sebelum menerima pembayaran lain."},
    {"checkout_other_total",
     "The server booked sale #%1 at %2, not at the %3 this till charged, so no invoice was asked for and the sale was cancelled. Refresh the products and try again.",
     "Server mencatat penjualan #%1 sebesar %2, bukan %3 yang ditagih kasir ini, sehingga tagihan tidak dibuat dan penjualan dibatalkan. Muat ulang produk lalu coba lagi."},
    {"checkout_invoice_not_expired",
     "The open QRIS invoice of order #%1 could not be closed: %2. Nothing was charged now; try again.",
     "Tagihan QRIS yang masih terbuka untuk pesanan #%1 tidak dapat ditutup: %2. Belum ada yang ditagih; coba lagi."},
});

QString checkoutText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// While it lives the cart is being paid by `payer`; the success hand-off ends it sooner.
class PaymentScope {
public:
    PaymentScope(CartNotifier& cart, QObject* payer) : m_cart(&cart), m_payer(payer) { cart.setPayer(payer); }
    ~PaymentScope()
    {
        if (m_cart && m_cart->payer() == m_payer)
            m_cart->setPayer(nullptr);
    }
    PaymentScope(const PaymentScope&) = delete;
    PaymentScope& operator=(const PaymentScope&) = delete;

private:
    QPointer<CartNotifier> m_cart;
    QObject* m_payer;
};

double checkoutSumAmounts(const QList<order::OrderPayment>& rows)
{
    double sum = 0;
    for (const auto& row : rows)
        sum += row.amount();
    return sum;
}

} // namespace

// What one checkout works with once its checks have passed.
struct CartViewState::Sale {
    QString token;
    QList<CartItem> items;
    CartFees fees;
    double rounding = 0;
    QList<order::OrderPayment> digital;
    QList<order::OrderPayment> others;
    std::optional<Customer> customer;
    std::optional<qint64> promotionId;
    std::optional<QString> loadedTransactionId;
    QString transactionId;  // the sale's own id: the back office's, else the local order's number
    double balanceAmount = 0;  // the customer's deposit used
};

CartViewState::CartViewState(ProviderContainer& container, QWidget* panel)
    : QObject(panel), m_container(container), m_panel(panel)
{
}

CartViewState::~CartViewState()
{
    *m_alive = false;
    // Left to the till's settlement: cancelled at the next chance unless paid meanwhile.
    keepGatewayOrder(std::nullopt);
}

void CartViewState::keepGatewayOrder(std::optional<GatewayOrder> order)
{
    if (m_gatewayOrder && m_gatewayOrder->localOrderId)
        if (const std::shared_ptr<OrderRepository> holder = m_gatewayHolder.lock())
            holder->releaseGatewayOrder(*m_gatewayOrder->localOrderId);
    m_gatewayOrder = std::move(order);
    if (m_gatewayOrder && m_gatewayOrder->localOrderId) {
        std::shared_ptr<OrderRepository> holder = m_container.read(orderRepositoryProvider);
        holder->holdGatewayOrder(*m_gatewayOrder->localOrderId);
        m_gatewayHolder = holder;
    }
}

bool CartViewState::isGone() const
{
    return !*m_alive || !m_panel;
}

void CartViewState::showMessage(const QString& text, bool success)
{
    const SnackBarKind kind = success ? SnackBarKind::Success : SnackBarKind::Info;
    if (ScaffoldMessenger* messenger = m_panel ? ScaffoldMessenger::of(m_panel) : nullptr)
        messenger->showSnackBar(text, kind);
    else
        ::showSnackBar(text, kind);
}

QString CartViewState::rowType(const order::OrderPayment& row) const
{
    if (row.paymentMethod())
        return row.paymentMethod()->type();
    if (paymentMethods) {
        for (const PaymentMethod& method : *paymentMethods) {
            if (method.id() == row.paymentMethodId())
                return method.type();
        }
    }
    return {};
}

std::optional<PaymentMethod> CartViewState::defaultMethod() const
{
    if (!paymentMethods || paymentMethods->isEmpty())
        return std::nullopt;
    for (const PaymentMethod& method : *paymentMethods)
        if (method.type() == QLatin1String("cash"))
            return method;
    return paymentMethods->first();
}

void CartViewState::resetPaymentRows()
{
    isSplitPayment = false;
    if (!payments.isEmpty()) {
        const order::OrderPayment first = payments.first();
        order::OrderPaymentOptions options;
        options.paymentMethod = first.paymentMethod();
        options.cashReceived = 0.0;
        options.change = 0.0;
        payments = {order::OrderPayment(first.paymentMethodId(), 0, options)};
    } else if (const std::optional<PaymentMethod> chosen = defaultMethod()) {
        payments = {order::OrderPayment(chosen->id(), 0, {.paymentMethod = *chosen})};
    }
    if (!m_container.read(selectedCustomerProvider))
        dropDepositRows();
    emit changed();
    emit paymentRowsReset();
}

void CartViewState::dropDepositRows()
{
    const std::optional<PaymentMethod> fallback = defaultMethod();
    bool dropped = false;
    for (auto& row : payments) {
        if (rowType(row) != QLatin1String("deposit"))
            continue;
        row = fallback ? row.copyWith({.paymentMethod = *fallback, .paymentMethodId = fallback->id()})
                       : order::OrderPayment(0, row.amount());
        dropped = true;
    }
    if (dropped)
        emit changed();
}

QCoro::Task<void> CartViewState::checkout()
{
    if (isProcessing)
        co_return;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    CartNotifier& cart = m_container.read(cartProvider);
    std::shared_ptr<bool> alive = m_alive;
    // From here until the success dialog shows, a tap or scan adds nothing: the sale goes out as
    // the cashier saw it, and nothing waits unseen for the next customer.
    const PaymentScope paying(cart, this);
    // The sale is the cart as the queued changes leave it (a scan still being priced included).
    isProcessing = true;
    QCoro::Task<VoidResult> settling = cart.settled();
    co_await std::move(settling);
    if (!*alive || isGone())
        co_return;
    isProcessing = false;
    Sale sale;
    sale.token = *token;
    sale.items = cart.state();
    if (sale.items.isEmpty())
        co_return;
    const std::optional<User> user = m_container.read(currentUserProvider);
    const bool tablesOn = user && effectiveTableManagement(*user);
    sale.fees = readCartFees(m_container, cartTotalOf(sale.items));
    // The customer and the promotion the fees were worked out with: the cart may change while
    // the cash dialog is open (the next customer's scan), and the sale must not take the
    // promotion or customer that change brings.
    sale.customer = m_container.read(selectedCustomerProvider);
    // The applied promotion's id goes with the order even when its discount came to 0.
    const std::optional<promotion::Promotion> applied = m_container.read(appliedPromotionProvider);
    if (applied)
        sale.promotionId = applied->id;
    const double total = sale.fees.total;
    const cart_payment::RowType typeOf = [this](const order::OrderPayment& r) { return rowType(r); };

    if (orderType == QLatin1String("dine_in") && tablesOn && !selectedTable) {
        showMessage(checkoutText("checkout_select_table"));
        co_return;
    }
    sale.rounding = cart_payment::saleRounding(payments, total, typeOf);
    const double grandTotal = total + sale.rounding;
    // The balance pays at most what the customer owes, so no row is ever negative.
    if (useBalance && balanceAmount > grandTotal) {
        balanceAmount = cart_payment::cappedBalance(balanceAmount, payments, total, typeOf);
        emit changed();
    }
    if (payments.isEmpty() && !(useBalance && balanceAmount >= grandTotal - 0.005)) {
        showMessage(checkoutText("checkout_select_method"));
        co_return;
    }

    // A row paying by a method the sale does not offer (a deposit without a customer, a method
    // switched off since) would send what nobody pays.
    for (int i = 0; i < payments.size(); ++i) {
        if (rowType(payments[i]) == QLatin1String("deposit") && !sale.customer) {
            showMessage(checkoutText("checkout_deposit_customer"));
            co_return;
        }
        const bool known = !paymentMethods
                           || std::any_of(paymentMethods->begin(), paymentMethods->end(), [&](const PaymentMethod& m) {
                                  return m.id() == payments[i].paymentMethodId();
                              });
        if (!known) {
            showMessage(checkoutText("checkout_select_method"));
            co_return;
        }
    }

    QList<order::OrderPayment> rows = payments;
    if (isSplitPayment) {
        const double paid = checkoutSumAmounts(rows) + balanceAmount;
        if (!cart_payment::splitSettles(paid, grandTotal)) {
            showMessage(checkoutText("checkout_split_mismatch")
                            .arg(CurrencyFormatter::format(paid), CurrencyFormatter::format(grandTotal)));
            co_return;
        }
        rows = cart_payment::splitRowsMeeting(rows, paid, grandTotal, typeOf);
    } else if (!rows.isEmpty()) {
        const double first = cart_payment::firstRowAmount(rows, total, balanceAmount, typeOf);
        rows[0] = rows[0].copyWith({.amount = first});
        payments[0] = payments[0].copyWith({.amount = first});
    }
    // A promo code is asked again as the sale is paid: since it was applied its uses may have run
    // out (on other tills, or in this till's sales not yet uploaded) or it may have ended. A code
    // no longer good leaves the cart before anything is sent. A loaded kiosk order is paid as it
    // was placed and carries no promotion of the cart.
    if (applied && applied->hasCode() && !cart.loadedTransactionId()) {
        isProcessing = true;
        emit changed();
        QCoro::Task<Result<promotion::Promotion>> checking =
            m_container.read(promotionRepositoryProvider)->validatePromoCode(*applied->code);
        const Result<promotion::Promotion> still = co_await std::move(checking);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        emit changed();
        if (!still) {
            m_container.read(appliedPromotionActionsProvider)->clear();
            showMessage(checkoutText("checkout_promo_refused").arg(*applied->code, still.error()));
            co_return;
        }
    }
    // A serial this till has sold is not for sale again while the till's copy of it predates that
    // sale, however its line came back into the cart (a held cart taken up again): out of reach,
    // nothing else stops it. Nor does one serial stand for two lines of one sale.
    {
        std::shared_ptr<UnsentSales> unsent = m_container.read(unsentSalesProvider);
        const auto& user = m_container.read(currentUserProvider);
        const std::optional<qint64> userBranch = user ? user->branchId() : std::nullopt;
        QHash<qint64, QSet<QString>> soldOf;
        QSet<QPair<qint64, QString>> inCart;
        for (const CartItem& line : sale.items) {
            if (!line.serialNumber())
                continue;
            const qint64 productId = line.product().id();
            if (!inCart.contains(qMakePair(productId, *line.serialNumber())))
                inCart.insert(qMakePair(productId, *line.serialNumber()));
            else {
                showMessage(checkoutText("checkout_serial_twice").arg(*line.serialNumber(), line.product().name()));
                co_return;
            }
            // One serial is one item in the product's base unit.
            if (line.quantity() * line.conversionFactor() > 1 + 1e-9) {
                showMessage(checkoutText("checkout_serial_twice").arg(*line.serialNumber(), line.product().name()));
                co_return;
            }
            if (!soldOf.contains(productId)) {
                isProcessing = true;
                const qint64 branch = AddToCartFlow::trackingBranchOf(line.product(), userBranch);
                QCoro::Task<Result<QSet<QString>>> reading = unsent->serialsSold(branch, productId);
                const Result<QSet<QString>> sold = co_await std::move(reading);
                if (!*alive || isGone())
                    co_return;
                isProcessing = false;
                if (!sold)
                    qWarning().noquote() << "Reading the unsent serials failed: " + sold.error();
                soldOf.insert(productId, sold ? *sold : QSet<QString>());
            }
            if (soldOf.value(productId).contains(*line.serialNumber())) {
                showMessage(checkoutText("checkout_serial_sold").arg(*line.serialNumber(), line.product().name()));
                co_return;
            }
        }
    }
    // A batch line is held to what is left of its batch as this till sees it: the back office's
    // quantity (asked again when it is reached, else the till's last copy) less this till's unsent
    // sales of it, shared by every line of that batch in this cart (a held cart taken up after the
    // batch sold meanwhile). Where the till keeps no copy of the batch, the back office judges.
    {
        std::shared_ptr<UnsentSales> unsent = m_container.read(unsentSalesProvider);
        const auto& user = m_container.read(currentUserProvider);
        const std::optional<qint64> userBranch = user ? user->branchId() : std::nullopt;
        QHash<qint64, QHash<QString, double>> leftOf;
        QHash<QPair<qint64, QString>, double> inCart;
        for (const CartItem& line : sale.items) {
            if (!line.batchNumber() || line.serialNumber())
                continue;
            const qint64 productId = line.product().id();
            if (!leftOf.contains(productId)) {
                isProcessing = true;
                const qint64 branch = AddToCartFlow::trackingBranchOf(line.product(), userBranch);
                // Refreshes the copy when the back office answers; out of reach the copy stands.
                QCoro::Task<Result<QList<product::SerialBatchInfo>>> asking =
                    m_container.read(productRepositoryProvider)->getTrackingInfo(branch, productId);
                co_await std::move(asking);
                if (!*alive || isGone())
                    co_return;
                QCoro::Task<Result<QHash<QString, double>>> reading = unsent->batchesLeft(branch, productId);
                const Result<QHash<QString, double>> left = co_await std::move(reading);
                if (!*alive || isGone())
                    co_return;
                isProcessing = false;
                if (!left)
                    qWarning().noquote() << "Reading the batches left failed: " + left.error();
                leftOf.insert(productId, left ? *left : QHash<QString, double>());
            }
            const QString& batch = *line.batchNumber();
            const QHash<QString, double> lefts = leftOf.value(productId);
            if (!lefts.contains(batch))
                continue;
            const double left = lefts.value(batch);
            double& wanted = inCart[qMakePair(productId, batch)];
            wanted += line.quantity() * line.conversionFactor();
            if (wanted > left + 1e-9) {
                showMessage(checkoutText("checkout_batch_short")
                                .arg(batch, line.product().name(), QString::number(std::max(0.0, left), 'g', 12)));
                co_return;
            }
        }
    }
    // The deposit (the balance used and rows paid by the deposit method) is checked against what
    // is left of it as this till sees it, online and offline alike.
    double fromDeposit = useBalance ? balanceAmount : 0;
    for (const auto& row : rows)
        if (rowType(row) == QLatin1String("deposit"))
            fromDeposit += row.amount();
    if (sale.customer && fromDeposit > 0.005) {
        isProcessing = true;
        // Against the balance as the customer's copy holds it: the sales that copy does not include.
        QCoro::Task<Result<double>> reading =
            m_container.read(unsentSalesProvider)->depositTaken(sale.customer->id(), sale.customer->copyMark());
        const Result<double> taken = co_await std::move(reading);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        if (!taken)
            qWarning().noquote() << "Reading the unsent deposit failed: " + taken.error();
        unsentDeposit = taken ? *taken : 0;
        const double left = depositLeft(*sale.customer);
        if (fromDeposit > left + 0.005) {
            if (useBalance && balanceAmount > left)
                balanceAmount = left;
            emit changed();
            showMessage(checkoutText("checkout_deposit_short").arg(CurrencyFormatter::format(left)));
            co_return;
        }
    }
    sale.loadedTransactionId = cart.loadedTransactionId();
    sale.balanceAmount = useBalance ? balanceAmount : 0;

    for (const auto& row : rows) {
        // Nothing left to collect (the balance covers it): no invoice, which could not be paid.
        if (rowType(row) == QLatin1String("digital") && row.amount() > 0.005)
            sale.digital.append(row);
        else
            sale.others.append(row);
    }

    // What the till left open elsewhere (a screen signed out or killed, another panel) ends before
    // this customer pays: an abandoned gateway order is cancelled, so its QR code takes nothing,
    // and one paid meanwhile stops the sale for the cashier to look.
    {
        isProcessing = true;
        emit changed();
        QCoro::Task<OrderRepository::Settlement> settling =
            m_container.read(orderRepositoryProvider)->settleOpenOrders(sale.token, saleMakerOf(user), false);
        const OrderRepository::Settlement settled = co_await std::move(settling);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        emit changed();
        for (const QString& notice : settled.notices)
            showMessage(notice);
        if (settled.paidMeanwhile)
            co_return;
    }
    // The back office takes a loaded order's payment as one row: a second row (a split, a deposit
    // row beside cash) would be charged at the till and never booked.
    if (sale.loadedTransactionId && sale.digital.isEmpty()) {
        const auto paying = std::count_if(sale.others.begin(), sale.others.end(),
                                          [](const order::OrderPayment& row) { return row.amount() > 0.005; });
        if (paying > 1) {
            showMessage(checkoutText("checkout_loaded_split"));
            co_return;
        }
    }
    // A gateway order of this panel left unpaid and this sale is not the same one tried again: that
    // order is cancelled first, so it is never offered again as one to pay.
    if (m_gatewayOrder && !m_gatewayOrder->transactionId.isEmpty()
        && (sale.loadedTransactionId || sale.digital.isEmpty()
            || m_gatewayOrder->signature != gatewaySignature(sale, checkoutSumAmounts(sale.digital)))) {
        QCoro::Task<bool> abandoning = abandonGatewayOrder(sale.token);
        const bool abandoned = co_await std::move(abandoning);
        if (!*alive || isGone() || !abandoned)
            co_return;
    }
    // A loaded order whose invoice is still open is paid in cash or by card only once that invoice
    // can no longer be paid.
    if (sale.loadedTransactionId && sale.digital.isEmpty()) {
        QCoro::Task<bool> expiring = expireOpenInvoicesOf(*sale.loadedTransactionId);
        const bool expired = co_await std::move(expiring);
        if (!*alive || isGone() || !expired)
            co_return;
        // Also those this panel did not open (the kiosk's, another panel's).
        isProcessing = true;
        emit changed();
        QCoro::Task<Result<StoreRepository::InvoicesClosed>> closing =
            m_container.read(storeRepositoryProvider)->closeOpenInvoicesOf(*sale.loadedTransactionId);
        const Result<StoreRepository::InvoicesClosed> closed = co_await std::move(closing);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        emit changed();
        if (!closed || *closed == StoreRepository::InvoicesClosed::Paid) {
            showMessage(order_texts::invoiceNotClosed(*sale.loadedTransactionId,
                                                      closed ? std::nullopt : std::optional<QString>(closed.error())));
            co_return;
        }
    }

    for (auto& row : sale.others) {
        if (rowType(row) != QLatin1String("cash"))
            continue;
        double received = row.amount();
        // Nothing to collect (the balance covers the sale): no cash dialog for 0.
        if (!isSplitPayment && row.amount() > 0) {
            QCoro::Task<std::optional<double>> asking = showCashInputDialog(row.amount());
            const std::optional<double> given = co_await std::move(asking);
            if (!*alive || !m_panel)
                co_return;
            if (!given)
                co_return;
            received = *given;
        }
        const order::OrderPayment before = row;
        row = row.copyWith({.cashReceived = received, .change = received - row.amount()});
        for (auto& shown : payments) {
            if (shown.paymentMethodId() == before.paymentMethodId() && shown.amount() == before.amount()) {
                shown = shown.copyWith({.cashReceived = received, .change = received - before.amount()});
                break;
            }
        }
    }
    emit changed();

    if (!sale.digital.isEmpty()) {
        QCoro::Task<void> paying = gatewayPath(std::move(sale));
        co_await std::move(paying);
        co_return;
    }
    payments = sale.others;
    emit changed();
    if (sale.loadedTransactionId) {
        QCoro::Task<void> paying = loadedOrderPath(std::move(sale));
        co_await std::move(paying);
    } else {
        QCoro::Task<void> paying = orderPath(std::move(sale));
        co_await std::move(paying);
    }
}

namespace {

CreateOrderOptions checkoutOrderOptions(const CartViewState& state, const CartFees& fees, const std::optional<Customer>& customer,
                                std::optional<qint64> promotionId, QList<order::OrderPayment> rows, double rounding)
{
    CreateOrderOptions o;
    o.customerId = customer ? std::optional<qint64>(customer->id()) : std::nullopt;
    o.customerName = customer ? std::optional<QString>(customer->name()) : std::nullopt;
    o.promotionId = promotionId;
    // What the deposit covers is no payment of the rows: a row left at 0 is not sent (the history
    // would read "Cash Rp 0"). The panel keeps it for the next sale.
    if (state.useBalance && state.balanceAmount > 0)
        rows.removeIf([](const order::OrderPayment& row) { return row.amount() <= 0.005; });
    // A row paid by the deposit method is the customer's balance: it goes as the balance used, so
    // the back office debits it (a payment row of that method alone moves nothing there).
    double depositRows = 0;
    rows.removeIf([&](const order::OrderPayment& row) {
        if (state.rowType(row) != QLatin1String("deposit"))
            return false;
        depositRows += row.amount();
        return true;
    });
    o.payments = std::move(rows);
    o.useBalance = state.useBalance || depositRows > 0.005;
    o.balanceAmount = (state.useBalance ? state.balanceAmount : 0) + depositRows;
    o.membershipDiscount = fees.membershipDiscount;
    o.taxPpn = fees.taxPpn;
    o.taxPb1 = fees.taxPb1;
    o.serviceFee = fees.serviceFee;
    o.promotionDiscount = fees.promotionDiscount;
    o.roundingAdjustment = rounding;
    return o;
}

} // namespace

QCoro::Task<void> CartViewState::orderPath(Sale sale)
{
    std::shared_ptr<bool> alive = m_alive;
    isProcessing = true;
    emit changed();
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    const std::optional<qint64> tableId = selectedTable ? std::optional<qint64>(selectedTable->id()) : std::nullopt;
    CreateOrderOptions options = checkoutOrderOptions(*this, sale.fees, sale.customer, sale.promotionId, payments, sale.rounding);
    QCoro::Task<Result<CreatedOrder>> creating = orders->placeOrder(sale.token, sale.items, orderType, tableId, options);
    const Result<CreatedOrder> created = co_await std::move(creating);
    if (!*alive || isGone())
        co_return;
    isProcessing = false;
    emit changed();
    if (!created) {
        showMessage(created.error());
        co_return;
    }
    if (created->serverTransactionId)
        sale.transactionId = *created->serverTransactionId;
    else if (created->localOrderId)
        sale.transactionId = QString::number(*created->localOrderId);
    m_container.read(cartProvider).removeSold(sale.items);
    // Told paid only when the back office says paid (and at the total charged, when it names one):
    // anything else is said with what it holds, and the sale is not shown as done.
    if (!created->offline) {
        const QString status = created->answer.value(QStringLiteral("status")).toString();
        const QJsonValue booked = created->answer.value(QStringLiteral("total_amount"));
        const double charged = sale.fees.total + sale.rounding;
        const bool otherTotal = booked.isDouble() && std::abs(booked.toDouble() - charged) > 0.5;
        if ((!status.isEmpty() && status != QLatin1String("paid")) || otherTotal) {
            showMessage(checkoutText("checkout_not_paid_there")
                            .arg(sale.transactionId, status.isEmpty() ? QStringLiteral("-") : status,
                                 booked.isDouble() ? CurrencyFormatter::format(booked.toDouble()) : QStringLiteral("-"),
                                 CurrencyFormatter::format(charged)));
            resetForNextSale();
            co_return;
        }
    }
    QCoro::Task<void> handing = successHandOff(sale, payments, sale.rounding);
    co_await std::move(handing);
}

QCoro::Task<void> CartViewState::loadedOrderPath(Sale sale)
{
    std::shared_ptr<bool> alive = m_alive;
    isProcessing = true;
    emit changed();
    if (payments.isEmpty() || (payments.first().paymentMethodId() == 0 && !payments.first().paymentMethod())) {
        showMessage(checkoutText("checkout_select_method"));
        isProcessing = false;
        emit changed();
        co_return;
    }
    // The one row that pays (the others were refused above, or are left at 0).
    const auto paying = std::find_if(payments.begin(), payments.end(),
                                     [](const order::OrderPayment& row) { return row.amount() > 0.005; });
    const order::OrderPayment first = paying != payments.end() ? *paying : payments.first();
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    const std::optional<qint64> customerId = sale.customer ? std::optional<qint64>(sale.customer->id()) : std::nullopt;
    const QString transactionId = *sale.loadedTransactionId;
    // The back office may take a payment and lose its answer (a time-out, a gateway error); a
    // second try is then refused as already paid. What the order's status was before sending
    // tells this till's payment apart from one taken elsewhere.
    QCoro::Task<std::optional<QString>> checkingBefore = orders->checkOrderStatus(sale.token, transactionId);
    const std::optional<QString> before = co_await std::move(checkingBefore);
    if (!*alive || isGone())
        co_return;
    const bool paidBefore = before == QStringLiteral("paid");
    bool taken = paidBefore && m_unansweredPayments.contains(transactionId);
    // The back office may answer that the order is still unpaid (a payment short of its total).
    std::optional<QString> heldAs;
    if (!taken) {
        const KeyedWrite write;
        // The order's own total: the cash rounding is the till's, settled between the cashier and
        // the customer in the cash received and the change.
        QCoro::Task<Result<PaidOrder>> paying =
            orders->payOrder(sale.token, transactionId, first.paymentMethodId(), first.cashReceived(), first.change(),
                             sale.fees.total, useBalance, balanceAmount, customerId, write);
        const Result<PaidOrder> paid = co_await std::move(paying);
        if (!*alive || isGone())
            co_return;
        taken = bool(paid);
        if (paid && paid->status && *paid->status != QLatin1String("paid"))
            heldAs = paid->status;
        // Only an answer that may have been lost after the payment was taken: a refusal, or a
        // request that never left, says it was not.
        if (!paid && !paidBefore && write.outcomeUnknown()) {
            QCoro::Task<std::optional<QString>> checkingAfter = orders->checkOrderStatus(sale.token, transactionId);
            const std::optional<QString> after = co_await std::move(checkingAfter);
            if (!*alive || isGone())
                co_return;
            taken = after == QStringLiteral("paid");
            // Unknown: the payment may have gone through; the next try looks before paying again.
            if (!after)
                m_unansweredPayments.insert(transactionId);
            else if (!taken)
                m_unansweredPayments.remove(transactionId);
        }
        if (!taken) {
            isProcessing = false;
            emit changed();
            showMessage(paid.error());
            co_return;
        }
    }
    m_unansweredPayments.remove(transactionId);
    sale.transactionId = transactionId;
    // A held cart of the same kiosk order would pay it again once resumed.
    m_container.read(pendingOrdersProvider).removeLoaded(*sale.loadedTransactionId);
    m_container.read(cartProvider).removeSold(sale.items);
    if (heldAs) {
        // A payment was recorded but the order is not paid there: said with what it holds, never
        // as a sale done; the cart is emptied so the same order is not paid a second time blindly.
        QCoro::Task<std::optional<TransactionModel>> finding = orders->findOrder(sale.token, transactionId);
        const std::optional<TransactionModel> held = co_await std::move(finding);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        emit changed();
        showMessage(checkoutText("checkout_not_paid_there")
                        .arg(transactionId, held ? held->status() : *heldAs,
                             held ? CurrencyFormatter::format(held->totalAmount()) : QStringLiteral("-"),
                             CurrencyFormatter::format(sale.fees.total + sale.rounding)));
        resetForNextSale();
        co_return;
    }
    isProcessing = false;
    emit changed();
    QCoro::Task<void> handing = successHandOff(sale, payments, sale.rounding);
    co_await std::move(handing);
}

QCoro::Task<void> CartViewState::gatewayPath(Sale sale)
{
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    const double digitalAmount = checkoutSumAmounts(sale.digital);
    QString transactionId;
    std::optional<qint64> localOrderId;

    if (sale.loadedTransactionId) {
        // The loaded kiosk order is paid through its own invoice; no second order is created.
        if (!sale.others.isEmpty()) {
            showMessage(checkoutText("checkout_loaded_mixed"));
            co_return;
        }
        transactionId = *sale.loadedTransactionId;
    } else {
        // The same sale tried again after a failed or dismissed invoice pays the order already made.
        const QString signature = gatewaySignature(sale, digitalAmount);
        const bool sameSale = m_gatewayOrder && m_gatewayOrder->signature == signature;
        if (sameSale && !m_gatewayOrder->transactionId.isEmpty()) {
            transactionId = m_gatewayOrder->transactionId;
            localOrderId = m_gatewayOrder->localOrderId;
        } else {
            isProcessing = true;
            emit changed();
            const std::optional<qint64> tableId =
                selectedTable ? std::optional<qint64>(selectedTable->id()) : std::nullopt;
            CreateOrderOptions options =
                checkoutOrderOptions(*this, sale.fees, sale.customer, sale.promotionId, sale.others, sale.rounding);
            // A digital payment cannot be finished offline: the copy waits, unpaid, for the invoice.
            options.keepOfflineCopy = false;
            // Sent before without an answer: the same local copy and client order id go again.
            if (sameSale)
                options.retryOf = CreateOrderOptions::Retry{m_gatewayOrder->localOrderId, m_gatewayOrder->clientOrderId};
            QCoro::Task<Result<CreatedOrder>> placing =
                orders->placeOrder(sale.token, sale.items, orderType, tableId, options);
            const Result<CreatedOrder> placed = co_await std::move(placing);
            if (!*alive || isGone())
                co_return;
            isProcessing = false;
            emit changed();
            if (!placed) {
                if (sameSale)
                    keepGatewayOrder(std::nullopt);  // refused: the copy is gone, a new try is a new sale
                showMessage(checkoutText("checkout_order_failed") + placed.error());
                co_return;
            }
            if (!placed->reached) {
                keepGatewayOrder(GatewayOrder{QString(), signature, placed->localOrderId, placed->clientOrderId});
                showMessage(checkoutText("checkout_digital_offline"));
                co_return;
            }
            transactionId = placed->serverTransactionId.value_or(QString());
            if (transactionId.isEmpty()) {
                // Taken, but without an id the invoice cannot name the order: the retry asks again
                // under the same client order id and the back office answers with the id.
                keepGatewayOrder(GatewayOrder{QString(), signature, placed->localOrderId, placed->clientOrderId});
                showMessage(checkoutText("checkout_order_failed") + checkoutText("checkout_no_transaction"));
                co_return;
            }
            localOrderId = placed->localOrderId;
            keepGatewayOrder(GatewayOrder{transactionId, signature, localOrderId, placed->clientOrderId});
            // Booked at another total (a price changed at the back office): an invoice for what the
            // till charges would leave the order owing, or take too much. It is cancelled unasked.
            const QJsonValue booked = placed->answer.value(QStringLiteral("total_amount"));
            const double charged = sale.fees.total + sale.rounding;
            if (booked.isDouble() && std::abs(booked.toDouble() - charged) > 0.5) {
                QCoro::Task<bool> abandoning = abandonGatewayOrder(sale.token);
                const bool abandoned = co_await std::move(abandoning);
                // Not cancelled: its own reason was said.
                if (!*alive || isGone() || !abandoned)
                    co_return;
                showMessage(checkoutText("checkout_other_total")
                                .arg(transactionId, CurrencyFormatter::format(booked.toDouble()),
                                     CurrencyFormatter::format(charged)));
                co_return;
            }
        }
    }

    // An invoice already open for this order and amount is shown again, not asked for twice.
    const QString invoiceKey = transactionId + QLatin1Char('|') + QString::number(digitalAmount, 'f', 2);
    QString url;
    if (m_openInvoices.contains(invoiceKey)) {
        url = m_openInvoices.value(invoiceKey).url;
    } else {
        // One open invoice per order: another amount's invoice of it expires first.
        QCoro::Task<bool> expiring = expireOpenInvoicesOf(transactionId);
        const bool expired = co_await std::move(expiring);
        if (!*alive || isGone() || !expired)
            co_return;
        isProcessing = true;
        emit changed();
        std::shared_ptr<StoreRepository> store = m_container.read(storeRepositoryProvider);
        // A loaded order's invoice opened elsewhere (the kiosk's, another panel's) is closed first:
        // with two open, the customer could pay both, and one paid would leave the order owing.
        if (sale.loadedTransactionId) {
            QCoro::Task<Result<StoreRepository::InvoicesClosed>> closing = store->closeOpenInvoicesOf(transactionId);
            const Result<StoreRepository::InvoicesClosed> closed = co_await std::move(closing);
            if (!*alive || isGone())
                co_return;
            if (!closed || *closed == StoreRepository::InvoicesClosed::Paid) {
                isProcessing = false;
                emit changed();
                showMessage(order_texts::invoiceNotClosed(transactionId,
                                                          closed ? std::nullopt : std::optional<QString>(closed.error())));
                co_return;
            }
        }
        const std::optional<QString> email = sale.customer ? sale.customer->email() : std::nullopt;
        QCoro::Task<Result<QJsonObject>> invoicing =
            store->createInvoice(QStringLiteral("POS Order #") + transactionId, transactionId, digitalAmount, email);
        const Result<QJsonObject> invoice = co_await std::move(invoicing);
        if (!*alive || isGone())
            co_return;
        isProcessing = false;
        emit changed();
        if (!invoice) {
            showMessage(checkoutText("checkout_invoice_failed") + invoice.error());
            co_return;
        }
        url = invoice->value(QStringLiteral("invoice_url")).toString();
        if (url.isEmpty())
            co_return;
        if (!isSecurePaymentUrl(QUrl(url))) {
            showMessage(checkoutText("checkout_invoice_failed") + checkoutText("checkout_invoice_insecure"));
            co_return;
        }
        m_openInvoices.insert(invoiceKey, OpenInvoice{url, invoice->value(QStringLiteral("id")).toString()});
    }

    auto paid = std::make_shared<bool>(false);
    const QString token = sale.token;
    XenditPaymentDialog::StatusCheck check = [orders, token, transactionId]() {
        return orders->checkOrderStatus(token, transactionId);
    };
    auto* dialog = new XenditPaymentDialog(url, [paid] { *paid = true; }, std::move(check),
                                           m_container.read(paymentWebViewFactoryProvider), m_panel);
    QCoro::Task<int> showing = showDialog(dialog);
    co_await std::move(showing);
    if (!*alive)
        co_return;
    if (!*paid)
        co_return;

    keepGatewayOrder(std::nullopt);
    m_openInvoices.remove(invoiceKey);
    sale.transactionId = transactionId;
    if (sale.loadedTransactionId)
        m_container.read(pendingOrdersProvider).removeLoaded(*sale.loadedTransactionId);
    if (localOrderId) {
        QCoro::Task<VoidResult> marking = orders->markLocalOrderPaid(*localOrderId, sale.digital);
        const VoidResult marked = co_await std::move(marking);
        if (!*alive)
            co_return;
        if (!marked)
            qWarning().noquote() << "Marking the gateway sale paid locally failed: " + marked.error();
    }
    m_container.read(cartProvider).removeSold(sale.items);
    if (!*alive || isGone())
        co_return;
    QList<order::OrderPayment> rows = sale.others;
    rows.append(sale.digital);
    QCoro::Task<void> handing = successHandOff(sale, rows, 0.0);
    co_await std::move(handing);
}

QString CartViewState::gatewaySignature(const Sale& sale, double digitalAmount) const
{
    QJsonArray shape;
    for (const CartItem& item : sale.items)
        shape.append(QJsonDocument::fromJson(item.jsonText()).object());
    for (const auto& row : sale.others)
        shape.append(QJsonArray{row.paymentMethodId(), row.amount()});
    // The promotion too: another one of the same amount is another order.
    shape.append(QJsonArray{orderType, selectedTable ? selectedTable->id() : -1, sale.customer ? sale.customer->id() : -1,
                            digitalAmount, balanceAmount, sale.promotionId ? *sale.promotionId : -1});
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(shape).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<bool> CartViewState::abandonGatewayOrder(QString token)
{
    std::shared_ptr<bool> alive = m_alive;
    const GatewayOrder order = *m_gatewayOrder;
    isProcessing = true;
    emit changed();
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    QCoro::Task<Result<QString>> cancelling = orders->cancelOrder(token, order.transactionId, order.localOrderId);
    const Result<QString> cancelled = co_await std::move(cancelling);
    if (!*alive || isGone())
        co_return false;
    isProcessing = false;
    emit changed();
    if (!cancelled) {
        // What the order is now decides: paid meanwhile (the customer paid after all), already
        // gone, or out of reach.
        QCoro::Task<std::optional<QString>> checking = orders->checkOrderStatus(token, order.transactionId);
        const std::optional<QString> status = co_await std::move(checking);
        if (!*alive || isGone())
            co_return false;
        if (status == QStringLiteral("paid")) {
            keepGatewayOrder(std::nullopt);
            showMessage(checkoutText("checkout_abandon_paid").arg(order.transactionId));
            co_return false;
        }
        if (!status) {
            // The back office cannot be reached: the sale goes on (offline, as any sale), and the
            // order is cancelled at the panel's next checkout.
            co_return true;
        }
        if (status != QStringLiteral("cancelled") && status != QStringLiteral("void")) {
            showMessage(checkoutText("checkout_abandon_failed").arg(order.transactionId, cancelled.error()));
            co_return false;
        }
    }
    keepGatewayOrder(std::nullopt);
    for (const QString& key : m_openInvoices.keys())
        if (key.startsWith(order.transactionId + QLatin1Char('|')))
            m_openInvoices.remove(key);
    co_return true;
}

QCoro::Task<bool> CartViewState::expireOpenInvoicesOf(QString transactionId)
{
    std::shared_ptr<bool> alive = m_alive;
    const QString prefix = transactionId + QLatin1Char('|');
    const QStringList keys = m_openInvoices.keys();
    for (const QString& key : keys) {
        if (!key.startsWith(prefix))
            continue;
        const OpenInvoice invoice = m_openInvoices.value(key);
        if (!invoice.id.isEmpty()) {
            isProcessing = true;
            emit changed();
            std::shared_ptr<StoreRepository> store = m_container.read(storeRepositoryProvider);
            QCoro::Task<VoidResult> expiring = store->expireInvoice(invoice.id);
            const VoidResult expired = co_await std::move(expiring);
            if (!*alive || isGone())
                co_return false;
            isProcessing = false;
            emit changed();
            if (!expired) {
                showMessage(checkoutText("checkout_invoice_not_expired").arg(transactionId, expired.error()));
                co_return false;
            }
        }
        m_openInvoices.remove(key);
    }
    co_return true;
}

QCoro::Task<void> CartViewState::successHandOff(const Sale& sale, QList<order::OrderPayment> rows, double rounding)
{
    std::shared_ptr<bool> alive = m_alive;
    double cash = 0;
    for (const auto& row : rows)
        cash += row.cashReceived().value_or(0);
    // Each payment as it was taken: a row that took nothing is none, the deposit is one.
    rows.removeIf([](const order::OrderPayment& row) {
        return row.amount() <= 0.005 && row.cashReceived().value_or(0) <= 0.005;
    });
    if (sale.balanceAmount > 0) {
        std::optional<PaymentMethod> deposit;
        for (const PaymentMethod& method : paymentMethods.value_or(QList<PaymentMethod>()))
            if (!deposit && method.type() == QLatin1String("deposit"))
                deposit = method;
        if (!deposit)
            deposit = PaymentMethod(0, 0, checkoutText("checkout_deposit"), QStringLiteral("deposit"), true);
        rows.append(order::OrderPayment(deposit->id(), sale.balanceAmount, {.paymentMethod = deposit}));
    }
    const std::optional<double> cashReceived = cash > 0 ? std::optional<double>(cash) : std::nullopt;
    const QList<CartItem> items = sale.items;
    // Paid: what is scanned from now on starts the next sale.
    CartNotifier& cart = m_container.read(cartProvider);
    if (cart.payer() == this)
        cart.setPayer(nullptr);
    QCoro::Task<void> showing = showOrderSuccessDialog(items, cashReceived, sale.customer, orderType, std::move(rows),
                                                       sale.fees.promotionDiscount, rounding, sale.transactionId);
    co_await std::move(showing);
    if (!*alive || isGone())
        co_return;
    if (onCheckoutSuccess) {
        const std::function<void()> after = onCheckoutSuccess;
        after();
    } else if (Navigator* navigator = navigatorHolding(m_panel); navigator && navigator->canPop()) {
        navigator->pop();
    }
    if (!*alive)
        co_return;
    resetForNextSale();
}

double CartViewState::depositLeft(const Customer& customer) const
{
    return std::max(0.0, customer.balance() - unsentDeposit);
}

QCoro::Task<void> CartViewState::refreshUnsentDeposit()
{
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<Customer> customer = m_container.read(selectedCustomerProvider);
    if (!customer) {
        unsentDeposit = 0;
        co_return;
    }
    const qint64 id = customer->id();
    QCoro::Task<Result<double>> reading = m_container.read(unsentSalesProvider)->depositTaken(id, customer->copyMark());
    const Result<double> taken = co_await std::move(reading);
    if (!*alive)
        co_return;
    const std::optional<Customer>& now = m_container.read(selectedCustomerProvider);
    if (!now || now->id() != id)
        co_return;
    if (!taken)
        qWarning().noquote() << "Reading the unsent deposit failed: " + taken.error();
    unsentDeposit = taken ? *taken : 0;
    if (useBalance && balanceAmount > depositLeft(*now))
        balanceAmount = depositLeft(*now);
    emit changed();
}

void CartViewState::resetForNextSale()
{
    useBalance = false;
    balanceAmount = 0;
    setState(m_container, selectedCustomerProvider, std::optional<Customer>());
    resetPaymentRows();
}

QCoro::Task<std::optional<double>> CartViewState::showCashInputDialog(double amountDue)
{
    auto* dialog = new CashInputDialog(amountDue, m_panel);
    QCoro::Task<std::optional<double>> showing = showDialog(dialog, [](CashInputDialog& d) { return d.cashReceived(); });
    co_return co_await std::move(showing);
}

QCoro::Task<void> CartViewState::loadPaymentMethods()
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<PaymentRepository> repository = m_container.read(paymentRepositoryProvider);
    Result<RecordList<PaymentMethod>> loaded = Err(QString());
    try {
        QCoro::Task<Result<RecordList<PaymentMethod>>> loading = repository->getPaymentMethods(*token);
        loaded = co_await std::move(loading);
    } catch (const std::exception& e) {
        loaded = Err(QString::fromUtf8(e.what()));
    }
    if (!*alive || isGone() || !loaded)
        co_return;
    QList<PaymentMethod> enabled;
    for (const PaymentMethod& method : *loaded) {
        if (method.isEnabled())
            enabled.append(method);
    }
    paymentMethods = enabled;
    // A chosen method switched off or deleted since (on the settings page or another till) cannot
    // be paid with: the rows start again from the default.
    const bool chosenGone = std::any_of(payments.begin(), payments.end(), [&enabled](const order::OrderPayment& row) {
        return std::none_of(enabled.begin(), enabled.end(),
                            [&row](const PaymentMethod& m) { return m.id() == row.paymentMethodId(); });
    });
    if (chosenGone) {
        payments.clear();
        isSplitPayment = false;
    }
    if (const std::optional<PaymentMethod> chosen = defaultMethod(); chosen && payments.isEmpty()) {
        order::OrderPaymentOptions options;
        options.paymentMethod = *chosen;
        payments.append(order::OrderPayment(chosen->id(), 0, options));
        emit changed();
        emit paymentRowsReset();
        co_return;
    }
    emit changed();
    if (chosenGone)
        emit paymentRowsReset();
}

QCoro::Task<void> CartViewState::showOrderSuccessDialog(QList<CartItem> items, std::optional<double> cashReceived,
                                                        std::optional<Customer> customer, QString type,
                                                        QList<order::OrderPayment> rows, double promotionDiscount,
                                                        double roundingAdjustment, QString transactionId)
{
    std::shared_ptr<bool> alive = m_alive;
    OrderSuccessDialog::Inputs inputs;
    inputs.items = std::move(items);
    inputs.payments = std::move(rows);
    inputs.cashReceived = cashReceived;
    inputs.orderType = std::move(type);
    inputs.customer = std::move(customer);
    inputs.promotionDiscount = promotionDiscount;
    inputs.roundingAdjustment = roundingAdjustment;
    inputs.transactionId = std::move(transactionId);
    // The sold lines left the cart when the sale went through; what was scanned since stays.
    inputs.onClose = [] {};
    auto* dialog = new OrderSuccessDialog(m_container, std::move(inputs), m_panel);
    QCoro::Task<int> showing = showDialog(dialog);
    co_await std::move(showing);
}

QCoro::Task<void> CartViewState::showKioskOrderSearch()
{
    std::shared_ptr<bool> alive = m_alive;
    const KioskOrderSearch search = m_container.read(kioskOrderSearchProvider);
    QCoro::Task<std::optional<TransactionModel>> searching = search(m_panel);
    const std::optional<TransactionModel> order = co_await std::move(searching);
    if (!order || !*alive || isGone())
        co_return;
    // The order's own lines, prices, units and notes: the amount taken is the one the customer
    // was told at the kiosk, whatever the catalogue says now.
    QCoro::Task<QList<CartItem>> reading = kioskOrderCartLines(m_container, *order);
    QList<CartItem> lines = co_await std::move(reading);
    if (!*alive || isGone())
        co_return;
    CartNotifier& cart = m_container.read(cartProvider);
    // Replaced whole: lines that cannot go in leave the cart as it was, with no order loaded.
    QCoro::Task<VoidResult> replacing = cart.replaceLines(std::move(lines));
    const VoidResult replaced = co_await std::move(replacing);
    if (!*alive || isGone())
        co_return;
    if (!replaced) {
        showMessage(replaced.error());
        co_return;
    }
    m_container.read(cartProvider).setLoadedTransactionId(order->transactionId());
    orderType = order->orderType();
    if (!order->subOrders().isEmpty() && order->subOrders().first().table())
        selectedTable = order->subOrders().first().table();
    emit changed();
    showMessage(checkoutText("checkout_order_loaded").arg(order->transactionId().left(8).toUpper()), true);
}
