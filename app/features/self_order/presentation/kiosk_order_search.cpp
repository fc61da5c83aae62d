/*
 * Lets the cashier find a pending kiosk order and either hand it back for the cart or take its
 * payment on the spot. runSearch, reached through kioskOrderSearchProvider, opens the dialog and
 * resolves to the order that choose() stored. Inside the dialog, _fetchOrders changes the loading
 * flag, the error and the list, and refresh() redraws the pages from them. The coroutines hold a
 * copy of m_alive and test it after a wait, since the dialog may be gone by then.
 * kioskOrderCartLines is a separate step that turns an order into cart lines.
 */
#include "features/self_order/presentation/kiosk_order_search.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/kiosk_payment_dialog.h"
#include "features/product/data/product_repository.h"
#include "features/order/presentation/order_number_text.h"
#include "features/self_order/presentation/kiosk_texts.h"

namespace {

// The same colour appears in _buildOrderCard as rgba(224,112,48,...) text, and the blue below as
// rgba(37,99,235,...), so a new shade has to be set there as well.
constexpr QRgb kKioskSearchOrange = 0xFFE07030;
constexpr QRgb kKioskSearchBlue = 0xFF2563EB;

// Two optionals are nested here: the outer one says whether showDialog gave a result, the inner
// one is what chosen() held. Both empty cases collapse into a plain nullopt, so the caller sees an
// order or nothing.
QCoro::Task<std::optional<TransactionModel>> runSearch(ProviderContainer& container, QWidget* parent)
{
    auto* dialog = new KioskOrderSearchDialog(container, parent);
    QCoro::Task<std::optional<std::optional<TransactionModel>>> showing =
        showDialog(dialog, [](KioskOrderSearchDialog& d) { return d.chosen(); });
    const std::optional<std::optional<TransactionModel>> result = co_await std::move(showing);
    if (!result)
        co_return std::nullopt;
    std::optional<TransactionModel> out = *result;
    co_return out;
}

QString tagStyle(QRgb ink, const QString& background)
{
    return QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 8px; font-weight: 600;")
        .arg(AppTheme::colorName(ink), background);
}

QLabel* tag(const QString& text, QRgb ink, const QString& background, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(tagStyle(ink, background));
    return label;
}

// A card that answers a click anywhere outside its buttons.
class OrderCard : public QFrame {
public:
    std::function<void()> onTap;
    using QFrame::QFrame;

protected:
    // Plain labels ignore mouse events, so their releases arrive here, while the buttons accept
    // theirs and keep them. The position test drops a press that was dragged off the card. onTap
    // runs last, because it may close the dialog this card belongs to.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace

// The function keeps a bare pointer to the container, so it may be called for as long as that
// container lives.
const StateProvider<KioskOrderSearch> kioskOrderSearchProvider(QStringLiteral("kioskOrderSearchProvider"), [](Ref& ref) {
    ProviderContainer* container = &ref.container();
    return KioskOrderSearch([container](QWidget* parent) { return runSearch(*container, parent); });
});

// Takes the order by value because the coroutine suspends while the units are read, and a
// reference could dangle by then. Once the units are in, the items are walked in order and folded
// into lines; a merged item adds to the line already there, so the result keeps the order of first
// appearance.
QCoro::Task<QList<CartItem>> kioskOrderCartLines(ProviderContainer& container, TransactionModel order)
{
    std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    QList<CartItem> lines;
    // The units of every line in one read.
    QList<qint64> withUnits;
    // An item needs a lookup when it has both a product and a unit id; the contains test keeps an
    // id from being asked for twice. Items of products 7, 7 and 9 give the list 7, 9.
    for (const OrderModel& sub : order.subOrders())
        for (const OrderItemModel& item : sub.items())
            if (item.product() && item.productUnitId() && !withUnits.contains(item.product()->id()))
                withUnits.append(item.product()->id());
    QCoro::Task<Result<QHash<qint64, QList<ProductUnit>>>> reading = products->getProductUnitsFor(withUnits);
    const Result<QHash<qint64, QList<ProductUnit>>> unitsOf = co_await std::move(reading);
    for (const OrderModel& sub : order.subOrders()) {
        for (const OrderItemModel& item : sub.items()) {
            if (!item.product())
                continue;
            std::optional<ProductUnit> unit;
            // A failed read does not stop the order: unitsOf is false then, unit stays empty and
            // the line goes in without one. The same happens when the product's list lacks the
            // ordered unit. value() gives an empty list for a product that is not in the hash.
            if (item.productUnitId() && unitsOf) {
                for (const ProductUnit& u : unitsOf->value(item.product()->id()))
                    if (u.id() == *item.productUnitId())
                        unit = u;
            }
            // The order's own price is what the customer was told; an order that carries none
            // leaves the line to the catalogue's price.
            const std::optional<double> price = item.price() > 0 ? std::optional<double>(item.price()) : std::nullopt;
            const std::optional<qint64> unitId = unit ? std::optional<qint64>(unit->id()) : std::nullopt;
            bool merged = false;
            for (CartItem& line : lines) {
                // These must all agree, or a price or a note would be lost in the merge. Two
                // coffees at 3.50 and one more at 3.50 with the same unit and note become one line
                // of 3; the same coffee with the note "no sugar" stays a line of its own.
                if (line.product().id() == item.product()->id() && line.unitId() == unitId
                    && line.overridePrice() == price && line.note() == item.note()) {
                    CartItemChanges more;
                    more.quantity = line.quantity() + item.quantity();
                    line = line.copyWith(more);
                    merged = true;
                    break;
                }
            }
            if (!merged)
                lines.append(CartItem(*item.product(), item.quantity(), std::nullopt, std::nullopt, unit, price, item.note()));
        }
    }
    co_return lines;
}

// Builds the fixed parts once: header, search row and a stack of four pages, of which refresh()
// shows one at a time. The order cards come later, from refresh().
KioskOrderSearchDialog::KioskOrderSearchDialog(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("kioskOrderSearchDialog"));
    setWindowTitle(kioskText("kioskSearchTitle"));
    setModal(true);
    setFixedWidth(600);
    setMaximumHeight(700);
    setMinimumHeight(480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::History, QColor(kKioskSearchOrange), 44));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(kioskText("kioskSearchTitle"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("kioskSearchSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("kioskSearchClose"));
    m_closeButton->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 22));
    m_closeButton->setFixedSize(40, 40);
    m_closeButton->setAccessibleName(kioskText("kioskClose"));
    m_closeButton->setToolTip(kioskText("kioskClose"));
    connect(m_closeButton, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_closeButton);
    outer->addLayout(header);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("kioskSearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search by Order ID..."));
    m_search->setAccessibleName(QStringLiteral("Search by Order ID..."));
    m_search->addAction(appIcon(AppIcon::Search, QColor(AppColors::hint), 18), QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(40);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { _fetchOrders(m_search->text()); });
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("kioskSearchClear"));
    m_clear->setIcon(appIcon(AppIcon::Close, QColor(AppColors::hint), 18));
    m_clear->setAccessibleName(kioskText("kioskSearchClearName"));
    m_clear->setToolTip(kioskText("kioskSearchClearName"));
    m_clear->setFixedSize(40, 40);
    m_clear->hide();
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_search->clear();
        _fetchOrders();
    });
    searchRow->addWidget(m_clear);
    outer->addLayout(searchRow);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    outer->addWidget(rule);

    auto* body = new QWidget(this);
    m_body = new QStackedLayout(body);
    m_loadingView = makeBusyPage(kioskText("kioskLoading"));
    m_loadingView->setParent(body);
    m_errorView = new QWidget(body);
    auto* errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->addStretch();
    auto* errorIcon = new QLabel(m_errorView);
    errorIcon->setPixmap(appIconPixmap(AppIcon::Error, QColor(AppColors::error), 48));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    m_errorText = new QLabel(m_errorView);
    m_errorText->setObjectName(QStringLiteral("kioskSearchError"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(m_errorText);
    m_retry = new QPushButton(kioskText("kioskRetry"), m_errorView);
    m_retry->setObjectName(QStringLiteral("kioskSearchRetry"));
    m_retry->setMinimumHeight(40);
    connect(m_retry, &QPushButton::clicked, this, [this] { _fetchOrders(m_search->text()); });
    errorColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    errorColumn->addStretch();
    m_emptyView = new QWidget(body);
    auto* emptyColumn = new QVBoxLayout(m_emptyView);
    emptyColumn->addStretch();
    auto* inbox = new QLabel(m_emptyView);
    inbox->setPixmap(appIconPixmap(AppIcon::Inventory, QColor(AppColors::hint), 56));
    inbox->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(inbox);
    auto* none = new QLabel(kioskText("kioskNoActiveOrders"), m_emptyView);
    none->setObjectName(QStringLiteral("kioskSearchEmpty"));
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    emptyColumn->addStretch();
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listView = scroll;
    auto* listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    m_list->addStretch();
    scroll->setWidget(listHost);
    m_body->addWidget(m_loadingView);
    m_body->addWidget(m_errorView);
    m_body->addWidget(m_emptyView);
    m_body->addWidget(m_listView);
    outer->addWidget(body, 1);

    // Both calls come last because refresh() writes to the widgets made above. _fetchOrders runs
    // up to its first wait right here, so the busy page, or the error page when there is no token,
    // is set before the constructor returns.
    refresh();
    _fetchOrders();
}

// Coroutines still waiting share the flag through their copy of the pointer, so they can read
// false after the dialog is gone and return without touching its members.
KioskOrderSearchDialog::~KioskOrderSearchDialog()
{
    *m_alive = false;
}

int KioskOrderSearchDialog::windowHours() const
{
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const bool foodCourt = user && user->store() && user->store()->systemType() == QLatin1String("food_court");
    return foodCourt ? 2 : 24;
}

// Redraws once for the busy page and once for the outcome. The search text is taken by value,
// since the coroutine outlives the call. A superseded or orphaned fetch ends silently, without
// fetched(); otherwise the signal comes after refresh(), so a listener finds the widgets up to
// date.
QCoro::Task<> KioskOrderSearchDialog::_fetchOrders(std::optional<QString> search)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Only the latest fetch's answer is applied.
    const int generation = ++m_generation;
    _isLoading = true;
    _error.reset();
    refresh();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    // Without a token no request is made. The generation has been raised already, so an earlier
    // fetch still under way cannot overwrite this error.
    if (!token) {
        _isLoading = false;
        _error = QStringLiteral("Not authenticated");
        refresh();
        emit fetched();
        co_return;
    }
    std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
    // The branch id is copied out before the wait, and the user reference is not used after it, as
    // the signed-in user may change meanwhile.
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const std::optional<qint64> branchId = user ? user->branchId() : std::nullopt;
    QCoro::Task<Result<RecordList<TransactionModel>>> fetching =
        orders->fetchPendingKioskOrders(*token, windowHours(), search, branchId);
    const Result<RecordList<TransactionModel>> list = co_await std::move(fetching);
    // m_alive is tested first, because m_generation is itself a member of the dialog. With the
    // opening fetch as number 1 and a search as number 2, a late answer to 1 finds m_generation at
    // 2 and is dropped, whichever of them returns first.
    if (!*alive || generation != m_generation)
        co_return;
    _isLoading = false;
    // On failure _orders stays as it was, so the subtitle goes on counting the previous list under
    // the error page.
    if (!list)
        _error = list.error();
    else
        _orders = *list;
    refresh();
    emit fetched();
}

