/*
 * Shows a finished sale in a modal dialog that is built once, in the constructor, from the inputs
 * and the current user: rows, fees and total first, then the window size, then the particles on
 * top. Printing goes back to the same sums: receiptRecord() works out subtotal and fees again, and
 * _printReceipt() adds the store's details and awaits the printer. That wait can outlast the
 * dialog, so the coroutine shares a flag with it that the destructor clears. Closing goes through
 * finishWithDone(), which accepts the dialog before it runs the caller's callback.
 */
#include "features/order/presentation/order_success_dialog.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <exception>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/cart/data/cart_fees.h"
#include "features/order/presentation/order_texts.h"
#include "features/printer/presentation/print_outcome_notice.h"
#include "features/printer/services/receipt_printer_service.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text. The laundry wording has its own
// keys, and build() picks between the pairs by the store's type.
const L10nTable successTexts({
    {"success_title", "Order Successful!", "Pesanan Berhasil!"},
    {"success_subtitle", "Payment received", "Pembayaran diterima"},
    {"success_laundry_title", "Laundry Order Created!", "Pesanan Laundry Dibuat!"},
    {"success_laundry_subtitle", "Order added to processing", "Pesanan masuk ke proses"},
    {"success_summary", "Order Summary", "Ringkasan Pesanan"},
    {"success_customer", "Customer", "Pelanggan"},
    {"success_order_type", "Order Type", "Tipe Pesanan"},
    {"success_drop_off", "Drop Off", "Drop Off / Antar"},
    {"success_pick_up", "Pick Up", "Pick Up / Ambil"},
    {"success_dine_in", "Dine In", "Makan di Tempat"},
    {"success_take_away", "Take Away", "Bawa Pulang"},
    {"success_subtotal", "Subtotal", "Subtotal"},
    {"success_member_discount", "Diskon Membership", "Diskon Membership"},
    {"success_promo_discount", "Diskon Promo", "Diskon Promo"},
    {"success_service_fee", "Service Fee", "Biaya Layanan"},
    {"success_rounding", "Rounding Adjustment", "Pembulatan"},
    {"success_total", "Total", "Total"},
    {"success_payment", "Payment", "Pembayaran"},
    {"success_cash_received", "Total Cash Received", "Total Tunai Diterima"},
    {"success_change", "CHANGE", "KEMBALIAN"},
    {"success_print", "Print Receipt", "Cetak Struk"},
    {"success_printing", "Printing...", "Mencetak..."},
    {"success_done", "Done", "Selesai"},
    {"success_store", "Store", "Toko"},
});

QString successText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The quantity in the plain decimal form of a real number: 2 reads 2.0.
QString successQuantityText(double q)
{
    // Whole numbers are cast to qint64 so that no exponent appears; the 1e15 bound keeps the cast
    // well inside its range. Anything else gets 15 significant digits, which drops the binary
    // rest: 0.1 + 0.2 reads 0.3, and 1.5 stays 1.5.
    if (std::floor(q) == q && std::abs(q) < 1e15)
        return QString::number(qint64(q)) + QStringLiteral(".0");
    return QString::number(q, 'g', 15);
}

// A short burst of coloured particles over the dialog, 3 s, then gone.
class ConfettiOverlay : public QWidget {
public:
    explicit ConfettiOverlay(QWidget* parent) : QWidget(parent)
    {
        // The overlay lies above the buttons, so clicks have to pass through it to reach Done and
        // Print while the particles fall.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        const QList<QColor> colors{Qt::green, Qt::blue, QColor(0xFF69B4), QColor(0xFFA500), QColor(0x800080)};
        // A fixed seed gives the same burst every time the dialog opens.
        QRandomGenerator rng(7);
        for (int i = 0; i < 20; ++i) {
            // A direction anywhere on the full circle and a speed from 80 up to 300 pixels a
            // second, split into its x and y parts. Twenty particles share five colours in turn,
            // four of each.
            const double angle = rng.generateDouble() * 2 * std::numbers::pi;
            const double speed = 80 + rng.generateDouble() * 220;
            m_particles.append({std::cos(angle) * speed, std::sin(angle) * speed, colors[i % colors.size()]});
        }
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(3000);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        // The animation only moves m_t from 0 to 1 and asks for a repaint; paintEvent() works out
        // every position from m_t, so no particle keeps a state of its own.
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, &QWidget::hide);
        m_animation->start();
    }
    // Ends the burst early, when the dialog closes. QVariantAnimation emits finished only when it
    // runs to its end, so the hide() connected to that signal does not happen here and has to be
    // called directly.
    void stop()
    {
        m_animation->stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPointF origin(width() / 2.0, 0);
        // Progress turned back into seconds; the 3.0 has to match the 3000 ms duration, or the
        // speeds are no longer pixels per second.
        const double secs = m_t * 3.0;
        for (const Particle& particle : m_particles) {
            // Straight flight from the middle of the top edge plus a fall that grows with the
            // square of the time. At m_t 0.5, 1.5 s have passed, so a particle with vy 100 is at y
            // = 150 + 135 = 285, painted at half opacity.
            const QPointF at = origin + QPointF(particle.vx * secs, particle.vy * secs + 60 * secs * secs);
            QColor c = particle.color;
            c.setAlphaF(std::max(0.0, 1.0 - m_t));
            p.fillRect(QRectF(at, QSizeF(6, 10)), c);
        }
    }

