/*
 * Lists the held carts as cards and hands back the one the cashier resumes. The provider's list is
 * the only source: the constructor sets up the frame and listens to it, and rebuild() replaces all
 * the cards whenever it changes. Resume stores a copy of the order and accepts the dialog; Delete
 * only changes the provider, and the new list follows from the listener. Callers use show(), which
 * awaits the answer and returns no order when nothing was chosen.
 */
#include "features/order/presentation/pending_orders_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/branch/presentation/decimal_text.h"
#include "l10n/app_localizations.h"

namespace {

// Some texts carry their own spaces and bullet because they are joined directly to a number: 3
// held orders read "3 active orders".
const L10nTable pendingOrdersTexts({
    {"pendingOrdersTitle", "Pending Orders", "Pesanan Tertunda"},
    {"pendingOrdersNone", "No orders held", "No orders held"},
    {"pendingOrdersActive", " active orders", " active orders"},
    {"pendingOrdersEmpty", "No active orders", "Tidak ada pesanan aktif"},
    {"pendingOrdersItems", " Items • ", " Items • "},
    {"pendingOrdersDineIn", "Dine In", "Makan di Tempat"},
    {"pendingOrdersTakeAway", "Take Away", "Bawa Pulang"},
    {"pendingOrdersResume", "Resume", "Lanjutkan"},
    {"pendingOrdersDelete", "Delete", "Hapus"},
    {"pendingOrdersClose", "Close", "Tutup"},
});

QString pendingText(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr const char* kPendingOrange = "#F97316";
constexpr const char* kPendingBlue = "#3B82F6";

// A small outlined label whose text and border share one colour; %1 stands twice in the style and
// a single arg() fills both.
QLabel* pendingTag(const QString& text, const char* color, QWidget* parent)
{
    auto* tag = new QLabel(text, parent);
    tag->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 6px; "
                                      "padding: 2px 8px; font-size: 11px; font-weight: 600; }")
                           .arg(QLatin1String(color)));
    return tag;
}

} // namespace

PendingOrdersDialog::PendingOrdersDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("PendingOrdersDialog"));
    setWindowTitle(pendingText("pendingOrdersTitle"));
    setFixedWidth(550);
    setMaximumHeight(750);
    // The selector names this dialog alone, so the white background is not passed on to its child
    // widgets.
    setStyleSheet(QStringLiteral("#PendingOrdersDialog { background: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(pendingText("pendingOrdersTitle"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("pendingOrdersSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: #6B7280;"));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pendingOrdersClose"));
    close->setIcon(appIcon(AppIcon::Close, QColor(0x37, 0x41, 0x51)));
    close->setAccessibleName(pendingText("pendingOrdersClose"));
    close->setToolTip(pendingText("pendingOrdersClose"));
    close->setAutoRaise(true);
    // Closing this way leaves m_chosen unset, so no order is resumed.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    layout->addWidget(divider);

    m_scroll = new QScrollArea(this);
    // The list takes the width of the scroll area, so the cards fill the fixed 550 pixels less the
    // margins.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);

    // Deleting a held cart shows at once.
    m_container.listen(pendingOrdersProvider, this, [this] { rebuild(); });
    // The first fill; the listener above takes care of later changes.
    rebuild();
}

// Builds the subtitle and a whole new list from the provider's present state, without comparing it
// with the old one. An empty list gets a centred icon and text instead of cards.
void PendingOrdersDialog::rebuild()
{
    const QList<PendingOrder>& orders = m_container.read(pendingOrdersProvider).state();
    m_subtitle->setText(orders.isEmpty() ? pendingText("pendingOrdersNone")
                                         : QString::number(orders.size()) + pendingText("pendingOrdersActive"));
    // Created without a parent; the scroll area takes ownership at the end, once the list is
    // complete.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (orders.isEmpty()) {
        column->addStretch();
        auto* icon = new QLabel(list);
        icon->setPixmap(appIconPixmap(AppIcon::Inventory, QColor(0xD1, 0xD5, 0xDB), 64));
        icon->setAlignment(Qt::AlignCenter);
        auto* empty = new QLabel(pendingText("pendingOrdersEmpty"), list);
        empty->setObjectName(QStringLiteral("pendingOrdersEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 15px;"));
        column->addWidget(icon);
        column->addWidget(empty);
        column->addStretch();
    } else {
        for (const PendingOrder& order : orders)
            column->addWidget(makeCard(order));
        // Takes up the spare height, so a few cards stay at the top instead of spreading over the
        // dialog.
        column->addStretch();
    }
    m_scroll->setWidget(list);  // the previous list goes with it
}

