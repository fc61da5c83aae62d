/*
 * Draws the cart panel and turns the cashier's clicks, keys and dialog answers into changes of the
 * cart, the payment rows and the sale. Changes come back as provider notices or as signals of
 * CartViewState, and redraw() or one of its parts then brings the widgets in line. The line cards
 * and the payment rows are rebuilt only when a text key of their content differs, which keeps
 * focus and typed text in place. Payment rows and amount fields are two lists matched by index, so
 * a handler that adds or removes a row changes both before it notifies. Dialogs run as coroutines
 * that check after a wait whether the panel still exists.
 */
#include "features/cart/presentation/cart_view.h"
#include "features/cart/presentation/selling/selling_shortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/elided_button.h"
#include "core/widgets/focus_order.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/drawn_icon.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/cart/data/cart_fees.h"
#include "features/cart/presentation/cart_line_dialogs.h"
#include "features/cart/presentation/cart_panel_texts.h"
#include "features/cart/presentation/cart_payment_rules.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/presentation/held_cart_prices.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/data/customer_repository.h"
#include "features/crm/presentation/customer_selection_sheet.h"
#include "features/crm/providers/customer_providers.h"
#include "features/order/presentation/pending_orders_dialog.h"
#include "features/order/providers/pending_orders_provider.h"
#include "features/payment/presentation/payment_selection_widget.h"
#include "features/product/data/product_repository.h"
#include "features/promotion/presentation/promotion_selection_sheet.h"
#include "features/promotion/providers/applied_promotion_provider.h"
#include "features/promotion/providers/promotion_providers.h"
#include "features/table/presentation/table_selection_dialog.h"
#include "l10n/app_localizations.h"

namespace {

// The order types and the table button side by side when they fit, else the table under them:
// side by side in a narrow cart column they pushed the lines' buttons out of view.
class OrderTypeRow : public QWidget {
public:
    // A QBoxLayout instead of a QHBoxLayout, because arrange() turns its direction while the
    // program runs. Built on this widget, the layout belongs to it.
    explicit OrderTypeRow(QWidget* parent) : QWidget(parent), m_box(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(8);
    }
    QBoxLayout* box() const { return m_box; }

    // As narrow as the widest part: below the width of both, the row stacks them.
    QSize minimumSizeHint() const override
    {
        // The base class would ask for the sum of both parts while they stand side by side, and
        // the row could then not become narrow enough for arrange() to stack them. Parts of 180
        // and 140 give 180 here, not 328. A hidden part, such as the table button of a take-away
        // order, is an empty item and does not count.
        int width = 0;
        for (int i = 0; i < m_box->count(); ++i)
            if (QLayoutItem* item = m_box->itemAt(i); !item->isEmpty() && !item->spacerItem())
                width = std::max(width, item->minimumSize().width());
        // The height stays the layout's own, which already follows the present direction.
        return QSize(width, QWidget::minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }
    // A part that is shown, hidden or given a longer text asks for a new layout without resizing
    // this row. The direction is chosen again before the base class handles the request.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            arrange();
        return QWidget::event(event);
    }

private:
    // Compares the parts' preferred widths with the room there is: 200 and 120 with 8 between them
    // need 328, so a row of 300 stacks them. The need is measured from the parts and not from the
    // present direction, so the layout pass that a turn causes comes to the same answer and the
    // row settles.
    void arrange()
    {
        int needed = 0;
        int shown = 0;
        for (int i = 0; i < m_box->count(); ++i) {
            QLayoutItem* item = m_box->itemAt(i);
            if (item->isEmpty() || item->spacerItem())
                continue;
            needed += item->sizeHint().width();
            ++shown;
        }
        // Gaps lie between shown parts, one fewer than the parts; the max keeps the count from
        // going to -1 when nothing is shown.
        needed += std::max(0, shown - 1) * m_box->spacing();
        const QBoxLayout::Direction direction = needed <= width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_box->direction() != direction)
            m_box->setDirection(direction);
    }

    QBoxLayout* m_box;
};

// Kept as text, since it is pasted into style sheets through arg().
const QString kCartAccent = AppTheme::colorName(AppColors::primary);

// Gives an empty type without a user or without a store, so such a session is treated as an
// ordinary shop and not as a laundry.
QString cartStoreType(const std::optional<User>& user)
{
    return user && user->store() ? user->store()->systemType() : QString();
}

bool cartIsLaundry(const std::optional<User>& user)
{
    return cartStoreType(user) == QLatin1String("laundry");
}


// A decimal line: weighable products, and every line in a laundry.
bool cartIsDecimalLine(const CartItem& line, bool laundry)
{
    // A laundry makes each line decimal, whatever the product itself says.
    return laundry || line.product().isWeighable();
}

// Whole lines show the quantity without its fraction part. A decimal line in a laundry ends in "
// kg" even if a unit is selected; elsewhere the selected unit's name follows the number, or
// nothing if there is none.
QString cartQuantityText(const CartItem& line, bool laundry)
{
    if (!cartIsDecimalLine(line, laundry))
        return QString::number(qint64(std::trunc(line.quantity())));
    QString text = decimalTextWithPoint(line.quantity());
    if (laundry)
        text += QStringLiteral(" kg");
    else if (line.selectedUnit())
        text += QLatin1Char(' ') + line.selectedUnit()->unitName();
    return text;
}

QLabel* cartBadge(const QString& text, const QString& color, QWidget* parent)
{
    auto* badge = new QLabel(text, parent);
    // A light face of the badge's colour.
    const QColor c(color);
    // The colour is used twice: as given for the text, and split into red, green and blue for a
    // background with an alpha of 30 out of 255, about 12 percent. The caller's string therefore
    // has to be a colour that both the style sheet and QColor can read.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,30); border-radius: 6px; "
                                        "padding: 1px 6px; font-size: 11px; font-weight: 600; }")
                             .arg(color)
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue()));
    return badge;
}

// Sets only what the four header buttons share. Icon and background come from cartTintButton,
// tooltip and accessible name from the caller.
QToolButton* cartHeaderButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    return b;
}

// The look alone: an inactive button turns to the hint colour with a fainter background but can
// still be clicked, so callers set enabled next to this with the same condition.
void cartTintButton(QToolButton* b, AppIcon icon, const QColor& color, bool active)
{
    const QColor shown = active ? color : QColor(AppColors::hint);
    b->setIcon(QIcon(appIconPixmap(icon, shown, 22)));
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1,%2,%3,%4); border-radius: 10px; border: none; }")
                         .arg(shown.red())
                         .arg(shown.green())
                         .arg(shown.blue())
                         .arg(active ? 30 : 20));
}

QWidget* cartDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    return line;
}

// A picture of a spinning circle's arc for the pay button while an order is in flight: the
// same one for every sale, as the button greys it for its disabled look.
QIcon cartProgressIcon()
{
    return drawnIcon(QStringLiteral("cartProgress"), [] {
        QPixmap pm(40, 40);
        // 40 device pixels at a ratio of 2 make a canvas of 20 by 20 units, and the coordinates
        // below are in those units.
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree. The arc starts at 90 degrees, the top, and the
        // negative span runs 270 degrees clockwise, which leaves the upper left quarter open. The
        // square of 14 with 3 on each side fills the 20 units and leaves space for the pen's
        // width.
        painter.drawArc(QRectF(3, 3, 14, 14), 90 * 16, -270 * 16);
        return QIcon(pm);
    });
}

// The total and the pay button share a line where both fit whole; on a narrow panel the button
// goes under the total, so neither the amount nor the button text is cut.
void cartPlaceTotalRow(QBoxLayout* row, QWidget* bottom, QLabel* total, QPushButton* pay)
{
    // There is no row to place until buildBottom has made it.
    if (!row || !bottom->layout())
        return;
    // The fonts come from style sheets, which take effect when a widget is polished. Measured
    // earlier, the 20 px bold total would be taken for narrower than it is drawn.
    total->ensurePolished();
    pay->ensurePolished();
    const QMargins margins = bottom->layout()->contentsMargins();
    const int room = bottom->width() - margins.left() - margins.right();
    // The total is measured by its text, because its minimum width is set very small and says
    // nothing about what is legible. In a panel of 400 the margins of 12 leave 376: a total of
    // 200, a gap of 8 and a button of 150 need 358 and share the line. At 360 there are 336 and
    // the button goes below.
    const int need = total->fontMetrics().horizontalAdvance(total->text()) + 2 * total->margin()
        + std::max(row->spacing(), 8) + pay->sizeHint().width();
    const auto direction = need <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row->direction() != direction)
        row->setDirection(direction);
}

} // namespace

// Pointers to the widgets that the build functions make and the redraw functions change. They are
// null until built. Qt's parent widgets own what they point to, so Parts deletes none of it.
struct CartView::Parts {
    // Header
    QLabel* count = nullptr;
    QToolButton* kiosk = nullptr;
    QToolButton* pending = nullptr;
    QLabel* pendingBadge = nullptr;
    QToolButton* clear = nullptr;
    QToolButton* hold = nullptr;
    // Body
    QStackedWidget* pages = nullptr;
    QWidget* emptyPage = nullptr;
    QPushButton* resume = nullptr;
    QWidget* contentPage = nullptr;
    QScrollArea* scroll = nullptr;
    // Its order matters: the order card at 0, the lines at 1 and the stretch at the end.
    // rebuildLines inserts at that fixed index.
    QVBoxLayout* listLayout = nullptr;
    // Replaced as a whole by rebuildLines, so a pointer to a widget inside it does not last beyond
    // the next change of the cart.
    QWidget* lines = nullptr;
    // Order card
    QFrame* orderCard = nullptr;
    QPushButton* dineIn = nullptr;
    QPushButton* takeAway = nullptr;
    QPushButton* table = nullptr;
    // Search row and customer card take turns: one shows without a customer, the other with one.
    QWidget* searchRow = nullptr;
    QFrame* customerCard = nullptr;
    ElidedLabel* customerName = nullptr;
    ElidedLabel* customerPhone = nullptr;
    QPushButton* balanceToggle = nullptr;
    QWidget* balanceRow = nullptr;
    QLabel* customerInfo = nullptr;
    // Bottom
    QFrame* bottom = nullptr;
    QFrame* promo = nullptr;
    ElidedLabel* promoName = nullptr;
    ElidedLabel* promoDescription = nullptr;
    QLabel* promoIcon = nullptr;
    QToolButton* promoClear = nullptr;
    QScrollArea* rowsScroll = nullptr;
    // The content of rowsScroll, made anew by rebuildPaymentRows. The amount fields are only
    // guests in it and are moved out first.
    QWidget* rows = nullptr;
    QPushButton* split = nullptr;
    QPushButton* addPayment = nullptr;
    // Visible in split mode only, where it compares what the rows and the balance pay with the
    // total.
    QFrame* paidBox = nullptr;
    QLabel* paidLabel = nullptr;
    QLabel* paidBalance = nullptr;
    QLabel* paidAmount = nullptr;
    QWidget* summary = nullptr;
    QVBoxLayout* summaryLayout = nullptr;
    QLabel* total = nullptr;
    QPushButton* pay = nullptr;
    // Its direction is turned by cartPlaceTotalRow when the total and the button do not fit on one
    // line.
    QBoxLayout* totalRow = nullptr;
};