private:
    struct Particle {
        double vx, vy;
        QColor color;
    };
    QList<Particle> m_particles;
    QVariantAnimation* m_animation = nullptr;
    double m_t = 0;
};

// The summary's scroller asks for the whole summary at its natural width (a plain scroll area
// asks for at most 24 lines); the dialog then decides how much of it the screen can show.
class SummaryScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The widest row's text in pixels, raised by addRow in build() as rows are added; sizeHint()
    // reads it, so the rows must be in place before the dialog asks for its size.
    int naturalWidth = 0;
    QSize sizeHint() const override
    {
        QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // The bar's width is added whether or not the bar shows, so the rows keep their room when
        // a long summary has to scroll.
        const int bar = verticalScrollBar()->sizeHint().width();
        // The 560 cap wins over both other widths: a natural width of 420 stays 420 if the
        // content's minimum is smaller, while 900 becomes 560. The height is then asked for that
        // same width, because names that wrap onto a second line make the summary taller.
        const int width = std::min(std::max(naturalWidth, content->minimumSizeHint().width()), 560);
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return QSize(width + bar + 2 * frameWidth(), height + 2 * frameWidth());
    }
};

QLabel* successBoldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return l;
}

} // namespace

// The container is kept by reference and has to outlive the dialog. The inputs are moved in before
// build(), which reads them from m_in.
OrderSuccessDialog::OrderSuccessDialog(ProviderContainer& container, Inputs inputs, QWidget* parent)
    : QDialog(parent), m_container(container), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("orderSuccessDialog"));
    setModal(true);
    build();
}

// Tells a print that is still waiting that the dialog is gone. _printReceipt() holds its own copy
// of the shared pointer, so the flag can still be read after this object is destroyed.
OrderSuccessDialog::~OrderSuccessDialog()
{
    *m_alive = false;
}

std::optional<User> OrderSuccessDialog::user() const
{
    return m_container.read(currentUserProvider);
}

// Sums unit price times quantity without rounding; an empty list gives 0. Two at 15000 and 1.5 at
// 10000 make 45000. Both build() and receiptRecord() use it, so screen and receipt start from the
// same figure.
double OrderSuccessDialog::subtotalOf(const QList<CartItem>& items)
{
    double sum = 0.0;
    for (const CartItem& item : items)
        sum += item.unitPrice() * item.quantity();
    return sum;
}

// The cash rounding is not part of calculateCartFees(), so it is added to the total here and also
// kept as a field for its own row. A cart total of 45030 with an adjustment of -30 gives 45000,
// while taxes and discounts stay as the cart worked them out.
SuccessFees OrderSuccessDialog::_calculateFees(double subtotal) const
{
    // The cart's own calculation, so the summary and the receipt show what was charged.
    const CartFees cart = calculateCartFees(subtotal, user(), m_in.customer, m_in.promotionDiscount);
    SuccessFees out;
    out.taxPpn = cart.taxPpn;
    out.taxPb1 = cart.taxPb1;
    out.serviceFee = cart.serviceFee;
    out.membershipDiscount = cart.membershipDiscount;
    out.promotionDiscount = cart.promotionDiscount;
    out.roundingAdjustment = m_in.roundingAdjustment;
    out.total = cart.total + m_in.roundingAdjustment;
    return out;
}