// Builds one card: the initial on the left, the order's texts in the middle, the two actions on
// the right. The card has no parent until rebuild() adds it to the column. The handlers keep
// copies of what they need, so they do not depend on the reference passed in.
QWidget* PendingOrdersDialog::makeCard(const PendingOrder& order)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("pendingOrderCard"));
    card->setStyleSheet(QStringLiteral("#pendingOrderCard { border: 1px solid #E5E7EB; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);

    // One colour for the order type, used by both the badge and the tag: orange for dine in, blue
    // for the rest.
    const char* color = order.isDineIn() ? kPendingOrange : kPendingBlue;
    auto* badge = new QLabel(order.initial(), card);
    badge->setObjectName(QStringLiteral("pendingOrderInitial"));
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 10px; "
                                        "font-size: 20px; font-weight: 700; }")
                             .arg(QLatin1String(color)));
    row->addWidget(badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    // Cut with "…" (whole in its tooltip): a long name would widen every card and push Resume
    // out of sight.
    auto* name = new ElidedLabel(card);
    name->setObjectName(QStringLiteral("pendingOrderName"));
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    name->setFullText(order.name());
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // its own width while it fits
    nameRow->addWidget(name);
    // The table is optional; its label is also an elided one, so a long table name cannot widen
    // the card either.
    if (order.table()) {
        auto* table = new ElidedLabel(card);
        table->setObjectName(QStringLiteral("pendingOrderTable"));
        table->setStyleSheet(QStringLiteral("QLabel { background: #F3F4F6; color: #4B5563; border-radius: 6px; "
                                            "padding: 2px 8px; font-size: 11px; }"));
        table->setFullText(order.table()->name());
        table->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        nameRow->addWidget(table);
    }
    nameRow->addStretch();
    texts->addLayout(nameRow);
    // Weighed quantities add up with a binary rest (0.1 + 0.2): shown as they were entered.
    const double count = std::round(order.itemCount() * 1e6) / 1e6;
    // Total, number of items and the time of holding in the till's local time, such as 14:05. The
    // count is rounded to six decimals first, so 0.30000000000000004 is shown as 0.3.
    auto* summary = new QLabel(CurrencyFormatter::format(order.total()) + QStringLiteral(" • ")
                                   + decimalTextWithPoint(count) + pendingText("pendingOrdersItems")
                                   + order.createdAt().toLocalTime().toString(QStringLiteral("HH:mm")),
                               card);
    summary->setObjectName(QStringLiteral("pendingOrderSummary"));
    summary->setStyleSheet(QStringLiteral("color: #6B7280;"));
    texts->addWidget(summary);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(pendingTag(pendingText(order.isDineIn() ? "pendingOrdersDineIn" : "pendingOrdersTakeAway"),
                                  color, card));
    typeRow->addStretch();
    texts->addLayout(typeRow);
    // The texts take all the spare width, which keeps the actions at the right edge of every card.
    row->addLayout(texts, 1);

    auto* actions = new QVBoxLayout;
    auto* resume = new QPushButton(pendingText("pendingOrdersResume"), card);
    resume->setObjectName(QStringLiteral("pendingOrderResume"));
    resume->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; border-radius: 16px; "
                                         "padding: 6px 18px; font-weight: 600; }"));
    auto* remove = new QPushButton(pendingText("pendingOrdersDelete"), card);
    remove->setObjectName(QStringLiteral("pendingOrderDelete"));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; border: none; font-size: 12px; }"));
    actions->addWidget(resume);
    actions->addWidget(remove, 0, Qt::AlignHCenter);
    row->addLayout(actions);

    // Only the id is needed to delete, and it is copied because the removal runs later, when this
    // card's data may already be replaced.
    const QString id = order.id();
    // The order is stored before accept(), so that it is in place when show() reads the answer
    // from the closed dialog. It is a full copy and stays valid whatever happens to the provider's
    // list.
    connect(resume, &QPushButton::clicked, this, [this, order] {
        m_chosen = order;
        accept();
    });
    // Deferred: the button that was clicked goes with the list it belongs to.
    connect(remove, &QPushButton::clicked, this, [this, id] {
        // Removing the order makes the listener run rebuild(), and setWidget() there deletes the
        // old list with this very button. A queued call waits until the click has been fully
        // handled, so the button is not destroyed inside its own signal.
        QMetaObject::invokeMethod(
            this, [this, id] { m_container.read(pendingOrdersProvider).remove(id); }, Qt::QueuedConnection);
    });
    return card;
}

// Creates the dialog, waits for it without blocking the event loop, and returns the cart to
// resume. The lambda takes the choice from the dialog itself, so the caller does not have to keep
// a pointer to it.
QCoro::Task<std::optional<PendingOrder>> PendingOrdersDialog::show(ProviderContainer& container, QWidget* parent)
{
    auto* dialog = new PendingOrdersDialog(container, parent);
    auto task = showDialog(dialog, [](PendingOrdersDialog& d) { return d.chosen(); });
    const std::optional<std::optional<PendingOrder>> answer = co_await std::move(task);
    // There are two layers of optional: the outer one is empty when showDialog() gives no answer,
    // the inner one when no order was chosen. Both come back to the caller as an empty result.
    co_return answer ? *answer : std::nullopt;
}
