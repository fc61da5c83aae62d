/*
 * Shows one finished or pending transaction as a card, with its sub-orders, taxes, totals and
 * payments, and lets the user reprint its receipt or void it. The card is built from the stored
 * transaction and the signed-in user, and is thrown away and built again when that user changes.
 * Reprinting and voiding are coroutines started by the buttons; they can outlast the screen, so
 * each holds a copy of the shared alive flag and checks it after waiting before touching a member.
 * A stack switches between the spinner and the card while a void is under way.
 */
#include "features/order/presentation/order_details_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGraphicsBlurEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_texts.h"
#include "features/printer/presentation/print_outcome_notice.h"
#include "features/printer/services/receipt_printer_service.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, its English text and its Indonesian text; a few rows carry the same words in
// both. The keys are plain strings, so the compiler does not notice when one is renamed here but
// not in the dt() calls that use it.
const L10nTable detailsTexts({
    {"details_title", "Transaction Details", "Detail Transaksi"},
    {"details_transaction_id", "Transaction ID", "ID Transaksi"},
    {"details_copied", "Copied to clipboard!", "Disalin ke clipboard!"},
    {"details_copy", "Copy transaction ID", "Salin ID transaksi"},
    {"details_order_type", "Order Type", "Tipe Pesanan"},
    {"details_table", "Table", "Meja"},
    {"details_customer", "Customer", "Pelanggan"},
    {"details_unknown_product", "Unknown Product", "Unknown Product"},
    {"details_service_fee", "Service Fee", "Service Fee"},
    {"details_subtotal", "Subtotal", "Subtotal"},
    {"details_member_discount", "Diskon Membership", "Diskon Membership"},
    {"details_total", "Total", "Total"},
    {"details_payment_method", "Payment Method", "Metode Pembayaran"},
    {"details_unknown", "Unknown", "Unknown"},
    {"details_balance", "BALANCE", "BALANCE"},
    {"details_digital", "DIGITAL", "DIGITAL"},
    {"details_paid_at", "Paid At", "Paid At"},
    {"details_reference", "Reference", "Reference"},
    {"details_cash_received", "Cash Received", "Tunai Diterima"},
    {"details_change", "Change", "Ubah"},
    {"details_no_payment", "No payment info", "Tidak ada info pembayaran"},
    {"details_reprint", "Reprint", "Cetak Ulang"},
    {"details_printing", "Printing...", "Mencetak..."},
    {"details_void", "Void", "Batal"},
    {"details_local_copy", "Stored on this device only; it cannot be voided until it is uploaded.",
     "Hanya tersimpan di perangkat ini; belum dapat dibatalkan sebelum diunggah."},
    {"details_void_title", "Void Transaction", "Batalkan Transaksi"},
    {"details_void_text",
     "Are you sure you want to void this transaction? This will cancel the order and restore stock quantity for tracked items.\n\nThis action cannot be undone.",
     "Apakah Anda yakin ingin membatalkan transaksi ini? Ini akan membatalkan pesanan dan mengembalikan stok untuk item yang dilacak.\n\nTindakan ini tidak dapat dibatalkan."},
    {"details_void_digital_note", "Pembayaran digital tidak dapat di-refund otomatis. Harap proses refund secara manual.",
     "Pembayaran digital tidak dapat di-refund otomatis. Harap proses refund secara manual."},
    {"details_cancel", "Cancel", "Batal"},
    {"details_void_now", "Void Now", "Batalkan Sekarang"},
    {"details_print_failed", "Print failed: ", "Cetak gagal: "},
    {"details_no_order_data", "No order data available", "No order data available"},
    {"details_store", "Store", "Store"},
});

// The language is the one current at the moment of the call. A text already placed in a widget
// stays as it is until that widget is built again.
QString dt(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Built from a plain RGB number, a QColor is opaque whatever the top byte says. Helpers that take
// a QRgb therefore get kOrange.rgba(), which is 0xFFF59E0B, and not the bare literal, whose alpha
// would be zero.
const QColor kGreen(0x16A34A);
const QColor kOrange(0xF59E0B);
const QColor kIndigo(0x4F46E5);
const QColor kBlue(0x2563EB);

// The colour goes into the label's own style sheet as a declaration without a selector, ending in
// a semicolon, so a caller can append more declarations to it, as the item quantity does. A null
// parent is fine when the label is handed to infoRow() next.
QLabel* label(const QString& text, QWidget* parent, qreal growBy = 0, bool bold = false, QRgb color = AppColors::textPrimary)
{
    auto* l = new QLabel(text, parent);
    QFont f = order_texts::grown(l->font(), growBy);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(color)));
    return l;
}