// Runs once, from the constructor. The order matters: the rows set the summary's natural width,
// the size is taken when the whole layout stands, and the particles come last so that they lie on
// top.
void OrderSuccessDialog::build()
{
    const std::optional<User> u = user();
    const std::optional<auth::Store> store = u ? u->store() : std::nullopt;
    // Without a user or a store this is false, and the dialog uses the ordinary sale's wording.
    const bool laundry = store && store->systemType() == QLatin1String("laundry");
    setWindowTitle(successText(laundry ? "success_laundry_title" : "success_title"));

    auto* layout = new QVBoxLayout(this);
    auto* badge = new QLabel(this);
    badge->setPixmap(appIconBadge(AppIcon::CheckCircle, QColor::fromRgba(AppColors::primary), 64));
    badge->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(successText(laundry ? "success_laundry_title" : "success_title"), this);
    title->setObjectName(QStringLiteral("successTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700;"));
    auto* subtitle = new QLabel(successText(laundry ? "success_laundry_subtitle" : "success_subtitle"), this);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(badge);
    layout->addWidget(title);
    layout->addWidget(subtitle);

    // A long sale scrolls inside the summary, so Done stays on a till's screen.
    auto* summaryScroll = new SummaryScroll(this);
    summaryScroll->setObjectName(QStringLiteral("orderSummaryScroll"));
    summaryScroll->setFrameShape(QFrame::NoFrame);
    // The content follows the scroller's width, and with the horizontal bar off nothing can be
    // reached sideways; that is why the names in the rows must shrink or wrap.
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("orderSummary"));
    box->setFrameShape(QFrame::StyledPanel);
    // addRow captures this pointer by reference, so it fills whichever layout rows points to at
    // the time of the call. The cash box further down relies on that.
    auto* rows = new QVBoxLayout(box);
    rows->addWidget(successBoldLabel(successText("success_summary"), box));
    // A name (the left text, or a customer on the right) gives way to the amounts: the left one
    // takes two lines at most, a word longer than a line breaks inside itself, and the rest is cut
    // with "…", so a long name never pushes an amount out of the dialog.
    auto addRow = [&](const QString& left, const QString& right, const char* name = nullptr, const QString& style = {},
                      bool rightIsName = false) {
        auto* line = new QHBoxLayout;
        auto* l = new TwoLineLabel(left, box);
        QLabel* r = nullptr;
        if (rightIsName) {
            auto* elided = new ElidedLabel(box);
            elided->setFullText(right);
            r = elided;
        } else {
            r = new QLabel(right, box);
        }
        r->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Keeps the widest pair of texts seen so far, with 40 pixels for the gap and margins. The
        // cash rows below the scroller go through here too, so they also count towards the width.
        summaryScroll->naturalWidth = std::max(summaryScroll->naturalWidth, l->fontMetrics().horizontalAdvance(left)
                                                                               + r->fontMetrics().horizontalAdvance(right) + 40);
        if (name)
            r->setObjectName(QString::fromLatin1(name));
        if (!style.isEmpty()) {
            l->setStyleSheet(style);
            r->setStyleSheet(style);
        }
        // The stretch goes to the side that holds the name: the left label for items and fees, the
        // right one for the customer. The other side keeps its own width.
        line->addWidget(l, rightIsName ? 0 : 1);
        line->addWidget(r, rightIsName ? 1 : 0);
        rows->addLayout(line);
    };
    const QString grey = QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary));
    if (m_in.customer)
        addRow(successText("success_customer"), m_in.customer->name(), "customerValue", {}, true);
    // Only "dine_in" is tested; any other order type reads as take away, or as pick up in a
    // laundry.
    const bool dineIn = m_in.orderType == QLatin1String("dine_in");
    addRow(successText("success_order_type"),
           successText(laundry ? (dineIn ? "success_drop_off" : "success_pick_up") : (dineIn ? "success_dine_in" : "success_take_away")),
           "orderTypeValue");
    for (const CartItem& item : m_in.items) {
        // A box line says so, as the receipt does: 3.0x of a box is not three bottles.
        QString name = item.product().name();
        if (item.selectedUnit())
            name += QStringLiteral(" (") + item.selectedUnit()->unitName() + QLatin1Char(')');
        // Three boxes read like "3.0x Name (Box)", with unit price times quantity on the right,
        // the same product that subtotalOf() adds up.
        addRow(successQuantityText(item.quantity()) + QStringLiteral("x ") + name,
               CurrencyFormatter::format(item.unitPrice() * item.quantity()));
    }

    const double subtotal = subtotalOf(m_in.items);
    const SuccessFees fees = _calculateFees(subtotal);
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    rows->addWidget(divider);
    addRow(successText("success_subtotal"), CurrencyFormatter::format(subtotal), "subtotalValue",
           QStringLiteral("font-size: 15px; font-weight: 600;"));
    // Discounts are held as positive amounts and negated only for display. Fee rows appear only
    // above zero, whereas the rounding row appears for either sign, since rounding can go up or
    // down.
    if (fees.membershipDiscount > 0)
        addRow(successText("success_member_discount"), CurrencyFormatter::format(-fees.membershipDiscount), "memberDiscountValue");
    if (fees.promotionDiscount > 0)
        addRow(successText("success_promo_discount"), CurrencyFormatter::format(-fees.promotionDiscount), "promoDiscountValue");
    // These rates only fill the percentage in the tax labels, rounded to a whole number; the
    // amounts come from fees. Without a user the rates are empty defaults.
    const EffectiveFees rates = u ? effectiveFees(*u) : EffectiveFees{};
    if (fees.taxPpn > 0)
        addRow(QStringLiteral("PPN (%1%)").arg(qRound(rates.taxPpn)), CurrencyFormatter::format(fees.taxPpn), "ppnValue", grey);
    if (fees.taxPb1 > 0)
        addRow(QStringLiteral("PB1 (%1%)").arg(qRound(rates.taxPb1)), CurrencyFormatter::format(fees.taxPb1), "pb1Value", grey);
    if (fees.serviceFee > 0)
        addRow(successText("success_service_fee"), CurrencyFormatter::format(fees.serviceFee), "serviceFeeValue", grey);
    if (fees.roundingAdjustment != 0)
        addRow(successText("success_rounding"), CurrencyFormatter::format(fees.roundingAdjustment), "roundingValue");
    auto* thick = new QFrame(box);
    thick->setFrameShape(QFrame::HLine);
    thick->setLineWidth(2);
    rows->addWidget(thick);
    addRow(successText("success_total"), CurrencyFormatter::format(fees.total), "totalValue",
           QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(AppTheme::colorName(AppColors::primary)));
    // One row for each payment, so a split payment lists every part. A payment without a method
    // gets the general "Payment" label.
    for (const order::OrderPayment& payment : m_in.payments) {
        const QString name = payment.paymentMethod() ? payment.paymentMethod()->name() : successText("success_payment");
        addRow(name, CurrencyFormatter::format(payment.amount()));
    }
    // The scroller takes ownership of box here. It is handed over after its layout is set, as
    // QScrollArea requires for the content to show.
    summaryScroll->setWidget(box);
    layout->addWidget(summaryScroll, 1);
    if (m_in.cashReceived) {
        // Below the scrolling summary: the change to hand back stays in sight however long the
        // sale, and when the print's outcome takes room.
        double change = 0;
        // A payment without change counts as 0, so in a split sale the sum is what the cash part
        // gave back.
        for (const order::OrderPayment& payment : m_in.payments)
            change += payment.change().value_or(0);
        auto* cashBox = new QFrame(this);
        cashBox->setObjectName(QStringLiteral("orderCashSummary"));
        // From here addRow writes into the cash box. Its labels are created as children of box,
        // but adding their line to this layout moves them to cashBox. The margins are copied so
        // that these rows are inset like the summary's.
        rows = new QVBoxLayout(cashBox);
        rows->setContentsMargins(box->contentsMargins());
        addRow(successText("success_cash_received"), CurrencyFormatter::format(*m_in.cashReceived), "cashReceivedValue");
        addRow(successText("success_change"), CurrencyFormatter::format(change), "changeValue",
               QStringLiteral("font-weight: 700; color: %1;").arg(AppTheme::colorName(AppColors::primary)));
        layout->addWidget(cashBox);
    }

    auto* buttons = new QHBoxLayout;
    m_print = new QPushButton(appIcon(AppIcon::Printer, QColor::fromRgba(AppColors::primary)), successText("success_print"), this);
    m_print->setObjectName(QStringLiteral("printReceiptButton"));
    AppTheme::markSecondaryButton(m_print);
    m_done = new QPushButton(successText("success_done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    // Enter presses Done, which is why keyPressEvent() has to filter out the repeats of a held
    // key.
    m_done->setDefault(true);
    buttons->addWidget(m_print, 1);
    buttons->addWidget(m_done, 1);
    layout->addLayout(buttons);
    // The print's outcome stays in the dialog: a message bar would sit behind it.
    auto* outcomeRow = new QHBoxLayout;
    m_printOutcome = new QLabel(this);
    m_printOutcome->setObjectName(QStringLiteral("printOutcomeText"));
    m_printOutcome->setWordWrap(true);
    m_printOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_printOutcome->hide();
    m_printerSettings = new QPushButton(printerSettingsActionText(AppLocalizations::current()), this);
    m_printerSettings->setObjectName(QStringLiteral("printerSettingsButton"));
    // Without auto-default, giving this button the focus does not make it the one that Enter
    // presses.
    m_printerSettings->setAutoDefault(false);
    m_printerSettings->hide();
    outcomeRow->addWidget(m_printOutcome, 1);
    outcomeRow->addWidget(m_printerSettings);
    layout->addLayout(outcomeRow);
    // The returned task is dropped: a QCoro task starts at once and runs on by itself, so nothing
    // here waits for the print.
    connect(m_print, &QPushButton::clicked, this, [this] { _printReceipt(); });
    connect(m_printerSettings, &QPushButton::clicked, this, [this] { openPrinterSettings(m_container, this); });
    connect(m_done, &QPushButton::clicked, this, &OrderSuccessDialog::finishWithDone);

    // As tall as the summary needs where the till's window has room (the default stops at two
    // thirds of the screen); a longer summary scrolls and Done stays on the screen.
    layout->activate();
    QSize room = screen()->availableGeometry().size();
    // The till's own window, not a dialog this one was opened from.
    QWidget* till = parentWidget() ? parentWidget()->window() : nullptr;
    // Climbs from dialog to dialog until it meets a window that is not one, or a dialog without a
    // parent, which is then used as it is.
    while (till && qobject_cast<QDialog*>(till) && till->parentWidget())
        till = till->parentWidget()->window();
    if (till)
        room = room.boundedTo(till->size());
    // Leaves a rim around the dialog: a till window of 1024 x 768 gives at most 984 x 708.
    room -= QSize(40, 60);
    const QSize wanted = sizeHint();
    // The minimum size is applied last and so wins over the room: on a very small window the
    // dialog may exceed the room rather than squash its content.
    resize(wanted.boundedTo(room).expandedTo(minimumSizeHint()));
    // A summary shown whole has no bar at all: left to Qt, an empty bar was painted as the dialog
    // first showed, and in a dialog new with every sale that paint left new pictures in the
    // style's cache every time.
    if (wanted.height() <= room.height())
        summaryScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // A child of the dialog but in no layout, so it takes no space and needs its size set by hand.
    // m_confetti is a plain QWidget pointer because the class is known only in this source file;
    // finishWithDone() casts it back.
    auto* confetti = new ConfettiOverlay(this);
    confetti->resize(600, 600);
    confetti->raise();
    m_confetti = confetti;
}

// Only repeats of Return and Enter are swallowed; a fresh press goes on to QDialog and triggers
// the default button. Escape goes there too, but ends in the empty reject().
void OrderSuccessDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The flag is set before anything else, so a second click or key press returns at once and onClose
// runs no more than once. The dialog is accepted first, so it is already closing when the callback
// does its work.
void OrderSuccessDialog::finishWithDone()
{
    if (m_closed)
        return;
    m_closed = true;
    static_cast<ConfettiOverlay*>(m_confetti)->stop();
    accept();
    if (m_in.onClose)
        m_in.onClose();
}

// Builds an order record in memory from the inputs. The ids have no value of their own here and
// are 0, also the branch id when there is no user or branch. The total already contains the cash
// rounding; the adjustment itself goes to the printer in the request, not in this record.
OrderModel OrderSuccessDialog::receiptRecord() const
{
    const std::optional<User> u = user();
    const double subtotal = subtotalOf(m_in.items);
    const SuccessFees fees = _calculateFees(subtotal);
    OrderFields f;
    f.id = 0;
    f.branchId = u && u->branch() ? u->branch()->id() : 0;
    f.transactionId = m_in.transactionId;
    f.subtotal = subtotal;
    f.taxPpn = fees.taxPpn;
    f.taxPb1 = fees.taxPb1;
    f.serviceFee = fees.serviceFee;
    f.membershipDiscount = fees.membershipDiscount;
    f.totalAmount = fees.total;
    f.promotionDiscount = fees.promotionDiscount;
    f.status = QStringLiteral("completed");
    f.kitchenStatus = QStringLiteral("pending");
    f.orderType = m_in.orderType;
    f.branch = u ? u->branch() : std::nullopt;
    f.payments = m_in.payments;
    for (const CartItem& item : m_in.items)
        f.items.append(OrderItemModel(OrderItemFields{
            .id = 0, .product = item.product(), .quantity = item.quantity(), .price = item.unitPrice(), .note = std::nullopt}));
    // The time comes from the app's clock when the record is built, not from the sale's inputs.
    f.createdAt = appClock().now();
    return OrderModel(std::move(f));
}

// Gathers everything the printer needs, awaits it, and shows the outcome in the dialog. Everything
// before the co_await runs straight from the click; everything after it may run when the dialog is
// already gone.
QCoro::Task<> OrderSuccessDialog::_printReceipt()
{
    // The flag is set before the first wait, so another call made during a print returns here
    // without starting a second one.
    if (_isPrinting)
        co_return;
    _isPrinting = true;
    m_print->setEnabled(false);
    m_print->setText(successText("success_printing"));
    const std::optional<User> u = user();
    const std::optional<auth::Store> store = u ? u->store() : std::nullopt;
    ReceiptPrintRequest request;
    request.cashierName = u ? u->fullName() : std::nullopt;
    request.companyName = store ? store->companyName() : std::nullopt;
    request.isLaundry = store && store->systemType() == QLatin1String("laundry");
    request.localizations = &AppLocalizations::current();
    request.logoUrl = store ? store->logoUrl() : std::nullopt;
    request.npwp = store ? store->npwp() : std::nullopt;
    request.order = receiptRecord();
    request.storeAddress = store ? store->address() : std::nullopt;
    // A missing store and a store with an empty name both print the general "Store" text.
    request.storeName = store && !store->name().isEmpty() ? store->name() : successText("success_store");
    request.cashReceived = m_in.cashReceived;
    request.roundingAdjustment = m_in.roundingAdjustment;
    // Local copies live in the coroutine's frame: the flag stays readable after the dialog is
    // destroyed, and the printer service stays alive until its print has ended.
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<ReceiptPrinterService> printer = m_container.read(receiptPrinterProvider);
    PrintOutcome outcome;
    try {
        QCoro::Task<PrintOutcome> printing = printer->printReceipt(std::move(request));
        outcome = co_await std::move(printing);
    } catch (const std::exception& e) {
        // An exception becomes a failed outcome, so the code below still shows a message and
        // enables the button again.
        outcome = PrintOutcome::failure(QString::fromUtf8(e.what()));
    }
    // Must come before any use of a member or widget, since the dialog may have been destroyed
    // during the wait.
    if (!*alive)
        co_return;
    // Printed is shown in the primary colour, cancelled in grey because it is no error, and
    // everything else in the error colour.
    const QColor colour = outcome.printed() ? QColor::fromRgba(AppColors::primary)
                          : outcome.status == PrintOutcome::Status::cancelled ? QColor(0x6B, 0x72, 0x80)
                                                                              : snackBarColor(SnackBarKind::Error);
    m_printOutcome->setText(printOutcomeText(outcome, AppLocalizations::current()));
    m_printOutcome->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(colour.name()));
    m_printOutcome->setAccessibleName(m_printOutcome->text());
    m_printOutcome->show();
    // Set on every outcome, so the button disappears again when a later print no longer needs the
    // settings.
    m_printerSettings->setVisible(outcome.needsSettings());
    _isPrinting = false;
    m_print->setEnabled(true);
    m_print->setText(successText("success_print"));
}