// Rebuilds the variable part of the dialog from the members, with loading ahead of error ahead of
// empty. The old cards go first in any case, so cards() is empty while the busy or error page
// shows.
void KioskOrderSearchDialog::refresh()
{
    m_subtitle->setText(_orders.isEmpty() ? kioskText("kioskNoActiveOrders")
                                          : QString::number(_orders.size()) + QStringLiteral(" orders"));
    // Shown when the dialog is redrawn with text in the field, as after a search.
    m_clear->setVisible(!m_search->text().isEmpty());
    for (QWidget* card : m_cards) {
        // deleteLater keeps the card until the event loop runs again, so a click handler still
        // running in it does not lose its object. Until then it would remain visible and in the
        // layout, hence hide() and removeWidget().
        card->hide();
        m_list->removeWidget(card);
        card->deleteLater();
    }
    m_cards.clear();
    if (_isLoading) {
        m_body->setCurrentWidget(m_loadingView);
        return;
    }
    if (_error) {
        m_errorText->setText(*_error);
        m_body->setCurrentWidget(m_errorView);
        return;
    }
    if (_orders.isEmpty()) {
        m_body->setCurrentWidget(m_emptyView);
        return;
    }
    for (const TransactionModel& order : _orders) {
        QWidget* card = _buildOrderCard(order);
        // Inserts before the closing stretch, which keeps the cards at the top: with two cards in
        // place count() is 3, so the third card goes to index 2.
        m_list->insertWidget(m_list->count() - 1, card);
        m_cards.append(card);
    }
    m_body->setCurrentWidget(m_listView);
}