// A name (customer, table, branch, payment channel) on one line, cut with "…" when the card is
// too narrow, so it never pushes the amounts or the card past the screen; the whole name stays its
// tooltip and accessible name.
ElidedLabel* nameLabel(const QString& text, QWidget* parent, qreal growBy = 0, bool bold = false, QRgb color = AppColors::textPrimary)
{
    auto* l = new ElidedLabel(parent);
    QFont f = order_texts::grown(l->font(), growBy);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(color)));
    // Its full width when there is room, beside the stretch that keeps it in place.
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The full text is kept by the label, which does the cutting itself, so callers pass the whole
    // name and never shorten it beforehand.
    l->setFullText(text);
    return l;
}

// The time is converted to the device's zone before formatting, so the day may differ from the
// stored one: 17:30 UTC reads 00:30 of the next day at UTC+7. The month name follows the locale of
// the app's date formatter.
QString longTime(const QDateTime& t)
{
    return AppLocalizations::dateFormatterLocale().toString(t.toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"));
}

// False as well when nobody is signed in or the user has no store, so the card then falls back to
// the ordinary wording and keeps its table row.
bool isLaundryStore(const std::optional<User>& user)
{
    return user && user->store() && user->store()->systemType() == QLatin1String("laundry");
}

// Without a user or store it falls back to the general word for a branch, so the information row
// and the sub-order headers still get a caption.
QString branchLabelOf(const std::optional<User>& user)
{
    return user && user->store() ? user->store()->shownBranchLabel() : auth::Store::shownBranchWord(false);
}

// Six significant digits without trailing zeros: 11.0 becomes "11%" and 2.5 becomes "2.5%".
QString rateText(double rate)
{
    return QString::number(rate, 'g', 6) + QLatin1Char('%');
}

// Label on the left, value on the right.
QWidget* infoRow(const QString& name, QWidget* value, QWidget* parent, const QString& objectName = {})
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(label(name, row, 0, false, AppColors::textSecondary));
    h->addStretch();
    value->setParent(row);
    if (!objectName.isEmpty())
        value->setObjectName(objectName);
    h->addWidget(value);
    return row;
}

// Bold follows from the size: only a positive growBy gives bold text. The sub-order rows pass -1
// and come out smaller and plain, the final total passes 4 and comes out larger and bold.
QWidget* moneyRow(const QString& name, double amount, QWidget* parent, const QString& objectName, qreal growBy = 0,
                  QRgb color = AppColors::textPrimary)
{
    return infoRow(name, label(CurrencyFormatter::format(amount), nullptr, growBy, growBy > 0, color), parent, objectName);
}

// The confirmation of a void, over its parent window.
class VoidConfirmDialog : public QDialog {
public:
    // The answer is the dialog's result code: accepted only through the confirm button, rejected
    // through cancel. With digitalPayment an extra note says that the refund of such a payment has
    // to be done by hand.
    VoidConfirmDialog(bool digitalPayment, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("voidConfirmDialog"));
        setWindowTitle(dt("details_void_title"));
        setMaximumWidth(400);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(AppIcon::Warning, QColor::fromRgba(AppColors::error), 48));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel* title = label(dt("details_void_title"), this, 4, true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel* text = label(dt("details_void_text"), this, 0, false, AppColors::textSecondary);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        if (digitalPayment) {
            QLabel* note = label(dt("details_void_digital_note"), this, -1, false, kOrange.rgba());
            note->setObjectName(QStringLiteral("digitalRefundNote"));
            note->setWordWrap(true);
            note->setAlignment(Qt::AlignCenter);
            column->addWidget(note);
        }
        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(dt("details_cancel"), this);
        cancel->setObjectName(QStringLiteral("voidCancelButton"));
        AppTheme::markSecondaryButton(cancel);
        auto* confirm = new QPushButton(dt("details_void_now"), this);
        confirm->setObjectName(QStringLiteral("voidConfirmButton"));
        AppTheme::markDangerButton(confirm);
        buttons->addWidget(cancel);
        buttons->addWidget(confirm);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        // A window sizes itself for its wrapped texts at its unbounded width, then is narrowed to
        // 400: the warning would lose its last lines. Sized here at the width it gets.
        ensurePolished();
        // The wider of the two hints, but never over the maximum: a hint of 520 gives 400, while a
        // hint of 340 with a minimum of 360 gives 360. The height is then asked for exactly that
        // width, which works because the wrapped labels make the layout's height depend on its
        // width.
        const int width = std::min(maximumWidth(), std::max(sizeHint().width(), minimumSizeHint().width()));
        resize(width, heightForWidth(width));
    }
};

} // namespace