// The order of the steps counts. The shared actions are fetched before the header and the bottom
// are built, because those read their tooltips and connect buttons to them. The listeners come
// after all widgets exist, since their redraws touch the parts without checking them. The payment
// methods are loaded last, so the panel is drawn once without them.
CartView::CartView(ProviderContainer& container, std::function<void()> onCheckoutSuccess, QWidget* parent)
    : QWidget(parent), m_container(container), m_state(new CartViewState(container, this)), p(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("CartView"));
    m_state->onCheckoutSuccess = std::move(onCheckoutSuccess);
    // The background is painted from the palette's Window role, which is set just below; without
    // auto fill the colour would not be drawn by the widget.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(AppColors::scaffoldBackground));
    setPalette(pal);

    // The till's one set of shortcuts: the same actions answer on the selling screen, on the
    // narrow cart page and here, whichever holds the focus.
    const std::shared_ptr<SellingShortcuts> shortcuts = container.read(sellingShortcutsProvider);
    m_payAction = shortcuts->pay();
    m_holdAction = shortcuts->hold();
    m_clearAction = shortcuts->clearCart();
    for (QAction* a : {m_payAction, m_holdAction, m_clearAction})
        addAction(a);
    // Several panels can be alive (the selling screen's and the Cart tab's): the one shown acts.
    connect(m_payAction, &QAction::triggered, this, [this] {
        // The actions are shared, so their signal reaches each panel alive. Without this test one
        // key press would start the checkout in a hidden panel as well.
        if (isVisible())
            start([this] { return runCheckout(); });
    });
    connect(m_holdAction, &QAction::triggered, this, [this] {
        if (isVisible())
            start([this] { return holdOrder(); });
    });
    connect(m_clearAction, &QAction::triggered, this, [this] {
        if (isVisible())
            start([this] { return clearCartAfterConfirmation(); });
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    p->pages = new QStackedWidget(this);
    layout->addWidget(p->pages, 1);
    buildEmptyPage();

    p->contentPage = new QWidget(p->pages);
    auto* content = new QVBoxLayout(p->contentPage);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    p->scroll = new QScrollArea(p->contentPage);
    p->scroll->setObjectName(QStringLiteral("cartLineList"));
    // A Tab stop (its keys scroll the lines): named as the order it lists.
    p->scroll->setAccessibleName(cartPanelText("cartCurrentOrder"));
    p->scroll->setWidgetResizable(true);
    p->scroll->setFrameShape(QFrame::NoFrame);
    p->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; the scroll area takes it over in setWidget() below.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("cartListBody"));
    p->listLayout = new QVBoxLayout(list);
    p->listLayout->setContentsMargins(12, 12, 12, 12);
    p->listLayout->setSpacing(8);
    p->scroll->setWidget(list);
    content->addWidget(p->scroll, 1);
    buildOrderCard();
    p->listLayout->addWidget(p->orderCard);
    // Takes the spare height, so that a short order stays at the top of the list.
    p->listLayout->addStretch();
    buildBottom();
    content->addWidget(p->bottom);
    p->pages->addWidget(p->contentPage);

    m_container.listen(cartProvider, this, [this] {
        // Comes before the redraw because the provider may hold a new notifier by now, whose
        // failures have to be heard as well.
        watchCartFailures();
        redraw();
    });
    // Once by hand, so that the notifier of this moment is watched before the cart has changed for
    // the first time.
    watchCartFailures();
    m_container.listen(pendingOrdersProvider, this, [this] { redrawHeader(); });
    m_container.listen(currentUserProvider, this, [this] { redraw(); });
    m_container.listen(selectedCustomerProvider, this, [this] { onCustomerChanged(); });
    m_container.listen(appliedPromotionProvider, this, [this] { redrawBottom(); });
    m_container.listen(promotionDiscountProvider, this, [this] { redraw(); });
    connect(m_state, &CartViewState::changed, this, [this] { redraw(); });
    // After a reset the fields are made anew even if the number of rows is the same. redraw() by
    // itself compares only the counts and would leave the old sale's amounts in the fields.
    connect(m_state, &CartViewState::paymentRowsReset, this, [this] {
        syncAmountFields(true);
        redraw();
    });
    if (const auto images = m_container.read(networkImageCacheProvider))
        connect(images.get(), &NetworkImageCache::finished, this, &CartView::updateLineImage);

    // A customer may have been chosen before this panel was made. With the id remembered, the next
    // notice about the same customer is not taken for a change, which would end the use of the
    // balance.
    const std::optional<Customer>& customer = m_container.read(selectedCustomerProvider);
    m_customerId = customer ? std::optional<qint64>(customer->id()) : std::nullopt;
    redraw();
    // Nobody waits for the result; the Task object is dropped and the load goes on by itself.
    auto load = m_state->loadPaymentMethods();
    Q_UNUSED(load);
}

CartView::~CartView()
{
    *m_alive = false;
}

// Moves the failure messages to the notifier the provider holds now. It can be called on each
// change of the cart, since it does nothing while the notifier is the same.
void CartView::watchCartFailures()
{
    CartNotifier* cart = &m_container.read(cartProvider);
    // Without this return each change of the cart would add another connection, and one failure
    // would then be announced several times.
    if (m_watchedCart == cart)
        return;
    // Cuts whatever this panel had connected to the former notifier and leaves the connections of
    // other objects alone.
    if (m_watchedCart)
        disconnect(m_watchedCart, nullptr, this, nullptr);
    m_watchedCart = cart;
    // A change of a line refused or failed (a loaded kiosk order, a tier look-up): the cashier is
    // told by the panel shown.
    connect(cart, &CartNotifier::operationFailed, this, [this](const QString& error) {
        // Panels that are alive but hidden hear the same signal; they keep quiet so that the
        // message appears once.
        if (!isVisible())
            return;
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(error, SnackBarKind::Error);
    });
}

// std::exchange gives back the old flag while setting it: the first showing gets false and skips
// the load, and later showings get true and load the methods again.
void CartView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Back from another page (the payment methods among them): the methods are offered as they
    // now stand. The first showing follows the load the constructor began.
    if (std::exchange(m_shownBefore, true)) {
        auto load = m_state->loadPaymentMethods();
        Q_UNUSED(load);
    }
}