// The handlers capture the order by value, since a later fetch replaces _orders while a dialog
// opened from the card may still be in use. The card starts under the scroll area and moves to the
// list's host when refresh() inserts it.
QWidget* KioskOrderSearchDialog::_buildOrderCard(const TransactionModel& order)
{
    auto* card = new OrderCard(m_listView);
    card->setObjectName(QStringLiteral("kioskOrderCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's id because QLabel is a QFrame as well: a plain QFrame rule
    // would draw the border around the labels inside too.
    card->setStyleSheet(QStringLiteral("QFrame#kioskOrderCard { background: white; border: 1px solid #E5E7EB; border-radius: 14px; }"));
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(orderNumberText(order.transactionId()));
    card->onTap = [this, order] { choose(order); };
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);

    auto* badge = new QLabel(orderNumberText(order.transactionId()), card);
    badge->setObjectName(QStringLiteral("kioskOrderBadge"));
    badge->setStyleSheet(QStringLiteral("font-family: monospace; font-weight: 700; color: %1; background: rgba(224,112,48,0.12);"
                                        " border-radius: 8px; padding: 8px 10px;")
                             .arg(AppTheme::colorName(kKioskSearchOrange)));
    row->addWidget(badge);

    auto* middle = new QVBoxLayout;
    auto* tags = new QHBoxLayout;
    // A type other than "dine_in" is shown as take-away, an empty or unknown one included.
    const bool dineIn = order.orderType() == QLatin1String("dine_in");
    auto* type = tag(dineIn ? kioskText("kioskDineIn") : kioskText("kioskTakeAway"), dineIn ? kKioskSearchOrange : kKioskSearchBlue,
                     dineIn ? QStringLiteral("rgba(224,112,48,0.12)") : QStringLiteral("rgba(37,99,235,0.10)"), card);
    type->setObjectName(QStringLiteral("kioskOrderType"));
    tags->addWidget(type);
    if (!order.subOrders().isEmpty() && order.subOrders().first().table()) {
        // A long table name is cut, so the total and the buttons stay in view.
        auto* table = new ElidedLabel(card);
        table->setStyleSheet(tagStyle(0xFF4B5563, QStringLiteral("#F3F4F6")));
        table->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        table->setFullText(order.subOrders().first().table()->name());
        table->setObjectName(QStringLiteral("kioskOrderTable"));
        tags->addWidget(table);
    }
    tags->addStretch();
    middle->addLayout(tags);
    // Counts lines, not pieces: a line of 3 coffees and a line of 1 cake read "2 items".
    qsizetype lines = 0;
    for (const OrderModel& sub : order.subOrders())
        lines += sub.items().size();
    auto* summary = new QLabel(QString::number(lines) + QStringLiteral(" items • ") + order.createdAt().toLocalTime().toString(QStringLiteral("HH:mm")),
                               card);
    summary->setObjectName(QStringLiteral("kioskOrderSummary"));
    summary->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    middle->addWidget(summary);
    row->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    auto* total = new QLabel(CurrencyFormatter::format(order.totalAmount()), card);
    total->setObjectName(QStringLiteral("kioskOrderTotal"));
    total->setAlignment(Qt::AlignRight);
    total->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    right->addWidget(total);
    auto* buttons = new QHBoxLayout;
    auto* toCart = new QPushButton(appIcon(AppIcon::Cart, QColor(kKioskSearchOrange), 18), QStringLiteral("Cart"), card);
    toCart->setObjectName(QStringLiteral("kioskOrderCartButton"));
    toCart->setMinimumHeight(36);
    toCart->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 8px;"
                                         " padding: 0 12px; font-weight: 600; }")
                              .arg(AppTheme::colorName(kKioskSearchOrange)));
    // Into the cart with everything of the order: the panel takes its type and table as well.
    connect(toCart, &QPushButton::clicked, this, [this, order] { choose(order); });
    auto* pay = new QPushButton(appIcon(AppIcon::Payment, Qt::white, 18), QStringLiteral("Pay"), card);
    pay->setObjectName(QStringLiteral("kioskOrderPayButton"));
    pay->setMinimumHeight(36);
    pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                      " padding: 0 14px; font-weight: 600; }")
                           .arg(AppTheme::colorName(kKioskAccent)));
    connect(pay, &QPushButton::clicked, this, [this, order] { _showPaymentDialog(order); });
    buttons->addWidget(toCart);
    buttons->addWidget(pay);
    right->addLayout(buttons);
    row->addLayout(right);
    return card;
}

// The order is stored before accept(), because the waiting runSearch reads chosen() once the
// dialog has been accepted. Card taps and the Cart button both end here.
void KioskOrderSearchDialog::choose(const TransactionModel& order)
{
    m_chosen = order;
    accept();
}

// Waits for the payment dialog, then reloads the list. The result code is not looked at, so a
// cancelled payment reloads as well. The reload passes no search, which brings back the unfiltered
// list even when the field still holds text.
QCoro::Task<> KioskOrderSearchDialog::_showPaymentDialog(TransactionModel order)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto* dialog = new order::KioskPaymentDialog(m_container, std::move(order), this);
    QCoro::Task<int> paying = showDialog(dialog);
    co_await std::move(paying);
    if (!*alive)
        co_return;
    // A paid order leaves the list; the field keeps its text.
    QCoro::Task<> fetching = _fetchOrders();
    co_await std::move(fetching);
}