// The order matters: the spinner page goes into the stack first and the scroll area second,
// because refreshBusy() selects them by index, and both must exist before the first rebuild().
OrderDetailsScreen::OrderDetailsScreen(ProviderContainer& container, TransactionModel transaction, QWidget* parent)
    : QWidget(parent), m_container(container), m_transaction(std::move(transaction))
{
    setObjectName(QStringLiteral("OrderDetailsScreen"));
    setWindowTitle(dt("details_title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    auto* busy = new QWidget(m_stack);
    auto* busyLayout = new QVBoxLayout(busy);
    auto* spinner = new QProgressBar(busy);
    // An empty range makes the bar run without an end, since the progress of a void is not known.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    spinner->setAccessibleName(dt("details_void_title"));
    busyLayout->addStretch();
    busyLayout->addWidget(spinner, 0, Qt::AlignCenter);
    busyLayout->addStretch();
    m_stack->addWidget(busy);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);

    // The store type, the branch wording, the fallback tax rates and the right to void all come
    // from the signed-in user, so a change of user needs a whole new card and not just a refreshed
    // button.
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
}

// The flag is shared with the coroutines that are still waiting. Once it is false they return
// without touching this object, whose members are gone by then.
OrderDetailsScreen::~OrderDetailsScreen()
{
    *m_alive = false;
}

// Read afresh on each call and not cached, so a check made after a wait sees whoever is signed in
// by then.
std::optional<User> OrderDetailsScreen::user() const
{
    return m_container.read(currentUserProvider);
}

// Decides both whether the card gets a void button and, in _voidTransaction(), whether a click may
// go on. Nobody may void a sale that is already void or exists only as a local copy. Beyond that
// an owner may void any sale, a manager only one whose sub-orders all belong to his branch, and
// other roles none.
bool OrderDetailsScreen::canVoid(const std::optional<User>& user, const TransactionModel& t)
{
    if (!user || t.status() == QLatin1String("void") || t.isLocalCopy())
        return false;
    if (user->isOwner())
        return true;
    // A manager voids his own branch's sales, not another branch's.
    if (!user->isManager() || !user->branchId() || t.subOrders().isEmpty())
        return false;
    // One foreign sub-order is enough to refuse: a manager of branch 3 may void a sale with
    // branches 3 and 3, but not one with 3 and 5.
    return std::all_of(t.subOrders().begin(), t.subOrders().end(),
                       [&user](const OrderModel& order) { return order.branchId() == *user->branchId(); });
}

// Adds the rate to the tax name only when a single positive rate holds for all the taxed
// sub-orders. Rates 11 and 11 give "PPN (11%)", while 11 and 10, or no rates at all, give just
// "PPN", because one percentage would be untrue for part of the sum.
QString OrderDetailsScreen::taxLabel(const QString& name, const QList<double>& rates)
{
    if (rates.isEmpty())
        return name;
    const double first = rates.first();
    // Compared with a small tolerance, so that two rates differing only by floating-point rounding
    // still count as the same.
    const bool same = std::all_of(rates.begin(), rates.end(), [first](double r) { return std::abs(r - first) < 1e-9; });
    if (!same || first <= 0)
        return name;
    return name + QStringLiteral(" (") + rateText(first) + QLatin1Char(')');
}

// The rate that applied to a sub-order: a food court's store rate, else its branch's, else (a
// copy without its branch) the signed-in user's effective rate.
QList<double> OrderDetailsScreen::ppnRates() const
{
    const std::optional<User> u = user();
    const bool foodCourt = u && u->store() && u->store()->isFoodcourt();
    QList<double> rates;
    for (const OrderModel& o : m_transaction.subOrders()) {
        // A sub-order that was charged no PPN adds no rate. With one branch taxed at 11 and
        // another not taxed, the list is just 11 and the label can still name the rate.
        if (o.taxPpn() <= 0)
            continue;
        if (foodCourt)
            rates.append(u->store()->taxPpn());
        else if (o.branch())
            rates.append(o.branch()->taxPpn());
        else if (u)
            rates.append(effectiveFees(*u).taxPpn);
    }
    return rates;
}

// The counterpart of ppnRates() for PB1, with the same order of sources: the food court's store,
// then the branch, then the user's effective fees. A change to that order belongs in both, or the
// two labels on one card would follow different rules.
QList<double> OrderDetailsScreen::pb1Rates() const
{
    const std::optional<User> u = user();
    const bool foodCourt = u && u->store() && u->store()->isFoodcourt();
    QList<double> rates;
    for (const OrderModel& o : m_transaction.subOrders()) {
        // As with PPN, only sub-orders that were actually charged the tax have a say in the label.
        if (o.taxPb1() <= 0)
            continue;
        if (foodCourt)
            rates.append(u->store()->taxPb1());
        else if (o.branch())
            rates.append(o.branch()->taxPb1());
        else if (u)
            rates.append(effectiveFees(*u).taxPb1);
    }
    return rates;
}

// Replaces the whole card. The calls after buildCard() are needed because the new reprint button
// starts enabled with its normal text; refreshPrinting() puts a print still running back onto it.
void OrderDetailsScreen::rebuild()
{
    // Taking the widget out first keeps setWidget() from deleting it on the spot. Its deletion
    // waits for the event loop, so a handler of one of the old card's buttons that is still on the
    // call stack can finish. On the first call there is nothing to take and the result is null.
    QWidget* old = m_scroll->takeWidget();
    if (old)
        old->deleteLater();
    m_scroll->setWidget(buildCard());
    refreshBusy();
    refreshPrinting();
}

void OrderDetailsScreen::refreshBusy()
{
    // Index 0 is the spinner and 1 the scroll area, in the order the constructor added them.
    m_stack->setCurrentIndex(m_busy ? 0 : 1);
}

// Brings the button in line with m_printing. It is called at the start and end of a reprint and
// after each rebuild, and does nothing while no card has been built yet.
void OrderDetailsScreen::refreshPrinting()
{
    if (!m_reprint)
        return;
    m_reprint->setEnabled(!m_printing);
    m_reprint->setText(dt(m_printing ? "details_printing" : "details_reprint"));
}

// Builds a page without a parent, which the scroll area takes over in rebuild(). It also points
// m_reprint and m_void at the new buttons, so the old pointers must not be used once it has run.
// The rows are added from top to bottom, and their order here is their order on the screen.
QWidget* OrderDetailsScreen::buildCard()
{
    const std::optional<User> u = user();
    const bool laundry = isLaundryStore(u);
    const TransactionModel& t = m_transaction;
    const QList<OrderModel>& subs = t.subOrders();

    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("detailsCard"));
    card->setMaximumWidth(720);
    card->setMinimumWidth(480);
    card->setStyleSheet(QStringLiteral("#detailsCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(20, 20, 20, 20);
    c->setSpacing(6);

    // Header: status chip, total, time.
    const QString status = t.status();
    // Paid is green and void is red; every other status, known or not, gets orange and, just
    // below, the clock icon.
    const QColor statusColor = status == QLatin1String("paid") ? kGreen
                               : status == QLatin1String("void") ? QColor::fromRgba(AppColors::error) : kOrange;
    const AppIcon statusIcon = status == QLatin1String("paid") ? AppIcon::CheckCircle
                               : status == QLatin1String("void") ? AppIcon::Close : AppIcon::Clock;
    auto* chip = new QLabel(card);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setText(status.toUpper());
    // The background is the status colour at alpha 30 of 255, written with the alpha in front: the
    // green of a paid sale becomes #1e16a34a.
    chip->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; padding: 4px 10px; border-radius: 10px; background: %2;")
                            .arg(statusColor.name(), QColor(statusColor.red(), statusColor.green(), statusColor.blue(), 30).name(QColor::HexArgb)));
    auto* chipRow = new QHBoxLayout;
    auto* chipIcon = new QLabel(card);
    chipIcon->setPixmap(appIconPixmap(statusIcon, statusColor, 18));
    chipRow->addStretch();
    chipRow->addWidget(chipIcon);
    chipRow->addWidget(chip);
    chipRow->addStretch();
    c->addLayout(chipRow);
    // Why the back office turned the sale down at its upload (its own words, shown as they are).
    if (t.uploadRefusal()) {
        auto* refusal = new QLabel(card);
        refusal->setObjectName(QStringLiteral("uploadRefusal"));
        refusal->setTextFormat(Qt::PlainText);
        refusal->setWordWrap(true);
        refusal->setAlignment(Qt::AlignCenter);
        refusal->setText(*t.uploadRefusal());
        refusal->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
        c->addWidget(refusal);
    }
    QLabel* total = label(CurrencyFormatter::format(t.totalAmount()), card, 10, true);
    total->setObjectName(QStringLiteral("headerTotal"));
    total->setAlignment(Qt::AlignCenter);
    c->addWidget(total);
    QLabel* when = label(longTime(t.createdAt()), card, 0, false, AppColors::textSecondary);
    when->setObjectName(QStringLiteral("headerTime"));
    when->setAlignment(Qt::AlignCenter);
    c->addWidget(when);
    c->addSpacing(8);

    // Information rows.
    auto* idButton = new QPushButton(order_texts::shortTransactionId(t.transactionId()), card);
    // The button shows a shortened ID, but a click copies the full one from m_transaction.
    idButton->setObjectName(QStringLiteral("transactionIdValue"));
    idButton->setFlat(true);
    idButton->setCursor(Qt::PointingHandCursor);
    idButton->setToolTip(dt("details_copy"));
    idButton->setAccessibleName(dt("details_copy"));
    QFont mono = idButton->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    idButton->setFont(mono);
    connect(idButton, &QPushButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_transaction.transactionId());
        SnackBarOptions options;
        options.text = dt("details_copied");
        options.durationMs = 2000;
        // There may be no messenger above this screen; the ID is copied all the same and only the
        // notice is left out.
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(options);
    });
    c->addWidget(infoRow(dt("details_transaction_id"), idButton, card));
    c->addWidget(infoRow(dt("details_order_type"),
                         label(order_texts::orderTypeLabel(t.orderType(), laundry, AppLocalizations::current()), nullptr), card,
                         QStringLiteral("orderTypeValue")));
    // The table and the branch are read from the first sub-order and stand for the whole sale. The
    // table row is dropped for a laundry, even when the order carries a table.
    if (!subs.isEmpty() && subs.first().table() && !laundry)
        c->addWidget(infoRow(dt("details_table"), nameLabel(subs.first().table()->name(), nullptr), card, QStringLiteral("tableValue")));
    if (t.customer())
        c->addWidget(infoRow(dt("details_customer"), nameLabel(t.customer()->name(), nullptr), card, QStringLiteral("customerValue")));
    if (!subs.isEmpty() && subs.first().branch())
        c->addWidget(infoRow(branchLabelOf(u), nameLabel(subs.first().branch()->name(), nullptr), card, QStringLiteral("branchValue")));
    if (t.isLocalCopy()) {
        QLabel* local = label(dt("details_local_copy"), card, -1, false, AppColors::textSecondary);
        local->setObjectName(QStringLiteral("localCopyNote"));
        local->setWordWrap(true);
        c->addWidget(local);
    }

    auto* divider = [](QWidget* parent) {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::border)));
        return line;
    }(card);
    c->addWidget(divider);

    // Sub-orders.
    const QString ppnLabel = taxLabel(QStringLiteral("PPN"), ppnRates());
    const QString pb1Label = taxLabel(QStringLiteral("PB1"), pb1Rates());
    for (const OrderModel& o : subs) {
        // A sale with a single sub-order gets no header, since the branch row above already names
        // its branch. From two on, each block of items needs one to show whose it is.
        if (subs.size() >= 2) {
            auto* header = new QHBoxLayout;
            auto* storeIcon = new QLabel(card);
            storeIcon->setPixmap(appIconPixmap(AppIcon::Store, kIndigo, 18));
            header->addWidget(storeIcon);
            // Without branch data the number stands in for the name, so branch 12 is shown as
            // "#12".
            const QString name = o.branch() ? o.branch()->name() : QStringLiteral("#") + QString::number(o.branchId());
            QLabel* title = nameLabel(branchLabelOf(u) + QStringLiteral(" - ") + name, card, 0, true, kIndigo.rgba());
            title->setObjectName(QStringLiteral("subOrderHeader"));
            header->addWidget(title);
            header->addStretch();
            c->addLayout(header);
        }
        for (const OrderItemModel& item : o.items()) {
            auto* row = new QHBoxLayout;
            QLabel* qty = label(order_texts::decimalText(item.quantity()) + QLatin1Char('x'), card, 0, true, AppColors::primaryDark);
            qty->setObjectName(QStringLiteral("itemQuantity"));
            // Appended to the sheet that label() set and not put in its place, or the text colour
            // would be lost.
            qty->setStyleSheet(qty->styleSheet() + QStringLiteral("background: #E6F6F1; border-radius: 6px; padding: 2px 6px;"));
            row->addWidget(qty);
            // At most two lines, a one-word name broken inside itself, so the amount stays in view.
            auto* name = new TwoLineLabel(item.product() ? item.product()->name() : dt("details_unknown_product"), card);
            name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textPrimary)));
            name->setObjectName(QStringLiteral("itemName"));
            // The stretch factor gives the name all the spare width, which keeps the amounts lined
            // up at the right edge.
            row->addWidget(name, 1);
            // The price is per unit: 15000 with a quantity of 2 shows 30000.
            QLabel* amount = label(CurrencyFormatter::format(item.price() * item.quantity()), card);
            amount->setObjectName(QStringLiteral("itemAmount"));
            row->addWidget(amount);
            c->addLayout(row);
        }
        if (o.taxPpn() > 0)
            c->addWidget(moneyRow(ppnLabel, o.taxPpn(), card, QStringLiteral("subOrderPpn"), -1));
        if (o.taxPb1() > 0)
            c->addWidget(moneyRow(pb1Label, o.taxPb1(), card, QStringLiteral("subOrderPb1"), -1));
        if (o.serviceFee() > 0)
            c->addWidget(moneyRow(dt("details_service_fee"), o.serviceFee(), card, QStringLiteral("subOrderFee"), -1));
    }

    // Summary.
    double subtotal = 0, ppn = 0, pb1 = 0, fee = 0, member = 0;
    // Sums over the sub-orders for the summary rows. Two sub-orders with PPN of 1100 and 2200 give
    // one PPN row of 3300.
    for (const OrderModel& o : subs) {
        subtotal += o.subtotal();
        ppn += o.taxPpn();
        pb1 += o.taxPb1();
        fee += o.serviceFee();
        member += o.membershipDiscount();
    }
    c->addWidget([&] {
        auto* line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        return line;
    }());
    c->addWidget(moneyRow(dt("details_subtotal"), subtotal, card, QStringLiteral("subtotalValue")));
    // A summary row appears as soon as one sub-order has a positive amount of its kind, so a sale
    // without a given tax, fee or discount shows no row of zero for it.
    const bool anyPpn = std::any_of(subs.begin(), subs.end(), [](const OrderModel& o) { return o.taxPpn() > 0; });
    const bool anyPb1 = std::any_of(subs.begin(), subs.end(), [](const OrderModel& o) { return o.taxPb1() > 0; });
    const bool anyFee = std::any_of(subs.begin(), subs.end(), [](const OrderModel& o) { return o.serviceFee() > 0; });
    const bool anyMember = std::any_of(subs.begin(), subs.end(), [](const OrderModel& o) { return o.membershipDiscount() > 0; });
    if (anyPpn)
        c->addWidget(moneyRow(ppnLabel, ppn, card, QStringLiteral("ppnValue")));
    if (anyPb1)
        c->addWidget(moneyRow(pb1Label, pb1, card, QStringLiteral("pb1Value")));
    if (anyFee)
        c->addWidget(moneyRow(dt("details_service_fee"), fee, card, QStringLiteral("serviceFeeValue")));
    // The discount is held as a positive amount and negated only for display, so that it reads as
    // a deduction.
    if (anyMember)
        c->addWidget(moneyRow(dt("details_member_discount"), -member, card, QStringLiteral("memberDiscountValue")));
    c->addSpacing(8);
    // The total is the transaction's own figure and is not added up from the rows above.
    c->addWidget(moneyRow(dt("details_total"), t.totalAmount(), card, QStringLiteral("totalValue"), 4, kGreen.rgba()));

    // Payments.
    c->addSpacing(12);
    auto* payHeader = new QHBoxLayout;
    auto* payIcon = new QLabel(card);
    payIcon->setPixmap(appIconPixmap(AppIcon::Payment, QColor::fromRgba(AppColors::textPrimary), 18));
    payHeader->addWidget(payIcon);
    payHeader->addWidget(label(dt("details_payment_method"), card, 1, true));
    payHeader->addStretch();
    c->addLayout(payHeader);
    if (t.payments().isEmpty()) {
        QLabel* none = label(dt("details_no_payment"), card, 0, false, AppColors::hint);
        none->setObjectName(QStringLiteral("noPaymentInfo"));
        c->addWidget(none);
    }
    // One block per payment, so a sale paid in several parts lists each of them. The name shown is
    // the payment channel if it is not empty, else the name of the payment method, else the word
    // for unknown.
    for (const order::OrderPayment& p : t.payments()) {
        QString name;
        if (p.paymentChannel() && !p.paymentChannel()->isEmpty())
            name = *p.paymentChannel();
        else if (p.paymentMethod())
            name = p.paymentMethod()->name();
        else
            name = dt("details_unknown");
        auto* row = new QHBoxLayout;
        QLabel* channel = nameLabel(name, card, 0, true);
        channel->setObjectName(QStringLiteral("paymentName"));
        row->addWidget(channel);
        // Deposit is tested first for both the colour and the text of the badge, so a payment that
        // met both conditions would be marked as balance and not as digital.
        const bool deposit = p.paymentMethod() && p.paymentMethod()->type() == QLatin1String("deposit");
        if (deposit || p.isXenditPayment()) {
            const QColor color = deposit ? kGreen : kBlue;
            QLabel* badge = label(dt(deposit ? "details_balance" : "details_digital"), card, -2, true, color.rgba());
            badge->setObjectName(QStringLiteral("paymentBadge"));
            row->addWidget(badge);
        }
        row->addStretch();
        QLabel* amount = label(CurrencyFormatter::format(p.amount()), card, 0, true);
        amount->setObjectName(QStringLiteral("paymentAmount"));
        row->addWidget(amount);
        c->addLayout(row);
        if (p.isXenditPayment()) {
            if (p.paidAt())
                c->addWidget(infoRow(dt("details_paid_at"), label(longTime(*p.paidAt()), nullptr), card, QStringLiteral("paidAtValue")));
            if (p.paymentReference() && !p.paymentReference()->isEmpty()) {
                QString ref = *p.paymentReference();
                // Only a reference longer than 20 characters is cut: one of 36 shows its first 20
                // and three dots, one of exactly 20 stays whole.
                if (ref.size() > 20)
                    ref = ref.left(20) + QStringLiteral("...");
                c->addWidget(infoRow(dt("details_reference"), label(ref, nullptr), card, QStringLiteral("referenceValue")));
            }
        }
        // Both cash rows depend on a positive amount received, so other payments show neither. The
        // change is the recorded value, with 0 in place of a missing one; it is not computed here.
        if (p.cashReceived() && *p.cashReceived() > 0) {
            c->addWidget(moneyRow(dt("details_cash_received"), *p.cashReceived(), card, QStringLiteral("cashReceivedValue")));
            c->addWidget(moneyRow(dt("details_change"), p.change().value_or(0), card, QStringLiteral("changeValue")));
        }
    }
    outer->addWidget(card, 0, Qt::AlignHCenter);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    m_reprint = new QPushButton(appIcon(AppIcon::Printer, QColor::fromRgba(AppColors::textPrimary), 18), dt("details_reprint"), page);
    m_reprint->setObjectName(QStringLiteral("reprintButton"));
    AppTheme::markSecondaryButton(m_reprint);
    buttons->addWidget(m_reprint);
    // The task is not awaited here, so the coroutine runs on by itself after the click and may
    // still be waiting when the screen is destroyed. That is why _reprint() checks the alive flag
    // after its wait; the void button below works the same way.
    connect(m_reprint, &QPushButton::clicked, this, [this] { _reprint(); });
    // Cleared first, because the previous button belongs to the discarded card and this user may
    // not get a new one.
    m_void = nullptr;
    if (canVoid(u, t)) {
        m_void = new QPushButton(dt("details_void"), page);
        m_void->setObjectName(QStringLiteral("voidButton"));
        m_void->setStyleSheet(QStringLiteral("QPushButton { background: #FEE2E2; color: #991B1B; }"));
        buttons->addWidget(m_void);
        connect(m_void, &QPushButton::clicked, this, [this] { _voidTransaction(); });
    }
    auto* buttonBox = new QWidget(page);
    // The same width limits as the card, so that the buttons line up with its edges.
    buttonBox->setMaximumWidth(720);
    buttonBox->setMinimumWidth(480);
    buttonBox->setLayout(buttons);
    outer->addWidget(buttonBox, 0, Qt::AlignHCenter);
    outer->addStretch();
    return page;
}