// Watches three frames: the bottom strip for its size, and the promotion box and the customer card
// for clicks, since a QFrame has no clicked signal.
bool CartView::eventFilter(QObject* watched, QEvent* event)
{
    // Not consumed: the frame still gets its resize event from the base class.
    if (p && watched == p->bottom && event->type() == QEvent::Resize)
        cartPlaceTotalRow(p->totalRow, p->bottom, p->total, p->pay);
    if (p && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The buttons inside the box take their own clicks, so a release that arrives here was on
        // the frame or on one of its labels.
        if (watched == p->promo) {
            start([this] { return choosePromotion(); });
            // Consumed, since the click has been dealt with.
            return true;
        }
        if (watched == p->customerCard) {
            start([this] { return openCustomerSheet(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts a coroutine and lets go of its Task. With QCoro the coroutine runs at once up to its
// first wait and continues after the Task object is gone. The function passed in has to be a plain
// lambda that returns a task: its captures die when start() returns, so a lambda that is a
// coroutine itself would lose them at its first wait.
template <class Fn>
void CartView::start(Fn fn)
{
    auto task = fn();
    Q_UNUSED(task);
}

// ---- Building

void CartView::buildHeader(QVBoxLayout* layout)
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("cartHeaderBar"));
    bar->setStyleSheet(QStringLiteral("#cartHeaderBar { background: white; border-bottom: 1px solid #E5E7EB; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* icon = new QLabel(bar);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(appIconPixmap(AppIcon::Cart, Qt::white, 20));
    icon->setStyleSheet(QStringLiteral("QLabel { border-radius: 8px; background: qlineargradient(x1:0, y1:0, x2:1, "
                                       "y2:1, stop:0 %1, stop:1 %2); }")
                            .arg(kCartAccent, AppTheme::colorName(AppColors::primaryDark)));
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(cartPanelText("cartCurrentOrder"), bar);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    // Stays empty here, as redrawHeader writes the number. The same holds for the badge and for
    // the icons of the pending, clear and hold buttons, which depend on the cart.
    p->count = new QLabel(bar);
    p->count->setObjectName(QStringLiteral("cartItemCount"));
    p->count->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
    titles->addWidget(title);
    titles->addWidget(p->count);
    row->addLayout(titles, 1);

    p->kiosk = cartHeaderButton(QStringLiteral("cartKioskButton"), bar);
    p->kiosk->setToolTip(cartPanelText("cartKioskSearch"));
    p->kiosk->setAccessibleName(cartPanelText("cartKioskSearch"));
    cartTintButton(p->kiosk, AppIcon::Search, QColor(AppColors::secondary), true);
    // Kiosk search and pending orders have no shared action and start their coroutine directly,
    // while clear and hold go through the till's actions.
    connect(p->kiosk, &QToolButton::clicked, this, [this] { start([this] { return runKioskSearch(); }); });
    p->pending = cartHeaderButton(QStringLiteral("cartPendingButton"), bar);
    p->pending->setToolTip(cartPanelText("cartPendingOrders"));
    p->pending->setAccessibleName(cartPanelText("cartPendingOrders"));
    connect(p->pending, &QToolButton::clicked, this, [this] { start([this] { return showPendingOrders(); }); });
    // A child of the button and outside any layout, so it lies over the icon.
    p->pendingBadge = new QLabel(p->pending);
    p->pendingBadge->setObjectName(QStringLiteral("cartPendingBadge"));
    p->pendingBadge->setAlignment(Qt::AlignCenter);
    p->pendingBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; "
                                                  "font-size: 10px; font-weight: 700; }")
                                       .arg(AppTheme::colorName(AppColors::error)));
    // Placed by hand in the upper right corner: 24 plus a width of 16 reaches the edge of the 40
    // px button.
    p->pendingBadge->setGeometry(24, 0, 16, 16);
    p->clear = cartHeaderButton(QStringLiteral("cartClearButton"), bar);
    p->clear->setAccessibleName(cartPanelText("cartClear"));
    p->clear->setToolTip(m_clearAction->toolTip());
    // The click takes the same way as the keyboard shortcut, so both end in the one handler
    // connected in the constructor.
    connect(p->clear, &QToolButton::clicked, m_clearAction, &QAction::trigger);
    p->hold = cartHeaderButton(QStringLiteral("cartHoldButton"), bar);
    p->hold->setAccessibleName(cartPanelText("cartHold"));
    p->hold->setToolTip(m_holdAction->toolTip());
    connect(p->hold, &QToolButton::clicked, m_holdAction, &QAction::trigger);
    // This list is also the order from left to right.
    for (QToolButton* b : {p->kiosk, p->pending, p->clear, p->hold})
        row->addWidget(b);
    layout->addWidget(bar);
}

void CartView::buildEmptyPage()
{
    p->emptyPage = new QWidget(p->pages);
    p->emptyPage->setObjectName(QStringLiteral("cartEmptyState"));
    auto* column = new QVBoxLayout(p->emptyPage);
    column->addStretch();
    auto* icon = new QLabel(p->emptyPage);
    icon->setFixedSize(96, 96);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(appIconPixmap(AppIcon::Cart, QColor(AppColors::hint), 48));
    // A radius of 48, half of the 96 px side, makes the square a circle.
    icon->setStyleSheet(QStringLiteral("QLabel { background: #F3F4F6; border-radius: 48px; }"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QLabel(cartPanelText("cartEmpty"), p->emptyPage);
    text->setObjectName(QStringLiteral("cartEmptyText"));
    text->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    auto* hint = new QLabel(cartPanelText("cartEmptyHint"), p->emptyPage);
    hint->setStyleSheet(QStringLiteral("color: #6B7280;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    // Text and visibility are set in redrawHeader, because both depend on the number of held
    // orders.
    p->resume = new QPushButton(p->emptyPage);
    p->resume->setObjectName(QStringLiteral("cartResumeButton"));
    p->resume->setIcon(appIcon(AppIcon::History, Qt::white, 18));
    connect(p->resume, &QPushButton::clicked, this, [this] { start([this] { return showPendingOrders(); }); });
    column->addWidget(p->resume, 0, Qt::AlignHCenter);
    column->addStretch();
    p->pages->addWidget(p->emptyPage);
}

void CartView::buildOrderCard()
{
    // Has no parent yet; the constructor adds it to the list layout, which gives it one. The card
    // contains the parts for both cases, with and without a customer, and redrawOrderCard decides
    // which of them show.
    p->orderCard = new QFrame;
    p->orderCard->setObjectName(QStringLiteral("cartOrderCard"));
    p->orderCard->setStyleSheet(QStringLiteral("#cartOrderCard { background: white; border-radius: 12px; "
                                               "border: 1px solid #E5E7EB; }"));
    auto* column = new QVBoxLayout(p->orderCard);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* row = new OrderTypeRow(p->orderCard);
    QBoxLayout* first = row->box();
    auto* holder = new QFrame(row);
    holder->setObjectName(QStringLiteral("cartOrderTypeHolder"));
    holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    holder->setStyleSheet(QStringLiteral("#cartOrderTypeHolder { background: #F3F4F6; border-radius: 10px; }"));
    auto* types = new QHBoxLayout(holder);
    types->setContentsMargins(3, 3, 3, 3);
    types->setSpacing(2);
    p->dineIn = new QPushButton(holder);
    p->dineIn->setObjectName(QStringLiteral("cartDineIn"));
    p->takeAway = new QPushButton(holder);
    p->takeAway->setObjectName(QStringLiteral("cartTakeAway"));
    for (QPushButton* b : {p->dineIn, p->takeAway}) {
        // A click on a checkable button flips it even if it was the chosen one. The redraw that
        // follows the change of order type sets both buttons from the state again, so the pair
        // cannot stay both on or both off.
        b->setCheckable(true);
        b->setAutoDefault(false);
        types->addWidget(b);
    }
    // The same two codes serve a laundry, where the buttons read "Drop Off" and "Pick Up"; only
    // the wording differs.
    connect(p->dineIn, &QPushButton::clicked, this, [this] { setOrderType(QStringLiteral("dine_in")); });
    connect(p->takeAway, &QPushButton::clicked, this, [this] { setOrderType(QStringLiteral("take_away")); });
    first->addWidget(holder, 0, Qt::AlignLeft);
    p->table = new QPushButton(row);
    p->table->setObjectName(QStringLiteral("cartTableSelector"));
    p->table->setAutoDefault(false);
    connect(p->table, &QPushButton::clicked, this, [this] { start([this] { return selectTable(); }); });
    first->addWidget(p->table, 1);
    column->addWidget(row);
    column->addWidget(cartDivider(p->orderCard));

    // No customer: the quick search.
    p->searchRow = new QWidget(p->orderCard);
    auto* search = new QHBoxLayout(p->searchRow);
    search->setContentsMargins(0, 0, 0, 0);
    // A member and not a part of Parts, since the quick search clears it after a hit.
    m_customerSearch = new QLineEdit(p->searchRow);
    m_customerSearch->setObjectName(QStringLiteral("cartCustomerSearch"));
    m_customerSearch->setPlaceholderText(cartPanelText("cartCustomerHint"));
    m_customerSearch->setAccessibleName(cartPanelText("cartCustomerSearch"));
    m_customerSearch->addAction(appIcon(AppIcon::Search, QColor(AppColors::hint)), QLineEdit::LeadingPosition);
    // Enter starts the search with the text of that moment. The coroutine takes its own copy, so
    // typing on during the search does not alter it.
    connect(m_customerSearch, &QLineEdit::returnPressed, this,
            [this] { start([this] { return handleCustomerQuickSearch(m_customerSearch->text()); }); });
    search->addWidget(m_customerSearch, 1);
    auto* add = new QToolButton(p->searchRow);
    add->setObjectName(QStringLiteral("cartCustomerAdd"));
    add->setIcon(appIcon(AppIcon::People, QColor(AppColors::primary)));
    add->setAccessibleName(cartPanelText("cartCustomerChoose"));
    add->setToolTip(cartPanelText("cartCustomerChoose"));
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, [this] { start([this] { return openCustomerSheet(); }); });
    search->addWidget(add);
    column->addWidget(p->searchRow);

    // A customer: the card, the balance toggle and field, the level and points.
    p->customerCard = new QFrame(p->orderCard);
    p->customerCard->setObjectName(QStringLiteral("cartCustomerCard"));
    p->customerCard->setCursor(Qt::PointingHandCursor);
    // Makes the whole card clickable through eventFilter, next to the pencil button that opens the
    // same sheet.
    p->customerCard->installEventFilter(this);
    p->customerCard->setStyleSheet(QStringLiteral("#cartCustomerCard { background: #ECFDF5; border: 1px solid %1; "
                                                  "border-radius: 10px; }")
                                       .arg(kCartAccent));
    auto* card = new QHBoxLayout(p->customerCard);
    card->setContentsMargins(8, 6, 8, 6);
    auto* person = new QLabel(p->customerCard);
    person->setPixmap(appIconPixmap(AppIcon::Person, QColor(AppColors::primary), 22));
    card->addWidget(person);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    // Cut to the card: a whole long name would widen the list past its view and push the
    // buttons out of reach.
    p->customerName = new ElidedLabel(p->customerCard);
    p->customerName->setObjectName(QStringLiteral("cartCustomerName"));
    p->customerName->setStyleSheet(QStringLiteral("font-weight: 700;"));
    p->customerPhone = new ElidedLabel(p->customerCard);
    p->customerPhone->setObjectName(QStringLiteral("cartCustomerPhone"));
    p->customerPhone->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
    names->addWidget(p->customerName);
    names->addWidget(p->customerPhone);
    card->addLayout(names, 1);
    auto* change = new QToolButton(p->customerCard);
    change->setObjectName(QStringLiteral("cartCustomerChange"));
    change->setIcon(appIcon(AppIcon::Pencil, QColor(AppColors::primary), 18));
    change->setAccessibleName(cartPanelText("cartCustomerChoose"));
    change->setToolTip(cartPanelText("cartCustomerChoose"));
    change->setAutoRaise(true);
    connect(change, &QToolButton::clicked, this, [this] { start([this] { return openCustomerSheet(); }); });
    card->addWidget(change);
    auto* remove = new QToolButton(p->customerCard);
    remove->setObjectName(QStringLiteral("cartCustomerRemove"));
    remove->setIcon(appIcon(AppIcon::Close, QColor(AppColors::error), 18));
    remove->setAccessibleName(cartPanelText("cartCustomerRemove"));
    remove->setToolTip(cartPanelText("cartCustomerRemove"));
    remove->setAutoRaise(true);
    // Only the selection is emptied here. The provider's listener, onCustomerChanged, then ends
    // the use of the balance and drops the deposit rows, as it does for a change made elsewhere.
    connect(remove, &QToolButton::clicked, this,
            [this] { setState(m_container, selectedCustomerProvider, std::optional<Customer>()); });
    card->addWidget(remove);
    column->addWidget(p->customerCard);

    p->balanceToggle = new QPushButton(p->orderCard);
    p->balanceToggle->setObjectName(QStringLiteral("cartBalanceToggle"));
    p->balanceToggle->setFlat(true);
    p->balanceToggle->setAutoDefault(false);
    p->balanceToggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    connect(p->balanceToggle, &QPushButton::clicked, this, &CartView::toggleBalance);
    column->addWidget(p->balanceToggle);
    p->balanceRow = new QWidget(p->orderCard);
    auto* balance = new QHBoxLayout(p->balanceRow);
    balance->setContentsMargins(0, 0, 0, 0);
    auto* balanceLabel = new QLabel(cartPanelText("cartBalanceAmount") + QStringLiteral("  Rp"), p->balanceRow);
    m_balanceField = new QLineEdit(p->balanceRow);
    m_balanceField->setObjectName(QStringLiteral("cartBalanceField"));
    m_balanceField->setFixedHeight(40);
    balanceLabel->setBuddy(m_balanceField);
    balance->addWidget(balanceLabel);
    balance->addWidget(m_balanceField, 1);
    column->addWidget(p->balanceRow);
    // Keep the formatter attached before the handler is connected: the handler reads the regrouped
    // text back from the field, and Qt calls slots in the order they were connected.
    AmountInputFormatter::withoutSymbol().attachWithReason(m_balanceField);
    // textEdited is sent for typing and not for setText(), so the places that write a capped
    // amount into the field do not set off this handler again.
    connect(m_balanceField, &QLineEdit::textEdited, this, &CartView::onBalanceEdited);
    p->customerInfo = new QLabel(p->orderCard);
    p->customerInfo->setObjectName(QStringLiteral("cartCustomerInfo"));
    // Rich text is switched on for the coloured level badge, which obliges redrawOrderCard to
    // escape the names it puts in.
    p->customerInfo->setTextFormat(Qt::RichText);
    column->addWidget(p->customerInfo);
}

// Builds the strip under the list from top to bottom: the promotion box beside the payment rows,
// the paid box, the summary and the line with total and button. Amounts and most texts are left
// empty for redrawBottom.
void CartView::buildBottom()
{
    p->bottom = new QFrame(p->contentPage);
    p->bottom->setObjectName(QStringLiteral("cartBottomSection"));
    p->bottom->setStyleSheet(QStringLiteral("#cartBottomSection { background: white; border-top: 1px solid #E5E7EB; }"));
    auto* column = new QVBoxLayout(p->bottom);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto* halves = new QHBoxLayout;
    halves->setSpacing(8);
    p->promo = new QFrame(p->bottom);
    p->promo->setObjectName(QStringLiteral("cartPromoBox"));
    p->promo->setCursor(Qt::PointingHandCursor);
    // Lets a click anywhere on the box open the promotions, through eventFilter.
    p->promo->installEventFilter(this);
    auto* promo = new QHBoxLayout(p->promo);
    promo->setContentsMargins(8, 6, 6, 6);
    p->promoIcon = new QLabel(p->promo);
    promo->addWidget(p->promoIcon);
    auto* promoTexts = new QVBoxLayout;
    promoTexts->setSpacing(0);
    p->promoName = new ElidedLabel(p->promo);
    p->promoName->setObjectName(QStringLiteral("cartPromoName"));
    // A small minimum lets this half shrink with the panel, however long the promotion's name is.
    p->promoName->setMinimumWidth(10);
    p->promoDescription = new ElidedLabel(p->promo);
    p->promoDescription->setObjectName(QStringLiteral("cartPromoDescription"));
    p->promoDescription->setMinimumWidth(10);
    p->promoDescription->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
    promoTexts->addWidget(p->promoName);
    promoTexts->addWidget(p->promoDescription);
    promo->addLayout(promoTexts, 1);
    auto* openPromo = new QToolButton(p->promo);
    openPromo->setObjectName(QStringLiteral("cartPromoOpen"));
    openPromo->setText(QStringLiteral("›"));
    openPromo->setAccessibleName(cartPanelText("cartChoosePromo"));
    openPromo->setToolTip(cartPanelText("cartChoosePromo"));
    openPromo->setAutoRaise(true);
    // Does the same as a click on the box, but as a button it can also be reached with the
    // keyboard, which a plain frame cannot.
    connect(openPromo, &QToolButton::clicked, this, [this] { start([this] { return choosePromotion(); }); });
    promo->addWidget(openPromo);
    p->promoClear = new QToolButton(p->promo);
    p->promoClear->setObjectName(QStringLiteral("cartPromoClear"));
    p->promoClear->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 16));
    p->promoClear->setAccessibleName(cartPanelText("cartRemovePromo"));
    p->promoClear->setToolTip(cartPanelText("cartRemovePromo"));
    p->promoClear->setAutoRaise(true);
    // Only the applied promotion is cleared; its listener redraws the bottom.
    connect(p->promoClear, &QToolButton::clicked, this,
            [this] { m_container.read(appliedPromotionActionsProvider)->clear(); });
    promo->addWidget(p->promoClear);
    halves->addWidget(p->promo, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    p->rowsScroll = new QScrollArea(p->bottom);
    // Its rows' own controls are the stops; the area follows them.
    p->rowsScroll->setFocusPolicy(Qt::NoFocus);
    p->rowsScroll->setObjectName(QStringLiteral("cartPaymentRows"));
    p->rowsScroll->setWidgetResizable(true);
    p->rowsScroll->setFrameShape(QFrame::NoFrame);
    p->rowsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->rowsScroll->viewport()->setAutoFillBackground(false);
    p->rowsScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    right->addWidget(p->rowsScroll);
    auto* splitLine = new QHBoxLayout;
    // Stands outside the scroll area, so it keeps its place while the rows above are scrolled or
    // rebuilt.
    p->split = new QPushButton(cartPanelText("cartSplit"), p->bottom);
    p->split->setObjectName(QStringLiteral("cartSplitToggle"));
    p->split->setFlat(true);
    p->split->setAutoDefault(false);
    connect(p->split, &QPushButton::clicked, this, &CartView::toggleSplit);
    p->addPayment = new QPushButton(cartPanelText("cartAddPayment"), p->bottom);
    p->addPayment->setObjectName(QStringLiteral("cartAddPayment"));
    p->addPayment->setIcon(appIcon(AppIcon::Plus, QColor(AppColors::primary), 16));
    AppTheme::markTextButton(p->addPayment);
    p->addPayment->setAutoDefault(false);
    connect(p->addPayment, &QPushButton::clicked, this, &CartView::addPayment);
    splitLine->addWidget(p->split);
    splitLine->addStretch();
    splitLine->addWidget(p->addPayment);
    right->addLayout(splitLine);
    halves->addLayout(right, 1);
    column->addLayout(halves);

    p->paidBox = new QFrame(p->bottom);
    p->paidBox->setObjectName(QStringLiteral("cartTotalPaidBox"));
    auto* paid = new QHBoxLayout(p->paidBox);
    paid->setContentsMargins(10, 6, 10, 6);
    auto* paidTexts = new QVBoxLayout;
    paidTexts->setSpacing(0);
    p->paidLabel = new QLabel(cartPanelText("cartTotalPaid") + QLatin1Char(':'), p->paidBox);
    p->paidLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    p->paidBalance = new QLabel(p->paidBox);
    p->paidBalance->setObjectName(QStringLiteral("cartTotalPaidBalance"));
    p->paidBalance->setStyleSheet(QStringLiteral("font-size: 11px;"));
    paidTexts->addWidget(p->paidLabel);
    paidTexts->addWidget(p->paidBalance);
    paid->addLayout(paidTexts, 1);
    p->paidAmount = new QLabel(p->paidBox);
    p->paidAmount->setObjectName(QStringLiteral("cartTotalPaidAmount"));
    paid->addWidget(p->paidAmount);
    column->addWidget(p->paidBox);

    p->summary = new QWidget(p->bottom);
    p->summary->setObjectName(QStringLiteral("cartSummary"));
    // Emptied and filled again by each redrawBottom; nothing is put in it here.
    p->summaryLayout = new QVBoxLayout(p->summary);
    p->summaryLayout->setContentsMargins(0, 0, 0, 0);
    p->summaryLayout->setSpacing(4);
    column->addWidget(p->summary);

    auto* last = new QBoxLayout(QBoxLayout::LeftToRight);
    p->totalRow = last;
    // A resize of the strip comes to eventFilter, which decides again whether total and button
    // share a line. totalRow has been set just before, as the filter passes it on.
    p->bottom->installEventFilter(this);
    p->total = new QLabel(p->bottom);
    p->total->setObjectName(QStringLiteral("cartGrandTotal"));
    p->total->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    // Lets the panel become narrower than the amount; cartPlaceTotalRow then gives the total a
    // line of its own.
    p->total->setMinimumWidth(20);
    last->addWidget(p->total, 1);
    p->pay = new QPushButton(p->bottom);
    p->pay->setObjectName(QStringLiteral("cartPayButton"));
    p->pay->setMinimumHeight(44);
    p->pay->setToolTip(m_payAction->toolTip());
    p->pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border: none; "
                                         "border-radius: 10px; padding: 0 18px; } QPushButton:disabled { background: %2; }")
                              .arg(kCartAccent, AppTheme::colorName(AppColors::primaryDark)));
    // Paying by click and paying by shortcut share one action, and with it the guard against a
    // second sale in runCheckout.
    connect(p->pay, &QPushButton::clicked, m_payAction, &QAction::trigger);
    last->addWidget(p->pay);
    column->addLayout(last);
}

// ---- Drawing

void CartView::redraw()
{
    // The state can change its rows without this panel, for example when it drops deposit rows.
    // The fields have to match in number before the rows are drawn, because they are looked up by
    // row index.
    if (m_amountFields.size() != m_state->payments.size())
        syncAmountFields(false);
    const bool empty = m_container.read(cartProvider).state().isEmpty();
    // An empty cart shows the page with the resume button, and the order card and payment section
    // go out of sight with the content page.
    p->pages->setCurrentWidget(empty ? p->emptyPage : p->contentPage);
    redrawHeader();
    redrawOrderCard();
    // Cheap when nothing on the cards changed: the key comparison inside returns early. The
    // payment rows in redrawBottom work the same way.
    rebuildLines();
    redrawBottom();
}

void CartView::redrawHeader()
{
    const QList<CartItem>& lines = m_container.read(cartProvider).state();
    const int held = int(m_container.read(pendingOrdersProvider).state().size());
    const bool hasLines = !lines.isEmpty();
    // While a payment is in flight the cart is that sale's: parking it or swapping another cart
    // in would keep sold lines held, or lose the loaded order the next sale has to pay.
    const bool idle = !m_state->isProcessing;
    // Counts lines and not pieces: one line with a quantity of 5 shows as 1.
    p->count->setText(QString::number(lines.size()) + cartPanelText("cartItemsSuffix"));
    // Needs both an order to resume and no payment in flight. The tint on the next line repeats
    // the condition, so that the look and the behaviour agree.
    p->pending->setEnabled(held > 0 && idle);
    cartTintButton(p->pending, AppIcon::History, QColor(AppColors::primary), held > 0 && idle);
    p->pendingBadge->setText(QString::number(held));
    // At zero the badge disappears instead of showing "0".
    p->pendingBadge->setVisible(held > 0);
    p->kiosk->setEnabled(idle);
    p->clear->setEnabled(hasLines);
    cartTintButton(p->clear, AppIcon::Delete, QColor(AppColors::error), hasLines);
    p->hold->setEnabled(hasLines && idle);
    cartTintButton(p->hold, AppIcon::Clock, QColor(AppColors::secondary), hasLines && idle);
    m_clearAction->setEnabled(hasLines);
    // A disabled action does not answer its shortcut, so the key is refused under the same
    // condition as the button.
    m_holdAction->setEnabled(hasLines && idle);
    m_payAction->setEnabled(hasLines && !m_state->isProcessing);
    p->resume->setText(cartPanelText("cartResumePending") + QStringLiteral(" (") + QString::number(held)
                       + QLatin1Char(')'));
    p->resume->setVisible(held > 0);
    p->resume->setEnabled(idle);
}

void CartView::redrawOrderCard()
{
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const bool laundry = cartIsLaundry(user);
    // There are two buttons for the type, and whatever is not "dine_in" lights the take-away one.
    const bool dineIn = m_state->orderType == QLatin1String("dine_in");
    p->dineIn->setText(cartPanelText(laundry ? "cartDropOff" : "cartDineIn"));
    p->takeAway->setText(cartPanelText(laundry ? "cartPickUp" : "cartTakeAway"));
    p->dineIn->setIcon(appIcon(laundry ? AppIcon::Forward : AppIcon::Kitchen,
                               dineIn ? QColor(AppColors::primary) : QColor(AppColors::hint), 18));
    p->takeAway->setIcon(appIcon(laundry ? AppIcon::Store : AppIcon::Mall,
                                 !dineIn ? QColor(AppColors::primary) : QColor(AppColors::hint), 18));
    p->dineIn->setChecked(dineIn);
    p->takeAway->setChecked(!dineIn);
    for (QPushButton* b : {p->dineIn, p->takeAway}) {
        // The chosen button is drawn bold and the other one is not. Both get the width of their
        // bold text, so the pair keeps its size when the choice moves. The extra 48 px cover the
        // 18 px icon and the 10 px padding on either side.
        QFont bold = b->font();
        bold.setBold(true);
        b->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(b->text()) + 48);
    }
    // Has to follow setChecked() above, because the style is picked from the checked state.
    for (QPushButton* b : {p->dineIn, p->takeAway})
        b->setStyleSheet(b->isChecked()
                             ? QStringLiteral("QPushButton { background: white; color: #111827; font-weight: 700; "
                                              "border: none; border-radius: 8px; padding: 6px 10px; }")
                             : QStringLiteral("QPushButton { background: transparent; color: #9CA3AF; border: none; "
                                              "border-radius: 8px; padding: 6px 10px; }"));

    // The table button needs a user whose effective settings have table management, and a dine-in
    // order.
    const bool tables = user && effectiveTableManagement(*user);
    p->table->setVisible(dineIn && tables);
    if (m_state->selectedTable) {
        // Cut to a share of the row, or a long name pushes the card wider than the list.
        const QString tableName = m_state->selectedTable->name();
        QFont bold = p->table->font();
        bold.setBold(true);
        // Measured in bold, as the style below draws it; a regular font would let a name through
        // that is then too wide.
        const QString shown = QFontMetrics(bold).elidedText(tableName, Qt::ElideRight, 140);
        p->table->setText(shown);
        // The whole name appears as a tooltip only if it was cut.
        p->table->setToolTip(shown != tableName ? tableName : QString());
        p->table->setIcon(appIcon(AppIcon::Table, QColor(AppColors::primary), 18));
        p->table->setStyleSheet(QStringLiteral("QPushButton { background: #ECFDF5; border: 1px solid %1; color: #111827; "
                                               "font-weight: 700; border-radius: 8px; padding: 6px 10px; "
                                               "text-align: left; }")
                                    .arg(kCartAccent));
    } else {
        p->table->setText(cartPanelText("cartSelectTable"));
        p->table->setToolTip(QString());
        p->table->setIcon(appIcon(AppIcon::Table, QColor(AppColors::hint), 18));
        p->table->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #D1D5DB; "
                                               "color: #6B7280; border-radius: 8px; padding: 6px 10px; "
                                               "text-align: left; }"));
    }
    // The accessible name uses the full table name, not the shortened text on the button.
    p->table->setAccessibleName(m_state->selectedTable ? m_state->selectedTable->name() : p->table->text());

    const std::optional<Customer>& customer = m_container.read(selectedCustomerProvider);
    p->searchRow->setVisible(!customer);
    p->customerCard->setVisible(customer.has_value());
    // The balance controls depend on what is left of the deposit, so a customer without any sees
    // neither toggle nor info line.
    const bool hasBalance = customer && m_state->depositLeft(*customer) > 0;
    p->balanceToggle->setVisible(hasBalance);
    p->balanceRow->setVisible(hasBalance && m_state->useBalance);
    p->customerInfo->setVisible(hasBalance);
    // The texts of the former customer stay in the hidden widgets; they are overwritten before the
    // card is shown again.
    if (!customer)
        return;
    p->customerName->setFullText(customer->name());
    // A missing phone number and an empty one both show as a dash.
    p->customerPhone->setFullText(customer->phone() && !customer->phone()->isEmpty() ? *customer->phone()
                                                                                  : QStringLiteral("-"));
    if (m_state->useBalance) {
        p->balanceToggle->setText(cartPanelText("cartUseBalanceOn") + CurrencyFormatter::format(m_state->balanceAmount));
        p->balanceToggle->setIcon(appIcon(AppIcon::CheckCircle, QColor(AppColors::primary), 18));
        p->balanceToggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; color: %1; "
                                                       "font-weight: 700; }")
                                            .arg(kCartAccent));
    } else {
        p->balanceToggle->setText(cartPanelText("cartUseBalanceOff"));
        p->balanceToggle->setIcon(appIcon(AppIcon::Info, QColor(AppColors::hint), 18));
        p->balanceToggle->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; color: #6B7280; }"));
    }
    // The label reads rich text, so the level's name and the finished balance line are escaped; a
    // "<" in a name would otherwise be taken for markup. The part about unsent sales appears above
    // 0.005, which keeps the tiny remains of floating-point sums from showing as an amount. Points
    // are rounded to a whole number, 12.5 to 13.
    QString info;
    if (customer->membershipLevel())
        info += QStringLiteral("<span style=\"background:%1; color:white; border-radius:4px;\">&nbsp;%2&nbsp;</span> ")
                    .arg(kCartAccent, customer->membershipLevel()->name().toHtmlEscaped());
    info += QStringLiteral("<span style=\"color:#6B7280; font-size:11px;\">%1</span>")
                .arg((cartPanelText("cartBalanceLine") + CurrencyFormatter::format(m_state->depositLeft(*customer))
                      + (m_state->unsentDeposit > 0.005
                             ? cartPanelText("cartBalanceUnsent").arg(CurrencyFormatter::format(m_state->unsentDeposit))
                             : QString())
                      + cartPanelText("cartPointsLine")
                      + QString::number(qint64(std::llround(customer->membershipPoints()))))
                         .toHtmlEscaped());
    p->customerInfo->setText(info);
}