// Asks for confirmation, sends the void to the repository with the spinner showing, then reports
// the result. On success it closes the screen; on failure it returns to the card, where the void
// can be tried again. The right to void is checked anew, since the button only reflects the user
// of the last rebuild.
QCoro::Task<> OrderDetailsScreen::_voidTransaction()
{
    if (m_busy || !canVoid(user(), m_transaction))
        co_return;
    // A copy held by the coroutine itself: after a wait m_alive may be gone along with the screen,
    // but this flag can still be read.
    std::shared_ptr<bool> alive = m_alive;
    // One digital payment among several is enough for the refund note; a sale without payments
    // gets none.
    const bool digital = std::any_of(m_transaction.payments().begin(), m_transaction.payments().end(),
                                     [](const order::OrderPayment& p) { return p.isXenditPayment(); });
    auto* dialog = new VoidConfirmDialog(digital, this);
    // The screen behind is dimmed and blurred while the question stands.
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(4);
    // The stack takes ownership of the effect, and setting a null effect after the answer deletes
    // it. The blur pointer must not be used from then on.
    m_stack->setGraphicsEffect(blur);
    QCoro::Task<int> asking = showDialog(dialog);
    const int answer = co_await std::move(asking);
    // Must come before the effect is removed, since m_stack is a member of a screen that may have
    // been closed while the question stood.
    if (!*alive)
        co_return;
    m_stack->setGraphicsEffect(nullptr);
    if (answer != QDialog::Accepted)
        co_return;
    m_busy = true;
    refreshBusy();
    // Read after the answer and not before the question, so it is the token valid at the time of
    // sending. Without one nothing is sent and the card comes back.
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        m_busy = false;
        refreshBusy();
        co_return;
    }
    std::shared_ptr<OrderRepository> repository = m_container.read(orderRepositoryProvider);
    // Taken out of the members before the wait, because the step after it must work without this
    // screen. The container's own alive flag goes along, as the container too may be gone by then.
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    QCoro::Task<Result<QString>> voiding = repository->voidTransaction(*token, m_transaction);
    const Result<QString> result = co_await std::move(voiding);
    // Stands before the check of the screen on purpose of order: it runs even if the user has left
    // the page meanwhile, and for a failed void as well as a successful one. It must use only the
    // locals, never a member.
    afterBooking(container, containerAlive, true);
    if (!*alive || !isPageStillShown(this))
        co_return;
    m_busy = false;
    refreshBusy();
    // Looked up while the page is still in place; on success the message is shown before the page
    // is popped.
    auto* messenger = ScaffoldMessenger::of(this);
    if (!result) {
        if (messenger)
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    if (messenger)
        messenger->showSnackBar(*result, SnackBarKind::Success);
    if (Navigator* nav = navigatorHolding(this))
        nav->pop();
}

// Folds all the sub-orders into one order for a single receipt. Subtotals of 20000 and 15000
// become 35000, and the items follow each other in the order of the sub-orders. ID, table and
// branch come from the first sub-order; status, total, payments and time come from the
// transaction. There must be at least one sub-order, which _reprint() checks before calling.
OrderModel OrderDetailsScreen::receiptRecord(const TransactionModel& t)
{
    const OrderModel& first = t.subOrders().first();
    OrderFields f;
    f.id = first.id();
    f.branchId = first.branchId();
    f.tableId = first.tableId();
    f.table = first.table();
    f.branch = first.branch();
    f.transactionId = t.transactionId();
    f.status = t.status();
    f.orderType = t.orderType();
    f.totalAmount = t.totalAmount();
    f.payments = t.payments();
    f.createdAt = t.createdAt();
    for (const OrderModel& o : t.subOrders()) {
        f.subtotal += o.subtotal();
        f.taxPpn += o.taxPpn();
        f.taxPb1 += o.taxPb1();
        f.serviceFee += o.serviceFee();
        f.membershipDiscount += o.membershipDiscount();
        // The sale's promotion too, or the reprint's lines would not add up to its total.
        f.promotionDiscount += o.promotionDiscount();
        f.items.append(o.items());
    }
    f.kitchenStatus = QStringLiteral("delivered");
    return OrderModel(std::move(f));
}