// Makes the line cards anew when their content differs from what was last drawn, and carries the
// keyboard focus across the change.
void CartView::rebuildLines()
{
    const QList<CartItem>& lines = m_container.read(cartProvider).state();
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const bool laundry = cartIsLaundry(user);
    // Rebuilt only when what the cards show changed.
    QString key = laundry ? QStringLiteral("L") : QStringLiteral("R");
    // The key joins the id and the full JSON of each line, so a new quantity, note or unit changes
    // it. The leading letter covers the laundry setting, which alters the quantity text without
    // touching the lines. Pictures are not part of it; updateLineImage puts them in when they
    // arrive.
    for (const CartItem& line : lines)
        key += QString::number(line.lineId()) + QLatin1Char('|') + QString::fromUtf8(line.jsonText()) + QLatin1Char('#');
    // The second condition makes sure that the first call builds the container.
    if (key == m_linesKey && p->lines)
        return;
    m_linesKey = key;
    // A line's control holding the focus ("+" pressed by keyboard) hands it to the same control of
    // the same line once redrawn; hidden with its card, it would pass it down the focus chain to
    // whatever comes next (the app bar, the payment picker).
    std::optional<qulonglong> focusLine;
    QString focusName;
    if (QWidget* focus = QApplication::focusWidget(); p->lines && focus && p->lines->isAncestorOf(focus)) {
        // Climbs from the focused control to the container; on the way it meets the card, which
        // carries the line's id as a property.
        for (QWidget* w = focus; w && w != p->lines; w = w->parentWidget())
            if (w->property("lineId").isValid())
                focusLine = w->property("lineId").toULongLong();
        // The object name tells which control of the card it was, for example "cartLinePlus";
        // names repeat from card to card, so the line's id is needed too.
        focusName = focus->objectName();
        focus->clearFocus();
    }
    if (p->lines) {
        // Not deleted at once: this often runs inside the click of a button in these very cards,
        // as when "+" changes the cart and the cart's notice redraws. Deleting the sender during
        // its own signal would crash. Hidden, the old cards take no room until the event loop
        // removes them.
        p->lines->hide();
        p->lines->deleteLater();
    }
    p->lines = new QWidget;
    p->lines->setObjectName(QStringLiteral("cartLines"));
    auto* column = new QVBoxLayout(p->lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto images = m_container.read(networkImageCacheProvider);

    for (int i = 0; i < lines.size(); ++i) {
        // A copy, since the handlers below capture it and outlive the list. They pass on the line
        // as it was drawn, and any change of it alters the key and replaces the card along with
        // its handlers.
        const CartItem line = lines[i];
        auto* card = new QFrame(p->lines);
        card->setObjectName(QStringLiteral("cartLineCard"));
        // Read back when the focus is restored after a rebuild.
        card->setProperty("lineId", qulonglong(line.lineId()));
        card->setStyleSheet(QStringLiteral("#cartLineCard { background: white; border-radius: 12px; "
                                           "border: 1px solid #F3F4F6; }"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(10);

        auto* picture = new QLabel(card);
        picture->setObjectName(QStringLiteral("cartLinePicture"));
        picture->setFixedSize(56, 56);
        picture->setAlignment(Qt::AlignCenter);
        picture->setStyleSheet(QStringLiteral("QLabel { background: #F3F4F6; border-radius: 8px; }"));
        const QString url = line.product().imageUrl().value_or(QString());
        // Lets updateLineImage find the cards that wait for a given picture.
        picture->setProperty("imageUrl", url);
        // The picture is enlarged to cover the square while keeping its shape: 200 by 100 becomes
        // 112 by 56, and the centred label shows the middle. Until it is ready a cube stands in
        // its place.
        if (!url.isEmpty() && images && images->state(url) == NetworkImageCache::State::Ready)
            picture->setPixmap(QPixmap::fromImage(
                images->image(url).scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        else
            picture->setPixmap(appIconPixmap(AppIcon::Cube, QColor(AppColors::hint), 28));
        row->addWidget(picture, 0, Qt::AlignTop);

        auto* middle = new QVBoxLayout;
        middle->setSpacing(3);
        auto* name = new ElidedLabel(card);
        name->setObjectName(QStringLiteral("cartLineName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        name->setFullText(line.product().name());
        middle->addWidget(name);
        auto* badges = new QHBoxLayout;
        badges->setSpacing(4);
        if (line.selectedUnit())
            badges->addWidget(cartBadge(line.selectedUnit()->unitName(), QStringLiteral("#3B82F6"), card));
        // For an open-price product the override is not marked as wholesale.
        if (line.overridePrice() && !line.product().isOpenPrice()) {
            auto* w = cartBadge(cartPanelText("cartWholesale"), QStringLiteral("#F97316"), card);
            w->setObjectName(QStringLiteral("cartWholesaleBadge"));
            badges->addWidget(w);
        }
        badges->addStretch();
        middle->addLayout(badges);
        QString tracking;
        // A line with both numbers shows the serial and not the batch.
        if (line.serialNumber())
            tracking = QStringLiteral("SN: ") + *line.serialNumber();
        else if (line.batchNumber())
            tracking = QStringLiteral("Batch: ") + *line.batchNumber();
        if (!tracking.isEmpty()) {
            auto* t = new ElidedLabel(card);
            t->setObjectName(QStringLiteral("cartLineTracking"));
            t->setStyleSheet(QStringLiteral("color: #6B7280; font-family: monospace; font-size: 11px;"));
            t->setFullText(tracking);
            middle->addWidget(t);
        }
        // Cut to the width the line leaves it: a fixed cut pushed the quantity buttons out of a narrow
        // column.
        auto* note = new ElidedButton(card);
        note->setObjectName(QStringLiteral("cartLineNote"));
        note->setAutoDefault(false);
        note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // An empty note is treated like none and offers the text for adding one.
        if (line.note() && !line.note()->isEmpty()) {
            note->setFullText(*line.note());
            note->setToolTip(*line.note());
            note->setAccessibleName(cartPanelText("cartAddNote") + QStringLiteral(": ") + *line.note());
            note->setStyleSheet(QStringLiteral("QPushButton { background: #FEF3C7; color: #92400E; border-radius: 6px; "
                                               "padding: 2px 6px; border: none; text-align: left; font-size: 11px; }"));
        } else {
            note->setFullText(cartPanelText("cartAddNote"));
            // Its own background, or the theme's brand fill shows through behind grey text;
            // #4B5563 on white reads at 7.6:1.
            note->setStyleSheet(QStringLiteral("QPushButton { color: #4B5563; background: transparent; border: none; "
                                               "text-align: left; font-size: 11px; padding: 0; }"));
        }
        note->setIcon(appIcon(AppIcon::Pencil, QColor(0x92, 0x40, 0x0E), 12));
        // The dialog gets its own copy of the line, so a rebuild of the cards while it is open
        // does not pull the data from under it.
        connect(note, &QPushButton::clicked, this, [this, line] { start([this, line] { return showUpdateNoteDialog(line); }); });
        middle->addWidget(note, 0, Qt::AlignLeft);
        auto* total = new QLabel(CurrencyFormatter::format(line.total()), card);
        total->setObjectName(QStringLiteral("cartLineTotal"));
        total->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(kCartAccent));
        middle->addWidget(total);
        row->addLayout(middle, 1);

        auto* qtyBox = new QFrame(card);
        qtyBox->setObjectName(QStringLiteral("cartQtyBox"));
        qtyBox->setStyleSheet(QStringLiteral("#cartQtyBox { background: #F3F4F6; border-radius: 10px; }"));
        auto* qty = new QHBoxLayout(qtyBox);
        qty->setContentsMargins(2, 2, 2, 2);
        qty->setSpacing(0);
        auto* minus = new QToolButton(qtyBox);
        minus->setObjectName(QStringLiteral("cartLineMinus"));
        minus->setText(QStringLiteral("−"));
        minus->setAccessibleName(cartPanelText("cartDecrease"));
        minus->setFixedSize(30, 30);
        minus->setAutoRaise(true);
        connect(minus, &QToolButton::clicked, this, [this, line] {
            // Steps by 1 for decimal lines as well, 2.5 to 1.5. The result is passed on unchecked;
            // a quantity of 0 or less is the notifier's to handle.
            auto task = m_container.read(cartProvider).updateQuantity(line, line.quantity() - 1);
            Q_UNUSED(task);
        });
        qty->addWidget(minus);
        // A serial line is one item: no quantity dialog and no "+".
        const bool serialLine = line.serialNumber().has_value();
        // The serial number wins: even in a laundry such a line gets the plain label and no way
        // into the quantity dialog.
        const bool decimal = !serialLine && cartIsDecimalLine(line, laundry);
        QWidget* quantityWidget = nullptr;
        if (decimal) {
            // On a decimal line the quantity is a button that opens the dialog, since steps of 1
            // cannot reach a weight such as 1.35. Whole lines show a label and are changed with
            // the buttons beside it.
            auto* b = new QPushButton(cartQuantityText(line, laundry), qtyBox);
            b->setFlat(true);
            b->setAutoDefault(false);
            b->setAccessibleName(cartPanelText("cartEditQuantity"));
            b->setMinimumWidth(56);
            b->setStyleSheet(QStringLiteral("QPushButton { font-weight: 700; border: none; }"));
            connect(b, &QPushButton::clicked, this,
                    [this, line] { start([this, line] { return showQuantityInputDialog(line); }); });
            quantityWidget = b;
        } else {
            auto* l = new QLabel(cartQuantityText(line, laundry), qtyBox);
            l->setFixedWidth(36);
            l->setAlignment(Qt::AlignCenter);
            l->setStyleSheet(QStringLiteral("font-weight: 700;"));
            quantityWidget = l;
        }
        quantityWidget->setObjectName(QStringLiteral("cartLineQuantity"));
        qty->addWidget(quantityWidget);
        auto* plus = new QToolButton(qtyBox);
        plus->setObjectName(QStringLiteral("cartLinePlus"));
        plus->setText(QStringLiteral("+"));
        plus->setAccessibleName(cartPanelText("cartIncrease"));
        plus->setFixedSize(30, 30);
        plus->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: #D1FAE5; border-radius: 8px; "
                                           "font-weight: 700; }")
                                .arg(kCartAccent));
        connect(plus, &QToolButton::clicked, this, [this, line] {
            auto task = m_container.read(cartProvider).updateQuantity(line, line.quantity() + 1);
            Q_UNUSED(task);
        });
        // Disabled and not hidden, so the tooltip can say why, and the cards keep their columns.
        if (serialLine) {
            plus->setEnabled(false);
            plus->setToolTip(cartPanelText("cartSerialOneItem"));
        }
        qty->addWidget(plus);
        row->addWidget(qtyBox, 0, Qt::AlignVCenter);

        // The swipe of a touch screen is a bin button here.
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("cartLineRemove"));
        remove->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 18));
        remove->setAccessibleName(cartPanelText("cartRemoveLine"));
        remove->setToolTip(cartPanelText("cartRemoveLine"));
        remove->setAutoRaise(true);
        // Takes the line out at once, without a question; only clearing the whole cart asks first.
        connect(remove, &QToolButton::clicked, this, [this, line] { m_container.read(cartProvider).removeFromCart(line); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(card);
    }
    // Index 1 lies behind the order card and before the stretch. The old container, hidden and
    // waiting to be deleted, moves one place down and does not show.
    p->listLayout->insertWidget(1, p->lines);
    // Newly made widgets join the end of the tab order, so the chain is put right after each
    // rebuild.
    orderTabChain();
    // Entered only if a control of the old cards had the focus; a focus elsewhere in the window is
    // left alone.
    if (!focusName.isEmpty() || focusLine) {
        QWidget* successor = nullptr;
        // The card is searched by the line's id and the control in it by name. If the line is
        // gone, there is no successor.
        for (QFrame* card : p->lines->findChildren<QFrame*>(QStringLiteral("cartLineCard")))
            if (focusLine && card->property("lineId").toULongLong() == *focusLine)
                successor = card->findChild<QWidget*>(focusName);
        // The new cards have to be shown before the test below, as isVisible() is false for a
        // widget not shown yet.
        p->lines->show();
        // The same control can be missing, disabled or out of sight, for example when "−" took the
        // last line away and the empty page came up. The signal then leaves it to the listener
        // where the focus goes.
        if (successor && successor->isEnabled() && successor->isVisible())
            successor->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT focusLeft();
    }
}

// Lets Enter press the focused button inside the given widget. False means the key was not used
// and the caller should pass it on.
bool pressFocusedButton(QWidget* scope, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The Enter key of the number pad arrives with the keypad modifier and is accepted.
    // Combinations such as Ctrl+Enter are left to others.
    if (event->modifiers() & ~(Qt::KeypadModifier))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // The focus may be on something that is no button, or on a button outside the scope; neither
    // is pressed from here.
    if (!button || !button->isEnabled() || !button->isVisible() || (button != scope && !scope->isAncestorOf(button)))
        return false;
    // Shows the button going down and clicks a moment later, so the action has not run yet when
    // this function returns.
    button->animateClick();
    event->accept();
    return true;
}

// A key that a child does not use climbs to its parent, so Enter on a button of the panel ends up
// here.
void CartView::keyPressEvent(QKeyEvent* event)
{
    if (pressFocusedButton(this, event))
        return;
    QWidget::keyPressEvent(event);
}

void CartView::orderTabChain()
{
    setTabOrderAsLaidOut(this);
}

// Called when the cache has finished with a picture. Several lines can show the same product
// picture, so the loop goes on after a match. If the picture did not become ready, the cube stays.
void CartView::updateLineImage(const QString& url)
{
    if (!p->lines)
        return;
    const auto images = m_container.read(networkImageCacheProvider);
    for (QLabel* picture : p->lines->findChildren<QLabel*>(QStringLiteral("cartLinePicture"))) {
        if (picture->property("imageUrl").toString() != url)
            continue;
        if (images && images->state(url) == NetworkImageCache::State::Ready)
            picture->setPixmap(QPixmap::fromImage(
                images->image(url).scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    }
}

// Works out the totals and refreshes everything below the list. It is also run by itself when the
// applied promotion changes, so it reads the cart, the fees and the user afresh.
void CartView::redrawBottom()
{
    const QList<CartItem>& lines = m_container.read(cartProvider).state();
    const double subtotal = cartTotalOf(lines);
    const CartFees fees = readCartFees(m_container, subtotal);
    const std::optional<User>& user = m_container.read(currentUserProvider);

    // The balance used never exceeds what the customer owes (the rounded total when rounded).
    const cart_payment::RowType typeOf = [this](const order::OrderPayment& r) { return m_state->rowType(r); };
    // The balance itself does not enter the rounding; the types of the payment rows decide it.
    const double owed = cart_payment::grandTotal(m_state->payments, fees.total, typeOf);
    // The total can fall after the balance was set: 50,000 in use with 30,000 left to pay becomes
    // 30,000. The margin of 0.005 ignores floating-point noise, and an empty cart is skipped so
    // that it does not wipe the amount. The state is not notified, because that would start
    // another redraw from inside this one.
    if (m_state->useBalance && m_state->balanceAmount > owed + 0.005 && !lines.isEmpty()) {
        m_state->balanceAmount = owed;
        m_balanceField->setText(cart_payment::amountFieldText(owed));
    }

    // Promotion box.
    const std::optional<promotion::Promotion>& promo = m_container.read(appliedPromotionProvider);
    const QColor promoColor = promo ? QColor(AppColors::primary) : QColor(AppColors::hint);
    // Drawn anew on each redraw, in the primary colour with a promotion and in the hint colour
    // without.
    p->promoIcon->setPixmap(appIconBadge(AppIcon::Tag, promoColor, 30));
    p->promo->setStyleSheet(promo ? QStringLiteral("#cartPromoBox { background: #ECFDF5; border: 1px solid %1; "
                                                   "border-radius: 10px; }")
                                        .arg(kCartAccent)
                                  : QStringLiteral("#cartPromoBox { background: #F9FAFB; border: 1px solid #E5E7EB; "
                                                   "border-radius: 10px; }"));
    if (promo) {
        // Cut to the room the box really has, with the whole text as tooltip.
        p->promoName->setFullText(promo->name);
        p->promoName->setStyleSheet(QStringLiteral("font-weight: 700;"));
        // A promotion without a description gets a fixed text, so the second line is not blank.
        const QString description = promo->description.isEmpty() ? cartPanelText("cartPromoApplied") : promo->description;
        p->promoDescription->setFullText(description);
        p->promoDescription->show();
    } else {
        p->promoName->setFullText(cartPanelText("cartChoosePromo"));
        p->promoName->setStyleSheet(QStringLiteral("color: #6B7280;"));
        p->promoDescription->hide();
    }
    // The clear button exists for an applied promotion alone.
    p->promoClear->setVisible(promo.has_value());

    // Payment rows, split toggle and add link.
    rebuildPaymentRows();
    const bool split = m_state->isSplitPayment;
    // One row shows whole; several scroll within 150 px.
    const QWidget* rowsContent = p->rowsScroll->widget();
    // Read after the rows were rebuilt, because it measures their content. One row gets its
    // natural height plus the frame at top and bottom, and at least 50 px.
    const int oneRow = std::max(50, (rowsContent ? rowsContent->sizeHint().height() : 0) + 2 * p->rowsScroll->frameWidth());
    // Outside split mode both limits are the same and fix the height. In split mode the area may
    // be anything up to 150 px and scrolls beyond that.
    p->rowsScroll->setMinimumHeight(split ? 0 : oneRow);
    p->rowsScroll->setMaximumHeight(split ? 150 : oneRow);
    p->split->setIcon(appIcon(split ? AppIcon::CheckCircle : AppIcon::Info,
                              split ? QColor(AppColors::primary) : QColor(AppColors::hint), 18));
    p->split->setStyleSheet(split ? QStringLiteral("QPushButton { color: %1; font-weight: 700; border: none; }").arg(kCartAccent)
                                  : QStringLiteral("QPushButton { color: #6B7280; border: none; }"));
    p->split->setChecked(split);
    // Methods that are not loaded yet and an empty list both leave nothing to add.
    p->addPayment->setVisible(split && m_state->paymentMethods && !m_state->paymentMethods->isEmpty());

    // Totals.
    const double rounding = cart_payment::saleRounding(m_state->payments, fees.total, typeOf);
    // The same sum as owed above, built from its parts because the rounding also gets a summary
    // row of its own.
    const double grand = fees.total + rounding;
    // The customer display shows the same Total.
    setState(m_container, cartRoundingProvider, lines.isEmpty() ? 0.0 : rounding);
    p->paidBox->setVisible(split);
    if (split) {
        // The balance counts as paid: 20,000 from it and rows of 30,000 and 50,000 make 100,000.
        double paid = m_state->balanceAmount;
        for (const order::OrderPayment& row : std::as_const(m_state->payments))
            paid += row.amount();
        // Uses the tolerant comparison, so typing 10,000 turns the box green for a total of
        // 10,000.40, which the whole-rupiah fields could not express.
        const bool matches = cart_payment::splitSettles(paid, grand);
        const QString color = matches ? QStringLiteral("#059669") : QStringLiteral("#EA580C");
        p->paidBox->setProperty("matches", matches);
        p->paidBox->setStyleSheet(QStringLiteral("#cartTotalPaidBox { background: %1; border-radius: 8px; }")
                                      .arg(matches ? QStringLiteral("#ECFDF5") : QStringLiteral("#FFF7ED")));
        p->paidAmount->setText(CurrencyFormatter::format(paid));
        p->paidAmount->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(color));
        // The balance is named separately only when it pays a part, as the paid sum above already
        // contains it.
        const bool showBalance = m_state->useBalance && m_state->balanceAmount > 0;
        p->paidBalance->setVisible(showBalance);
        p->paidBalance->setText(cartPanelText("cartPaidBalance") + CurrencyFormatter::format(m_state->balanceAmount)
                                + QLatin1Char(')'));
    }

    // Summary rows.
    while (QLayoutItem* item = p->summaryLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the layout it keeps its place until deleted: hidden now, it never lies
            // over the new rows.
            w->hide();
            // Deleted later, in case one of its events is still being handled.
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and the item does not own the widget, so the two
        // are disposed of separately. Spacings are items without a widget.
        delete item;
    }
    // Adds one line to the summary: label on the left, amount on the right. The object name tells
    // the rows apart, and the sign is kept, so discounts are passed in negative.
    auto addRow = [this](const QString& name, const QString& label, double amount) {
        auto* row = new QWidget(p->summary);
        row->setObjectName(name);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* l = new QLabel(label, row);
        l->setObjectName(QStringLiteral("summaryLabel"));
        l->setStyleSheet(QStringLiteral("color: #6B7280;"));
        l->setMinimumWidth(10);
        auto* a = new QLabel(CurrencyFormatter::format(amount), row);
        a->setObjectName(QStringLiteral("summaryAmount"));
        h->addWidget(l, 1);
        h->addWidget(a);
        p->summaryLayout->addWidget(row);
    };
    // The subtotal is held at 0 or above for display; the fees were worked out from the unchanged
    // value.
    addRow(QStringLiteral("summarySubtotal"), cartPanelText("cartSubtotal"), std::max(0.0, subtotal));
    if (fees.membershipDiscount > 0)
        addRow(QStringLiteral("summaryMembership"), cartPanelText("cartMemberDiscount"), -fees.membershipDiscount);
    if (fees.promotionDiscount > 0)
        addRow(QStringLiteral("summaryPromotion"), cartPanelText("cartPromoDiscount"), -fees.promotionDiscount);
    const QList<CartChargeRow> charges = cartChargeRows(fees, user);
    // Divider and spacing frame the charges and are left out together when there are none.
    if (!charges.isEmpty())
        p->summaryLayout->addWidget(cartDivider(p->summary));
    for (const CartChargeRow& charge : charges)
        addRow(charge.name, charge.label, charge.amount);
    if (!charges.isEmpty())
        p->summaryLayout->addSpacing(8);
    // Zero with a card or digital row or when the total is already even; otherwise it is shown as
    // a deduction, -45 for a total of 12,345.
    if (rounding != 0)
        addRow(QStringLiteral("summaryRounding"), cartPanelText("cartRounding"), rounding);

    p->total->setText(cartPanelText("cartTotal") + QStringLiteral(": ") + CurrencyFormatter::format(grand));
    // While the sale is in flight the arc replaces the text, and the disabled button refuses
    // another click.
    if (m_state->isProcessing) {
        p->pay->setEnabled(false);
        p->pay->setText(QString());
        p->pay->setIcon(cartProgressIcon());
    } else {
        p->pay->setEnabled(true);
        p->pay->setIcon(QIcon());
        // With 100,000 to pay and 30,000 from the balance the button reads 70,000. If the balance
        // covers the whole sum, there is no rest and the plain checkout text is used.
        const bool rest = m_state->useBalance && m_state->balanceAmount > 0 && grand > m_state->balanceAmount;
        p->pay->setText(rest ? cartPanelText("cartPayRest") + CurrencyFormatter::format(grand - m_state->balanceAmount)
                             : cartPanelText("cartCheckout"));
    }
    // During a sale the button has no text, so a screen reader gets the checkout label instead.
    p->pay->setAccessibleName(p->pay->text().isEmpty() ? cartPanelText("cartCheckout") : p->pay->text());
    // Called after both texts are set, since it measures them; a longer amount can move the button
    // below without the panel changing its size.
    cartPlaceTotalRow(p->totalRow, p->bottom, p->total, p->pay);
    // Set here too, as this function also runs without redrawHeader.
    m_payAction->setEnabled(!lines.isEmpty() && !m_state->isProcessing);
}

// Makes the payment rows anew when their structure differs: the split mode, the customer, the live
// flag, the methods or the method of a row.
void CartView::rebuildPaymentRows()
{
    const bool customer = m_container.read(selectedCustomerProvider).has_value();
    const std::optional<User>& user = m_container.read(currentUserProvider);
    const bool live = user && user->store() && user->store()->isXenditLive();
    const bool split = m_state->isSplitPayment;
    // Amounts are left out of the key on purpose of the typing: a digit changes an amount and
    // triggers a redraw, and a rebuild at that point would take the focus and the cursor out of
    // the field.
    QString key = QStringLiteral("%1|%2|%3|").arg(split).arg(customer).arg(live);
    if (m_state->paymentMethods)
        for (const PaymentMethod& m : *m_state->paymentMethods)
            key += QString::number(m.id()) + m.name() + m.type() + QLatin1Char(',');
    key += QLatin1Char('|');
    // The list of method ids also gives away an added or removed row, because its length changes.
    for (const order::OrderPayment& row : std::as_const(m_state->payments))
        key += QString::number(row.paymentMethodId()) + QLatin1Char(',');
    if (key == m_rowsKey && p->rows)
        return;
    m_rowsKey = key;

    // The amount fields outlive the rows they sit in.
    for (QLineEdit* field : std::as_const(m_amountFields)) {
        // Moved to the panel before the old content goes, since QScrollArea deletes its former
        // widget together with the children. The list would then hold dangling pointers.
        field->hide();
        field->setParent(this);
    }
    if (p->rows) {
        p->rows->hide();
        p->rows->deleteLater();
    }
    p->rows = new QWidget;
    auto* column = new QVBoxLayout(p->rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Before the methods are loaded the list is empty, and the pickers are built with nothing to
    // offer.
    const QList<PaymentMethod> all = m_state->paymentMethods.value_or(QList<PaymentMethod>());
    for (int i = 0; i < m_state->payments.size(); ++i) {
        // Worked out for each row separately: in split mode a method used by another row is
        // missing here, while the row's own stays.
        QList<PaymentMethod> offered;
        for (const PaymentMethod& m : all)
            if (cart_payment::isOfferedTo(m, m_state->payments, i, split, customer))
                offered.append(m);
        // The callback keeps the row's index. That is sound because adding or removing a row
        // changes the key and so replaces the pickers and their callbacks.
        auto* picker = new PaymentSelectionWidget(
            offered, m_state->payments[i].paymentMethodId(),
            [this, i](qint64 id) { choosePaymentMethod(i, id); }, live, p->rows);
        picker->setProperty("row", i);
        // Passed on as this panel's own signal, so closing the picker's sheet is reported in the
        // same way as closing a dialog.
        connect(picker, &PaymentSelectionWidget::sheetClosed, this, &CartView::dialogClosed);
        auto* line = new QHBoxLayout;
        line->addWidget(picker, 1);
        // The last remaining row gets no remove button, so a sale keeps at least one.
        if (split && m_state->payments.size() > 1) {
            auto* remove = new QToolButton(p->rows);
            remove->setObjectName(QStringLiteral("cartRemovePayment"));
            remove->setIcon(appIcon(AppIcon::Close, QColor(AppColors::error), 16));
            remove->setAccessibleName(cartPanelText("cartRemoveRow"));
            remove->setToolTip(cartPanelText("cartRemoveRow"));
            remove->setAutoRaise(true);
            connect(remove, &QToolButton::clicked, this, [this, i] { removePayment(i); });
            line->addWidget(remove);
        }
        column->addLayout(line);
        // Outside split mode no amount is typed, and the field stays hidden with the panel as its
        // parent.
        if (split && i < m_amountFields.size()) {
            auto* amount = new QHBoxLayout;
            auto* label = new QLabel(QStringLiteral("Rp"), p->rows);
            QLineEdit* field = m_amountFields[i];
            field->setParent(p->rows);
            // Changing the parent hides a widget, so it has to be shown again.
            field->show();
            label->setBuddy(field);
            auto* remaining = new QPushButton(cartPanelText("cartRemaining"), p->rows);
            remaining->setObjectName(QStringLiteral("cartRemaining"));
            remaining->setAutoDefault(false);
            AppTheme::markTextButton(remaining);
            // Works on the index and not on the field, like the picker above.
            connect(remaining, &QPushButton::clicked, this, [this, i] { fillRemaining(i); });
            amount->addWidget(label);
            amount->addWidget(field, 1);
            amount->addWidget(remaining);
            column->addLayout(amount);
        }
    }
    column->addStretch();
    // The scroll area owns the rows from here on. The content is complete by now, so its size can
    // be taken over directly.
    p->rowsScroll->setWidget(p->rows);
    // setWidget() fills the content with the window colour; the rows sit on the white panel.
    p->rows->setAutoFillBackground(false);
    orderTabChain();
}

// ---- Payment rows

QLineEdit* CartView::makeAmountField(double amount)
{
    // Made hidden and owned by the panel; rebuildPaymentRows moves it into its row when split mode
    // needs it.
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("cartAmountField"));
    field->setAccessibleName(cartPanelText("cartAmount"));
    field->setPlaceholderText(cartPanelText("cartAmount"));
    // An amount of 0 leaves the field empty, so the placeholder shows and the cashier need not
    // delete a zero.
    field->setText(amount > 0 ? cart_payment::amountFieldText(amount) : QString());
    field->hide();
    AmountInputFormatter::withoutSymbol().attachWithReason(field, AmountInputFormatter::Place::InField);
    // The text as the field shows it once regrouped ("1.5250" typed becomes "15.250").
    connect(field, &QLineEdit::textEdited, this, [this, field] {
        // Looked up at the time of typing and not captured, because positions shift: with three
        // rows, removing the middle one turns the third field's index from 2 into 1.
        const int i = int(m_amountFields.indexOf(field));
        // A field that has left the list and waits for deletion gives -1.
        if (i < 0 || i >= m_state->payments.size())
            return;
        // Only the amount is replaced, and the row keeps its method. Text that cannot be read
        // counts as 0.
        m_state->payments[i] = m_state->payments[i].copyWith({.amount = cart_payment::readAmountText(field->text())});
        m_state->notifyChanged();
    });
    return field;
}

// Brings the fields in line with the payment rows. With reset all are replaced and take their
// amounts from the rows; without it only the number is matched at the end of the list, and
// existing fields keep their text.
void CartView::syncAmountFields(bool reset)
{
    if (reset) {
        for (QLineEdit* field : std::as_const(m_amountFields))
            field->deleteLater();
        m_amountFields.clear();
        // Clearing the key forces the rows to be rebuilt. The new rows may use the same methods as
        // the old ones, and the fresh fields would then not be placed.
        m_rowsKey.clear();
    }
    while (m_amountFields.size() > m_state->payments.size())
        m_amountFields.takeLast()->deleteLater();
    // The size of the list is the index of the first row without a field, so each round takes the
    // next row's amount.
    while (m_amountFields.size() < m_state->payments.size())
        m_amountFields.append(makeAmountField(m_state->payments[m_amountFields.size()].amount()));
}

// Null for a row out of range, so callers test the result.
QLineEdit* CartView::amountField(int row) const
{
    return row >= 0 && row < m_amountFields.size() ? m_amountFields[row] : nullptr;
}

// An id that is not among the loaded methods changes nothing.
void CartView::choosePaymentMethod(int row, qint64 methodId)
{
    if (row < 0 || row >= m_state->payments.size() || !m_state->paymentMethods)
        return;
    for (const PaymentMethod& m : *m_state->paymentMethods) {
        if (m.id() != methodId)
            continue;
        // Method and id are set together: the rules compare rows by id but read the type from the
        // method, and the two must not differ.
        m_state->payments[row] = m_state->payments[row].copyWith({.paymentMethod = m, .paymentMethodId = m.id()});
        m_state->notifyChanged();
        return;
    }
}

// Switching on adds a second row with amount 0 if there is just one; switching off keeps the first
// row and discards the others along with their amounts.
void CartView::toggleSplit()
{
    m_state->isSplitPayment = !m_state->isSplitPayment;
    if (m_state->isSplitPayment && m_state->payments.size() < 2) {
        const std::optional<PaymentMethod> method =
            cart_payment::secondSplitMethod(m_state->paymentMethods.value_or(QList<PaymentMethod>()), m_state->payments);
        // Without loaded methods no row can be added, and split mode starts with the rows there
        // are.
        if (method) {
            m_state->payments.append(order::OrderPayment(method->id(), 0, {.paymentMethod = *method}));
            m_amountFields.append(makeAmountField(0));
        }
    } else if (!m_state->isSplitPayment && m_state->payments.size() >= 2) {
        // Rows and fields are taken off their ends in step, so the first row stays paired with the
        // first field.
        while (m_state->payments.size() > 1) {
            m_state->payments.removeLast();
            m_amountFields.takeLast()->deleteLater();
        }
    }
    // Sent once both lists agree again, as the redraw pairs them by index.
    m_state->notifyChanged();
}

void CartView::addPayment()
{
    const bool customer = m_container.read(selectedCustomerProvider).has_value();
    const std::optional<PaymentMethod> method = cart_payment::nextFreeMethod(
        m_state->paymentMethods.value_or(QList<PaymentMethod>()), m_state->payments, customer);
    // Said only when the button is pressed; the rows stay as they are.
    if (!method) {
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(cartPanelText("cartAllMethodsUsed"));
        return;
    }
    // The new row starts at 0, so the paid sum does not move until the cashier types or uses
    // "Remaining".
    m_state->payments.append(order::OrderPayment(method->id(), 0, {.paymentMethod = *method}));
    m_amountFields.append(makeAmountField(0));
    m_state->notifyChanged();
}

void CartView::removePayment(int row)
{
    if (row < 0 || row >= m_state->payments.size())
        return;
    m_state->payments.removeAt(row);
    // The field at the same index goes too; taking the last one instead would shift the typed
    // amounts to other rows.
    if (row < m_amountFields.size())
        m_amountFields.takeAt(row)->deleteLater();
    m_state->notifyChanged();
}

void CartView::fillRemaining(int row)
{
    if (row < 0 || row >= m_state->payments.size())
        return;
    // The fees are read anew, so the amount follows the cart and the promotion of this moment.
    const CartFees fees = readCartFees(m_container, m_container.read(cartProvider).totalAmount());
    const double rest = cart_payment::remainingFor(m_state->payments, row, fees.total, m_state->balanceAmount,
                                                   [this](const order::OrderPayment& r) { return m_state->rowType(r); });
    // setText() does not send textEdited, so the field's handler stays silent and the amount is
    // written to the row below.
    if (QLineEdit* field = amountField(row))
        field->setText(cart_payment::amountFieldText(rest));
    // The row gets the exact rest and not the text read back, so a fraction of a rupiah is not
    // lost through the field.
    m_state->payments[row] = m_state->payments[row].copyWith({.amount = rest});
    m_state->notifyChanged();
}

// ---- Order type, table, customer and balance

void CartView::setOrderType(const QString& orderType)
{
    // Choosing take-away lets go of the table, since such an order has none; going back to dine-in
    // does not bring it back.
    m_state->orderType = orderType;
    if (orderType == QLatin1String("take_away"))
        m_state->selectedTable.reset();
    m_state->notifyChanged();
}

QCoro::Task<void> CartView::selectTable()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    // The tables belong to a branch, so without one there is no dialog to open.
    if (!user || !user->branchId())
        co_return;
    // The panel can be destroyed while the dialog is open. The pointer becomes null then, and
    // members must not be touched after the wait until it has been tested.
    QPointer<CartView> self(this);
    auto task = TableSelectionDialog::show(m_container, this, *user->branchId());
    const std::optional<TableModel> table = co_await std::move(task);
    if (!self)
        co_return;
    // Closing the dialog without a choice keeps the table chosen before.
    if (table) {
        m_state->selectedTable = table;
        m_state->notifyChanged();
    }
    // Sent whether or not something was chosen, as the dialog has closed in either case.
    Q_EMIT dialogClosed();
}

void CartView::onCustomerChanged()
{
    const std::optional<Customer>& customer = m_container.read(selectedCustomerProvider);
    // Customers are compared by id, so a refreshed record of the same person does not end the use
    // of the balance.
    const std::optional<qint64> id = customer ? std::optional<qint64>(customer->id()) : std::nullopt;
    // The balance used belongs to one customer: a change of customer (or none) ends it.
    if (id != m_customerId) {
        m_customerId = id;
        m_state->useBalance = false;
        m_state->balanceAmount = 0;
        // Belongs to the former customer. It is set to 0 at once, and the refresh started below
        // finds the new figure.
        m_state->unsentDeposit = 0;
        m_balanceField->clear();
        // What this till's unsent sales take of the new customer's deposit.
        auto refresh = m_state->refreshUnsentDeposit();
        Q_UNUSED(refresh);
    }
    // A deposit is the customer's: without one the row pays by the default method again.
    if (!customer)
        m_state->dropDepositRows();
    m_state->notifyChanged();
}

void CartView::toggleBalance()
{
    const std::optional<Customer>& customer = m_container.read(selectedCustomerProvider);
    if (!customer)
        return;
    m_state->useBalance = !m_state->useBalance;
    // Switching on uses as much as possible: with 50,000 left and 30,000 owed it takes 30,000,
    // with 20,000 left it takes 20,000. The cashier can lower it in the field.
    if (m_state->useBalance) {
        const CartFees fees = readCartFees(m_container, m_container.read(cartProvider).totalAmount());
        m_state->balanceAmount = cart_payment::cappedBalance(m_state->depositLeft(*customer), m_state->payments, fees.total,
                                                             [this](const order::OrderPayment& r) { return m_state->rowType(r); });
        // Writing to the field does not call onBalanceEdited, which listens to typing alone.
        m_balanceField->setText(cart_payment::amountFieldText(m_state->balanceAmount));
    } else {
        m_state->balanceAmount = 0;
        m_balanceField->clear();
    }
    // A deposit is the customer's: without one the row pays by the default method again.
    if (!customer)
        m_state->dropDepositRows();
    m_state->notifyChanged();
}

void CartView::onBalanceEdited(const QString& text)
{
    const std::optional<Customer>& customer = m_container.read(selectedCustomerProvider);
    if (!customer)
        return;
    // The text as the field shows it once regrouped, not the keys as they came.
    Q_UNUSED(text);
    // An empty field or text that cannot be read counts as 0, so no balance is used but the toggle
    // stays on.
    const double typed = cart_payment::readAmountText(m_balanceField->text());
    const CartFees fees = readCartFees(m_container, m_container.read(cartProvider).totalAmount());
    // Neither more than the customer holds nor more than the customer owes.
    const double cap = cart_payment::cappedBalance(m_state->depositLeft(*customer), m_state->payments, fees.total,
                                                   [this](const order::OrderPayment& r) { return m_state->rowType(r); });
    // The field is rewritten only when the amount is too high. Otherwise the text is left as
    // typed, which keeps the cursor where it is.
    if (typed > cap) {
        m_balanceField->setText(cart_payment::amountFieldText(cap));
        m_state->balanceAmount = cap;
    } else {
        m_state->balanceAmount = typed;
    }
    m_state->notifyChanged();
}

// Selects the customer directly if the search finds exactly one; with none or several the
// selection sheet opens instead. The text is taken by value, so it lives through the wait.
QCoro::Task<void> CartView::handleCustomerQuickSearch(QString text)
{
    if (text.isEmpty())
        co_return;
    QPointer<CartView> self(this);
    auto repository = m_container.read(customerRepositoryProvider);
    auto task = repository->getCustomers(2, text);
    const Result<QList<Customer>> found = co_await std::move(task);
    if (!self)
        co_return;
    // A failed search is reported and does not open the sheet; the typed text stays for another
    // try.
    if (!found) {
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(found.error(), SnackBarKind::Error);
        co_return;
    }
    if (found->size() == 1) {
        const Customer customer = found->first();
        // The listener on this provider does the rest, from the balance to the redraw.
        setState(m_container, selectedCustomerProvider, std::optional<Customer>(customer));
        m_customerSearch->clear();
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(SnackBarOptions{
                .text = cartPanelText("cartCustomerSelectedBefore") + customer.name()
                        + cartPanelText("cartCustomerSelectedAfter"),
                .kind = SnackBarKind::Success,
                .durationMs = 1000});
        co_return;
    }
    auto sheet = openCustomerSheet();
    // The sheet's own coroutine sends dialogClosed, so it is not repeated here.
    co_await std::move(sheet);
}

// Takes no answer from the sheet; a changed customer arrives through the listener on the selected
// customer.
QCoro::Task<void> CartView::openCustomerSheet()
{
    QPointer<CartView> self(this);
    auto task = CustomerSelectionSheet::show(m_container, this);
    co_await std::move(task);
    if (self)
        Q_EMIT self->dialogClosed();
}

QCoro::Task<void> CartView::choosePromotion()
{
    QPointer<CartView> self(this);
    // The subtotal is fixed at the moment the sheet opens.
    const double subtotal = m_container.read(cartProvider).totalAmount();
    auto task = PromotionSelectionSheet::show(m_container, this, subtotal);
    const std::optional<promotion::Promotion> chosen = co_await std::move(task);
    if (!self)
        co_return;
    // Closing the sheet without a choice leaves the applied promotion as it was; removing one is
    // the clear button's job.
    if (chosen)
        m_container.read(appliedPromotionActionsProvider)->setPromotion(*chosen);
    Q_EMIT dialogClosed();
}

// ---- Line dialogs

QCoro::Task<void> CartView::showQuantityInputDialog(CartItem line)
{
    if (line.serialNumber())
        co_return;  // one serial, one item
    QPointer<CartView> self(this);
    const std::optional<User> user = m_container.read(currentUserProvider);
    // The same rule that made the quantity a button on the card.
    const bool weightMode = cartIsLaundry(user) || line.product().isWeighable();
    auto repository = m_container.read(productRepositoryProvider);
    auto unitsTask = repository->getProductUnits(line.product().id());
    // The units are fetched before the dialog exists, so it opens a moment after the click. If
    // they cannot be read, it opens with an empty list and the quantity can still be changed.
    const Result<QList<ProductUnit>> units = co_await std::move(unitsTask);
    if (!self)
        co_return;
    auto* dialog = new QuantityInputDialog(line.product().name(), line.quantity(),
                                           units ? *units : QList<ProductUnit>(), line.selectedUnit(), weightMode, this);
    // The lambda reads the dialog's values when it is accepted; a dismissed dialog gives no
    // answer, and the line stays as it is.
    auto show = showDialog(dialog, [](QuantityInputDialog& d) {
        return std::make_pair(d.quantity(), d.unit());
    });
    const auto answer = co_await std::move(show);
    if (!self)
        co_return;
    if (answer) {
        const double quantity = answer->first;
        const std::optional<ProductUnit>& unit = answer->second;
        // Read after the waits, as the provider may hold another notifier than at the start.
        CartNotifier& cart = m_container.read(cartProvider);
        // No unit chosen counts as no change of unit.
        const bool sameUnit = !unit || (line.selectedUnit() && line.selectedUnit()->id() == unit->id());
        auto quantityTask = cart.updateQuantity(line, quantity);
        if (sameUnit) {
            co_await std::move(quantityTask);
        } else {
            // The quantity first, then the unit: a line the unit change merges into carries the sum.
            auto unitTask = cart.updateUnit(line, *unit);
            // Both changes were started above, in that order; here their ends are awaited.
            co_await std::move(quantityTask);
            co_await std::move(unitTask);
        }
        if (!self)
            co_return;
    }
    Q_EMIT dialogClosed();
}

QCoro::Task<void> CartView::showUpdateNoteDialog(CartItem line)
{
    QPointer<CartView> self(this);
    auto* dialog = new NoteDialog(line.note().value_or(QString()), this);
    auto show = showDialog(dialog, [](NoteDialog& d) { return d.note(); });
    const std::optional<QString> note = co_await std::move(show);
    if (!self)
        co_return;
    // A cancelled dialog and an emptied note are different answers: the first keeps the old note,
    // the second passes on an empty text.
    if (note) {
        auto task = m_container.read(cartProvider).updateNote(line, *note);
        co_await std::move(task);
        if (!self)
            co_return;
    }
    Q_EMIT dialogClosed();
}

QCoro::Task<void> CartView::clearCartAfterConfirmation()
{
    // An empty cart is not worth a question; the shortcut can arrive in that state.
    if (m_container.read(cartProvider).state().isEmpty())
        co_return;
    QPointer<CartView> self(this);
    auto ask = showConfirmDialog(this, cartPanelText("cartClear"), cartPanelText("cartClearMessage"),
                                 cartPanelText("cartClearConfirm"), cartPanelText("cartCancel"), true);
    const bool yes = co_await std::move(ask);
    if (!self)
        co_return;
    if (yes) {
        // The cart is emptied first, so the reset of the payment rows that follows already finds
        // no lines.
        m_container.read(cartProvider).clearCart();
        // The payment rows and split were for those lines: the next sale starts afresh.
        m_state->resetPaymentRows();
    }
    Q_EMIT dialogClosed();
}

// ---- Holding and resuming

QCoro::Task<void> CartView::holdOrder()
{
    // Checked here although button and action are disabled then, because the coroutine can be
    // started before the next redraw.
    if (m_state->isProcessing || m_container.read(cartProvider).state().isEmpty())
        co_return;
    QPointer<CartView> self(this);
    const AppLocalizations& l10n = AppLocalizations::current();
    auto* dialog = new HoldOrderDialog(defaultHoldName(l10n, appClock().now()), this);
    auto show = showDialog(dialog, [](HoldOrderDialog& d) { return d.name(); });
    const std::optional<QString> answer = co_await std::move(show);
    if (!self)
        co_return;
    if (answer) {
        CartNotifier& cart = m_container.read(cartProvider);
        // An empty name takes the default, worked out again, so it carries the minute of saving:
        // at 14:05 it is "Order #5". The dialog may have shown an earlier minute as its hint.
        const QString name = answer->isEmpty() ? defaultHoldName(l10n, appClock().now()) : *answer;
        // A self-order loaded for payment stays with the held cart, and so does the branch whose
        // prices, taxes and fee it was put together with.
        const std::optional<User> user = m_container.read(currentUserProvider);
        const std::optional<qint64> branchId = user ? user->branchId() : std::nullopt;
        const QString branchName = user && user->branch() ? user->branch()->name() : QString();
        // Has to come before clearCart() below: the held order takes the lines and the loaded
        // transaction from the cart, and the type and table from the state.
        m_container.read(pendingOrdersProvider)
            .add(PendingOrder(cart.state(), m_state->orderType, m_state->selectedTable, appClock().now(), name,
                              cart.loadedTransactionId(), branchId, branchName));
        cart.clearCart();
        // The next order starts as dine-in without a table.
        m_state->selectedTable.reset();
        m_state->orderType = QStringLiteral("dine_in");
        m_state->notifyChanged();
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(cartPanelText("cartHeld"), SnackBarKind::Success);
    }
    Q_EMIT dialogClosed();
}

// Shows the held orders and puts the chosen one into the cart. The held order is removed from the
// list only after its lines have been taken over, so a refusal or a failure at an earlier step
// leaves it there.
QCoro::Task<void> CartView::showPendingOrders()
{
    if (m_state->isProcessing)
        co_return;
    QPointer<CartView> self(this);
    auto task = PendingOrdersDialog::show(m_container, this);
    const std::optional<PendingOrder> held = co_await std::move(task);
    if (!self)
        co_return;
    // Resumed in another branch it would be sold at that branch's prices and charges, under its
    // books: it waits for its own branch.
    if (held && held->branchId()) {
        const std::optional<User> user = m_container.read(currentUserProvider);
        // Without a user the branch is unknown, and the order is refused as well. An order held
        // without a branch id skips this check.
        if (!user || user->branchId() != held->branchId()) {
            // If no name was stored with the order, the message falls back on the number, as in
            // "branch #3".
            const QString branch = held->branchName().isEmpty()
                                       ? cartPanelText("cartHeldBranch").arg(*held->branchId())
                                       : held->branchName();
            if (auto* messenger = ScaffoldMessenger::of(this))
                messenger->showSnackBar(cartPanelText("cartResumeOtherBranch").arg(branch), SnackBarKind::Error);
            Q_EMIT dialogClosed();
            co_return;
        }
    }
    if (held) {
        CartNotifier& cart = m_container.read(cartProvider);
        bool go = true;
        // The lines in the cart would be lost: ask first.
        if (!cart.state().isEmpty()) {
            auto ask = showConfirmDialog(this, cartPanelText("cartResumeTitle"), cartPanelText("cartResumeMessage"),
                                         cartPanelText("cartResumeConfirm"), cartPanelText("cartCancel"), true);
            // "No" leaves both carts untouched: the present lines stay and the held order remains
            // in the list.
            go = co_await std::move(ask);
            if (!self)
                co_return;
        }
        if (go) {
            // Charged at today's prices, as the back office books the sale; the changes are said.
            QCoro::Task<HeldCartAtTodaysPrices> pricing = heldCartAtTodaysPrices(m_container, held->items());
            const HeldCartAtTodaysPrices priced = co_await std::move(pricing);
            if (!self)
                co_return;
            // The cart is read again instead of using the reference from above, because the waits
            // in between may have brought another notifier.
            auto replace = m_container.read(cartProvider).replaceLines(priced.lines);
            const VoidResult replaced = co_await std::move(replace);
            if (!self)
                co_return;
            // The order details follow only a successful replacement; otherwise the old lines
            // would get the held order's table and transaction.
            if (replaced) {
                CartNotifier& again = m_container.read(cartProvider);
                // Gives a self-order its transaction back, so that paying this cart pays that
                // order.
                again.setLoadedTransactionId(held->loadedTransactionId());
                // An order held without a type resumes as dine-in.
                m_state->orderType = held->orderType().value_or(QStringLiteral("dine_in"));
                m_state->selectedTable = held->table();
                m_container.read(pendingOrdersProvider).remove(held->id());
                m_state->notifyChanged();
                if (auto* messenger = ScaffoldMessenger::of(this)) {
                    // Changed prices are listed in one notice, joined by commas, which stays for
                    // 10 seconds to leave time to read it.
                    if (priced.changed.isEmpty()) {
                        messenger->showSnackBar(cartPanelText("cartResumed"), SnackBarKind::Success);
                    } else {
                        SnackBarOptions notice;
                        notice.text = cartPanelText("cartResumedNewPrices").arg(priced.changed.join(QStringLiteral(", ")));
                        notice.kind = SnackBarKind::Info;
                        notice.durationMs = 10000;
                        messenger->showSnackBar(notice);
                    }
                }
            } else if (auto* messenger = ScaffoldMessenger::of(this)) {
                messenger->showSnackBar(replaced.error(), SnackBarKind::Error);
            }
        }
    }
    Q_EMIT dialogClosed();
}

// ---- Checkout and kiosk orders (the state's actions)

QCoro::Task<void> CartView::runCheckout()
{
    // A second press during a sale ends here, so one cart is not paid twice.
    if (m_state->isProcessing)
        co_return;
    QPointer<CartView> self(this);
    auto task = m_state->checkout();
    co_await std::move(task);
    // The panel may be gone after the sale, since the success callback given to the constructor
    // can take the cashier elsewhere.
    if (self)
        Q_EMIT self->dialogClosed();
}

QCoro::Task<void> CartView::runKioskSearch()
{
    // A kiosk order would replace the cart whose payment is under way, so the search waits until
    // the sale is done.
    if (m_state->isProcessing)
        co_return;
    QPointer<CartView> self(this);
    auto task = m_state->showKioskOrderSearch();
    co_await std::move(task);
    if (self)
        Q_EMIT self->dialogClosed();
}