// Prints the receipt again and shows how it went. While it runs, m_printing keeps the button
// disabled and turns further calls away; it has to be reset on the way out, or no second reprint
// would be possible on this screen.
QCoro::Task<> OrderDetailsScreen::_reprint()
{
    if (m_printing)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    QPointer<QWidget> self(this);
    m_printing = true;
    refreshPrinting();
    const std::optional<User> u = user();
    const std::optional<auth::Store> store = u ? u->store() : std::nullopt;
    QString failure;
    std::optional<PrintOutcome> outcome;
    // Checked before the request is filled, because receiptRecord() reads the first sub-order. In
    // this case only the failure text is set and the outcome stays empty.
    if (m_transaction.subOrders().isEmpty()) {
        failure = dt("details_no_order_data");
    } else {
        ReceiptPrintRequest request;
        request.cashierName = u ? u->fullName() : std::nullopt;
        request.companyName = store ? store->companyName() : std::nullopt;
        request.isLaundry = isLaundryStore(u);
        // A plain pointer, not a copy, so the localizations object has to stay alive until the
        // print is done.
        request.localizations = &AppLocalizations::current();
        request.logoUrl = store ? store->logoUrl() : std::nullopt;
        request.npwp = store ? store->npwp() : std::nullopt;
        request.order = receiptRecord(m_transaction);
        request.storeAddress = store ? store->address() : std::nullopt;
        // A missing store and an empty store name are treated alike: the receipt gets the general
        // word for a store as its heading.
        request.storeName = store && !store->name().isEmpty() ? store->name() : dt("details_store");
        // A copy of an old receipt: the drawer stays shut.
        request.openCashDrawer = false;
        std::shared_ptr<ReceiptPrinterService> printer = m_container.read(receiptPrinterProvider);
        try {
            QCoro::Task<PrintOutcome> printing = printer->printReceipt(std::move(request));
            outcome = co_await std::move(printing);
        } catch (const std::exception& e) {
            // An exception is turned into an ordinary failed outcome, so that the code below still
            // runs: the user sees the reason and the button is released.
            outcome = PrintOutcome::failure(QString::fromUtf8(e.what()));
        }
    }
    // From here on members are used again, so the coroutine stops if the screen was destroyed
    // during the print.
    if (!*alive || !self)
        co_return;
    if (auto* messenger = ScaffoldMessenger::of(this)) {
        // Either an outcome from the printer or a failure text from before printing is set, not
        // both; the outcome gets the notice made for print results, the failure text a plain
        // error.
        if (outcome)
            messenger->showSnackBar(printOutcomeSnackBar(m_container, this, *outcome));
        else if (!failure.isEmpty())
            messenger->showSnackBar(dt("details_print_failed") + failure, SnackBarKind::Error);
    }
    m_printing = false;
    refreshPrinting();
}
