/*
 * Takes a kiosk cart through checkout: the customer chooses order type, table and payment, the
 * order is placed, paid online if so chosen, and a ticket is printed. The choices live in a few
 * fields; handlers change them and call refresh(), which writes them to the widgets. An order that
 * the back office took is noted in a slot shared with the opener, so a later try pays it instead
 * of placing another. The work runs in coroutines that may outlast the dialog, so they check
 * liveness flags after waiting, before they touch members.
 */
#include "features/self_order/presentation/checkout_dialog.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/order/presentation/order_number_text.h"
#include "features/printer/presentation/print_outcome_notice.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/self_order/presentation/kiosk_panels.h"
#include "features/self_order/presentation/kiosk_payment_dialog.h"
#include "features/self_order/presentation/kiosk_texts.h"
#include "features/table/data/table_repository.h"
#include "l10n/app_localizations.h"

const Provider<KioskTicketPrinter> kioskTicketPrinterProvider(QStringLiteral("kioskTicketPrinterProvider"), [](Ref& ref) {
    // The function holds the service by shared pointer, so whoever keeps a copy of the function
    // also keeps the printer alive while a ticket is under way.
    std::shared_ptr<ReceiptPrinterService> printer = ref.read(receiptPrinterProvider);
    return KioskTicketPrinter([printer](KioskTicketRequest request) { return printer->printKioskTicket(std::move(request)); });
});

namespace {

// Used for the order type and payment tiles and for the floor chips. The tint of a selected tile
// is a literal that does not follow kKioskAccent, so a new accent colour has to be entered here as
// well.
QString tileStyle(bool selected)
{
    const QString accent = AppTheme::colorName(kKioskAccent);
    return selected ? QStringLiteral("QPushButton { background: rgba(43,179,144,0.10); color: %1; border: 2px solid %1;"
                                     " border-radius: 14px; padding: 12px 16px; font-weight: 700; text-align: left; }")
                          .arg(accent)
                    : QStringLiteral("QPushButton { background: white; color: #374151; border: 1px solid #E5E7EB;"
                                     " border-radius: 14px; padding: 12px 16px; text-align: left; }"
                                     " QPushButton:disabled { color: #9CA3AF; background: #F9FAFB; }");
}

QPushButton* makeTile(const QString& text, AppIcon icon, const QString& name, QWidget* parent)
{
    auto* tile = new QPushButton(appIcon(icon, QColor(kKioskAccent), 24), text, parent);
    tile->setObjectName(name);
    tile->setCheckable(true);
    tile->setMinimumHeight(64);
    tile->setIconSize(QSize(24, 24));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // a tile the customer never touched.
    tile->setAutoDefault(false);
    return tile;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    return label;
}

} // namespace

// `placed` is the slot that carries an unpaid order from one checkout of a cart to the next, so
// the opener has to pass the same one again for the order to be continued. With a null slot the
// dialog makes its own, and m_placed can be dereferenced everywhere without a test.
CheckoutDialog::CheckoutDialog(ProviderContainer& container, const KioskCart& items, qint64 branchId,
                               std::function<void()> onSuccess, KioskPlacedOrderSlot placed, QWidget* parent)
    : QDialog(parent), m_container(container), m_items(items), m_branchId(branchId), m_onSuccess(std::move(onSuccess)),
      m_placed(placed ? std::move(placed) : std::make_shared<std::optional<KioskPlacedOrder>>())
{
    setObjectName(QStringLiteral("kioskCheckoutDialog"));
    setWindowTitle(kioskText("kioskReviewOrder"));
    setModal(true);
    setFixedWidth(500);
    if (m_placed->has_value()) {
        // The unpaid order of this cart keeps its type and table.
        _orderType = (*m_placed)->orderType;
        _selectedTable = (*m_placed)->table;
    }
    // Has to come before refresh() and _loadData(), which write to the widgets created here.
    build();
    // The payment tiles follow the signed-in user's store.
    m_container.listen(currentUserProvider, this, [this] { refresh(); });
    // Shows the dialog's first state without waiting for the tables; _loadData() refreshes again
    // when they arrive.
    refresh();
    _loadData();
}

// The coroutines hold their own copy of this shared flag, so they can still read it after the
// dialog is gone and stop before touching a member.
CheckoutDialog::~CheckoutDialog()
{
    *m_alive = false;
}

// Both accept() and reject() end here, so every usual way of closing sets the flag. It is needed
// beside m_alive because a closed dialog may still exist: a running submit must then neither show
// errors nor open the payment. Set before the base call, whose signals may already lead to code
// that looks at it.
void CheckoutDialog::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

double CheckoutDialog::_total() const
{
    return m_items.total();
}

double CheckoutDialog::_itemCount() const
{
    return m_items.itemCount();
}

// Gives the tables on offer in the order of the box. The box's handler turns an index back into a
// table through this same list, so any change to the filter or the sort applies to both, and
// whoever changes the tables, the floors or the chosen floor has to call rebuildTableBox()
// afterwards.
QList<TableModel> CheckoutDialog::_filteredTables() const
{
    QList<TableModel> out;
    for (const TableModel& t : _tables) {
        if (t.type() != QLatin1String("table") || !t.isAvailable())
            continue;
        // The floor counts only when floors were loaded and one is chosen; under the chip for all
        // floors, or after a failed floor load, tables of any floor pass.
        if (!_floors.isEmpty() && _selectedFloor && t.floorId() != std::optional<qint64>(_selectedFloor->id()))
            continue;
        out.append(t);
    }
    // Ordinal order of the names: T10 before T2.
    std::stable_sort(out.begin(), out.end(),
                     [](const TableModel& a, const TableModel& b) { return QString::compare(a.name(), b.name(), Qt::CaseSensitive) < 0; });
    return out;
}

// Creates the widgets once and leaves whatever depends on the state to refresh(),
// rebuildFloorChips() and rebuildTableBox(). Header and footer stand outside the scroll area, so
// the total and the order button stay in view however long the body grows.
void CheckoutDialog::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 16, 12);
    auto* icon = new QLabel(header);
    icon->setPixmap(appIconBadge(AppIcon::History, QColor(kKioskAccent), 44));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(kioskText("kioskReviewOrder"), header);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("kioskCheckoutCount"));
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titles->addWidget(title);
    titles->addWidget(m_count);
    headerRow->addLayout(titles, 1);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("kioskCheckoutClose"));
    m_close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 24));
    m_close->setFixedSize(kKioskTouch, kKioskTouch);
    m_close->setAccessibleName(kioskText("kioskClose"));
    m_close->setToolTip(kioskText("kioskClose"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(m_close);
    outer->addWidget(header);

    m_header = header;
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    m_bodyWidget = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(12);
    column->addWidget(heading(kioskText("kioskDiningPreference"), body));
    auto* types = new QHBoxLayout;
    m_dineIn = makeTile(kioskText("kioskDineIn"), AppIcon::Kitchen, QStringLiteral("kioskDineInTile"), body);
    m_takeAway = makeTile(kioskText("kioskTakeAway"), AppIcon::Mall, QStringLiteral("kioskTakeAwayTile"), body);
    connect(m_dineIn, &QPushButton::clicked, this, [this] { chooseOrderType(QStringLiteral("dine_in")); });
    connect(m_takeAway, &QPushButton::clicked, this, [this] { chooseOrderType(QStringLiteral("take_away")); });
    types->addWidget(m_dineIn, 1);
    types->addWidget(m_takeAway, 1);
    column->addLayout(types);

    m_tableSection = new QWidget(body);
    m_tableSection->setObjectName(QStringLiteral("kioskTableSection"));
    auto* tables = new QVBoxLayout(m_tableSection);
    tables->setContentsMargins(0, 0, 0, 0);
    m_floorArea = new QWidget(m_tableSection);
    auto* floorColumn = new QVBoxLayout(m_floorArea);
    floorColumn->setContentsMargins(0, 0, 0, 0);
    floorColumn->addWidget(heading(kioskText("kioskFloor"), m_floorArea));
    auto* floorScroll = new QScrollArea(m_floorArea);
    floorScroll->setFrameShape(QFrame::NoFrame);
    floorScroll->setWidgetResizable(true);
    floorScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    floorScroll->setFixedHeight(kKioskTouch + 12);
    floorScroll->setAccessibleName(kioskText("kioskFloor"));
    m_floorRow = new QWidget(floorScroll);
    auto* floorRow = new QHBoxLayout(m_floorRow);
    floorRow->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the row; rebuildFloorChips() inserts the chips in front
    // of it, which keeps them to the left.
    floorRow->addStretch();
    floorScroll->setWidget(m_floorRow);
    floorColumn->addWidget(floorScroll);
    tables->addWidget(m_floorArea);
    auto* chooseLabel = heading(kioskText("kioskChooseTable"), m_tableSection);
    tables->addWidget(chooseLabel);
    // First shown when Dine In is chosen, with the tables loaded: sized to its longest name it
    // would push the dialog's body past its fixed width.
    m_tableBox = new ElidedComboBox(m_tableSection);
    m_tableBox->setObjectName(QStringLiteral("kioskTableBox"));
    m_tableBox->setPlaceholderText(kioskText("kioskSelectTable"));
    m_tableBox->setMinimumHeight(kKioskTouch);
    chooseLabel->setBuddy(m_tableBox);
    connect(m_tableBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The signal also fires when code fills or clears the box. Without this test a rebuild
        // would be taken for a choice by the customer and overwrite the selected table. An index
        // of -1 means that nothing is selected.
        if (m_fillingTables || index < 0)
            return;
        // Index and list agree because the box was filled from the same function; the size test
        // below guards the access all the same.
        const QList<TableModel> offered = _filteredTables();
        if (index < offered.size())
            chooseTable(offered.at(index));
    });
    tables->addWidget(m_tableBox);
    column->addWidget(m_tableSection);

    auto* rule = new QFrame(body);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    column->addWidget(rule);
    column->addWidget(heading(kioskText("kioskPaymentMethod"), body));
    m_cashier = makeTile(kioskText("kioskPayAtCashier"), AppIcon::Money, QStringLiteral("kioskCashierTile"), body);
    m_online = makeTile(kioskText("kioskPayOnline"), AppIcon::Qr, QStringLiteral("kioskOnlineTile"), body);
    connect(m_cashier, &QPushButton::clicked, this, [this] { choosePaymentType(QStringLiteral("cashier")); });
    connect(m_online, &QPushButton::clicked, this, [this] { choosePaymentType(QStringLiteral("online")); });
    column->addWidget(m_cashier);
    column->addWidget(m_online);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* footer = new QFrame(this);
    m_footer = footer;
    footer->setObjectName(QStringLiteral("kioskCheckoutFooter"));
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame selector would
    // draw the line above the labels in the footer too.
    footer->setStyleSheet(QStringLiteral("QFrame#kioskCheckoutFooter { border-top: 1px solid #E5E7EB; }"));
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(24, 12, 24, 20);
    // The charges as the till's cart panel lists them: the total is what the order costs.
    auto* summary = new QWidget(footer);
    // Left empty here; refresh() has fillKioskSummary() fill it with the charges of the cart.
    m_summary = new QVBoxLayout(summary);
    m_summary->setContentsMargins(0, 0, 0, 0);
    footerColumn->addWidget(summary);
    auto* totalRow = new QHBoxLayout;
    auto* caption = new QLabel(kioskText("kioskTotalAmount"), footer);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    m_total = new QLabel(footer);
    m_total->setObjectName(QStringLiteral("kioskCheckoutTotal"));
    m_total->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(AppTheme::colorName(kKioskAccent)));
    totalRow->addWidget(caption, 1);
    totalRow->addWidget(m_total);
    footerColumn->addLayout(totalRow);
    m_place = new QPushButton(appIcon(AppIcon::Forward, Qt::white, 20), kioskText("kioskPlaceOrder"), footer);
    m_place->setObjectName(QStringLiteral("kioskPlaceOrderButton"));
    m_place->setMinimumHeight(56);
    // Mirrors the button so that the arrow stands behind the text, not in front of it.
    m_place->setLayoutDirection(Qt::RightToLeft);
    m_place->setAutoDefault(false);
    m_place->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 14px;"
                                          " font-size: 16px; font-weight: 700; }"
                                          " QPushButton:disabled { background: #D1D5DB; color: #6B7280; }")
                               .arg(AppTheme::colorName(kKioskAccent)));
    connect(m_place, &QPushButton::clicked, this, [this] { _submitOrder(); });
    footerColumn->addWidget(m_place);
    outer->addWidget(footer);

}

// Sizes the dialog to its content, up to nine tenths of the usable screen height, and lets the
// body scroll beyond that. With 1000 pixels available the limit is 900; if header and footer take
// 250, a body of 800 gets 650 and scrolls, while one of 400 gets its 400. The body is given at
// least 120, and without a screen the limit is 900.
void CheckoutDialog::fitHeight()
{
    int limit = 900;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        limit = screen->availableGeometry().height() * 9 / 10;
    m_bodyWidget->adjustSize();
    const int chrome = m_header->sizeHint().height() + m_footer->sizeHint().height();
    const int body = m_bodyWidget->sizeHint().height();
    m_scroll->setMinimumHeight(std::max(120, std::min(body, limit - chrome)));
    setMaximumHeight(limit);
    adjustSize();
}

// Brings every state-dependent widget in line with the fields, except the floor chips and the
// table box, which have their own rebuild methods. Handlers therefore only set a field and call
// this. It may itself drop the payment choice, and it ends with fitHeight() because showing or
// hiding the table section changes the height of the body.
void CheckoutDialog::refresh()
{
    // Quantities can be fractional, and the count shows whole items only: 2.5 appears as 2.
    m_count->setText(QString::number(qint64(std::trunc(_itemCount()))) + kioskText("kioskItemsInCart"));
    fillKioskSummary(m_summary, m_items);
    m_total->setText(CurrencyFormatter::format(_total()));
    const bool dineIn = _orderType == QLatin1String("dine_in");
    m_dineIn->setChecked(dineIn);
    m_takeAway->setChecked(!dineIn);
    m_dineIn->setStyleSheet(tileStyle(dineIn));
    m_takeAway->setStyleSheet(tileStyle(!dineIn));
    // Once an order exists on the back office its type and table are what they are.
    const bool locked = m_placed->has_value();
    // With an order already placed, the tile of its type stays enabled and the other is disabled.
    // For a placed dine-in order the first test gives true and the second false.
    m_dineIn->setEnabled(!locked || dineIn);
    m_takeAway->setEnabled(!locked || !dineIn);
    m_tableSection->setVisible(dineIn);
    m_tableSection->setEnabled(!locked);
    m_floorArea->setVisible(!_floors.isEmpty());

    const std::optional<User>& user = m_container.read(currentUserProvider);
    // Online payment is offered only to a signed-in user whose store is live for it; a missing
    // user or store counts as not live.
    const bool live = user && user->store() && user->store()->isXenditLive();
    m_online->setVisible(live);
    // The user can change while the dialog is open. A choice whose tile has just been hidden must
    // not stay in force, so it is dropped and the order button goes grey until the customer
    // chooses again.
    if (!live && _paymentType == QLatin1String("online"))
        _paymentType.reset();
    const bool cashier = _paymentType == QLatin1String("cashier");
    const bool online = _paymentType == QLatin1String("online");
    // A click toggles a checkable button by itself, so a second press on the chosen payment tile
    // would leave it unchecked; setting the mark from the field puts it back.
    m_cashier->setChecked(cashier);
    m_online->setChecked(online);
    m_cashier->setStyleSheet(tileStyle(cashier));
    m_online->setStyleSheet(tileStyle(online));
    m_cashier->setIcon(appIcon(cashier ? AppIcon::CheckCircle : AppIcon::Money, QColor(kKioskAccent), 24));
    m_online->setIcon(appIcon(online ? AppIcon::CheckCircle : AppIcon::Qr, QColor(kKioskAccent), 24));

    // While a submit runs the button is disabled and shows an ellipsis, until finishSubmit()
    // brings it back.
    m_place->setEnabled(_paymentType.has_value() && !_isSubmitting);
    m_place->setText(_isSubmitting ? QStringLiteral("…") : kioskText("kioskPlaceOrder"));
    fitHeight();
}

// Replaces the chips with one for all floors and one for each loaded floor, marked by the current
// choice. Before any floor is loaded the row may hold the first chip alone, but refresh() hides
// the whole area then.
void CheckoutDialog::rebuildFloorChips()
{
    for (QPushButton* chip : m_floorChips) {
        // This often runs inside the click of one of these very chips, through chooseFloor(), so
        // the chip must not be deleted on the spot. deleteLater() waits for the event loop; hiding
        // and removing it now keeps the old chip from showing beside the new ones.
        chip->hide();
        m_floorRow->layout()->removeWidget(chip);
        chip->deleteLater();
    }
    m_floorChips.clear();
    auto* row = static_cast<QHBoxLayout*>(m_floorRow->layout());
    auto add = [&](std::optional<FloorModel> floor, const QString& label) {
        auto* chip = new QPushButton(label, m_floorRow);
        chip->setObjectName(QStringLiteral("kioskFloorChip"));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setMinimumHeight(kKioskTouch);
        // An empty floor stands for all floors, so that chip is the selected one exactly when no
        // floor is chosen.
        const bool selected = floor ? (_selectedFloor && _selectedFloor->id() == floor->id()) : !_selectedFloor;
        chip->setChecked(selected);
        chip->setStyleSheet(tileStyle(selected));
        connect(chip, &QPushButton::clicked, this, [this, floor] { chooseFloor(floor); });
        row->insertWidget(row->count() - 1, chip);
        m_floorChips.append(chip);
    };
    add(std::nullopt, kioskText("kioskAllFloors"));
    for (const FloorModel& floor : _floors)
        add(floor, floor.name());
}

// Fills the box from _filteredTables() and marks the chosen table by its id. A table no longer on
// offer leaves the index at -1, which shows the placeholder, while _selectedTable itself is not
// changed. The flag covers the whole refill, because clearing, adding and setting the index can
// each emit the signal that would otherwise call chooseTable().
void CheckoutDialog::rebuildTableBox()
{
    m_fillingTables = true;
    m_tableBox->clear();
    const QList<TableModel> offered = _filteredTables();
    int current = -1;
    for (int i = 0; i < offered.size(); ++i) {
        m_tableBox->addItem(offered.at(i).name(), offered.at(i).id());
        if (_selectedTable && _selectedTable->id() == offered.at(i).id())
            current = i;
    }
    // The chosen table shows only while it is offered.
    m_tableBox->setCurrentIndex(current);
    m_fillingTables = false;
}

void CheckoutDialog::chooseOrderType(const QString& type)
{
    if (m_placed->has_value())
        return;
    _orderType = type;
    refresh();
}

// Unlike the order type, the payment stays open to change after the order is placed. A customer
// whose online payment did not go through can turn to the cashier, and the next submit then skips
// both placing and paying and goes on to the ticket.
void CheckoutDialog::choosePaymentType(const QString& type)
{
    _paymentType = type;
    refresh();
}

void CheckoutDialog::chooseFloor(std::optional<FloorModel> floor)
{
    _selectedFloor = std::move(floor);
    // The chosen table may stand on another floor, so it is given up together with the old floor,
    // before the box is rebuilt from the new one.
    _selectedTable.reset();
    rebuildFloorChips();
    rebuildTableBox();
    refresh();
}

void CheckoutDialog::chooseTable(std::optional<TableModel> table)
{
    _selectedTable = std::move(table);
    refresh();
}

// Loads the tables and floors of the branch and always ends with loaded(), unless the dialog is
// gone by then. Without a token it runs to its end inside the constructor, where nobody can have
// connected to the signal yet; m_loaded still tells that it is over.
QCoro::Task<> CheckoutDialog::_loadData()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        m_loaded = true;
        emit loaded();
        co_return;
    }
    std::shared_ptr<TableRepository> tablesRepo = m_container.read(tableRepositoryProvider);
    std::shared_ptr<FloorRepository> floorsRepo = m_container.read(floorRepositoryProvider);
    // Both start at once.
    QCoro::Task<Result<RecordList<TableModel>>> tablesTask = tablesRepo->getTables(*token, m_branchId);
    // A QCoro task runs from the call on, not from the co_await, so this request is under way
    // before the first answer is awaited.
    QCoro::Task<Result<RecordList<FloorModel>>> floorsTask = floorsRepo->getFloors(*token, m_branchId);
    const Result<RecordList<TableModel>> tables = co_await std::move(tablesTask);
    const Result<RecordList<FloorModel>> floors = co_await std::move(floorsTask);
    // One test after both waits is enough, since no member is used between them.
    if (!*alive)
        co_return;
    // Each answer is taken on its own. If only the tables arrive, the floor area stays hidden and
    // the tables are offered without a floor filter.
    if (tables)
        _tables = *tables;
    if (floors) {
        _floors = *floors;
        std::stable_sort(_floors.begin(), _floors.end(),
                         [](const FloorModel& a, const FloorModel& b) { return a.level() < b.level(); });
    }
    // Chips and box come first, as refresh() then measures the body with them in it.
    rebuildFloorChips();
    rebuildTableBox();
    refresh();
    m_loaded = true;
    emit loaded();
}

void CheckoutDialog::showError(const QString& text)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = SnackBarKind::Error;
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
        messenger->showSnackBar(options);
}

// Ends a try that leaves the dialog open, so the customer can press the button again. The
// successful path does not come here: it emits submitFinished() itself and closes with the button
// still locked.
void CheckoutDialog::finishSubmit()
{
    _isSubmitting = false;
    refresh();
    emit submitFinished();
}

// Gives up the order noted in the slot and returns at once; cancelling on the back office goes on
// in the background, and a failure there is only logged. An empty or null slot is left alone.
void forgetKioskPlacedOrder(ProviderContainer& container, const KioskPlacedOrderSlot& placed)
{
    if (!placed || !placed->has_value())
        return;
    // Copied out first, because the reset below destroys them. The slot is emptied before any
    // request starts, so the next checkout places a new order whatever becomes of the cancelling.
    const self_order::KioskInvoiceSlot invoice = (*placed)->invoice;
    const QString transactionId = (*placed)->transactionId;
    placed->reset();
    // The coroutine gets its values as parameters, not captures: parameters are copied into its
    // frame, while captures would go with the temporary lambda at the end of this statement. The
    // container comes by reference, hence the flag tested after each wait.
    [](ProviderContainer& c, QString transactionId, self_order::KioskInvoiceSlot open) -> QCoro::Task<> {
        const std::shared_ptr<const bool> containerAlive = c.aliveFlag();
        // The order itself is cancelled (its invoices expire with it): left pending, it would be
        // payable at the cashier and cooked beside the one the next try places.
        const std::optional<QString> token = c.read(authTokenProvider);
        // Ids starting with LOCAL- are made up in _submitOrder() for orders kept on this device,
        // so the back office has no such order to cancel.
        if (token && !transactionId.isEmpty() && !transactionId.startsWith(QLatin1String("LOCAL-"))) {
            QCoro::Task<Result<QString>> cancelling = c.read(orderRepositoryProvider)->cancelOrder(*token, transactionId);
            const Result<QString> cancelled = co_await std::move(cancelling);
            if (!*containerAlive)
                co_return;
            if (cancelled) {
                // The invoice went with the order, so its slot is emptied and no separate request
                // is needed.
                if (open)
                    open->reset();
                co_return;
            }
            qWarning().noquote() << "Cancelling a kiosk order left unpaid failed: " + cancelled.error();
        }
        // Reached without a token, without an order id to cancel, or after a failed cancel. An
        // invoice still open is then closed by itself, so that at least it cannot be paid any
        // more.
        if (!open || !open->has_value())
            co_return;
        QCoro::Task<Result<bool>> expiring = self_order::expireKioskInvoice(c, open);
        const Result<bool> expired = co_await std::move(expiring);
        if (*containerAlive && !expired)
            qWarning().noquote() << "Closing the invoice of a kiosk order left unpaid failed: " + expired.error();
    }(container, transactionId, invoice);
}

// Runs one try from placing to ticket: place the order unless the slot already holds one, take the
// online payment if chosen, print, then empty the slot and report success. Early exits with the
// dialog still open go through finishSubmit(); when the dialog was closed or destroyed meanwhile,
// it simply stops, up to the point where the order has gone through.
QCoro::Task<> CheckoutDialog::_submitOrder()
{
    // Keeps a second press from placing the order twice while the first is still waiting.
    if (_isSubmitting || !_paymentType)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<const bool> containerAlive = m_container.aliveFlag();
    _isSubmitting = true;
    refresh();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        finishSubmit();
        co_return;
    }
    // Items, total and payment type are fixed here, before the first wait. A refresh() during a
    // wait may drop _paymentType, and this try must still go on as it began.
    const QList<CartItem> items = m_items.lines();
    const double total = _total();
    const bool online = _paymentType == QLatin1String("online");

    std::optional<KioskPlacedOrder> takenOffline;
    // Skipped when an earlier try already placed the order; that one is paid and printed below.
    if (!m_placed->has_value()) {
        std::shared_ptr<OrderRepository> orders = m_container.read(orderRepositoryProvider);
        const std::optional<qint64> tableId =
            _selectedTable ? std::optional<qint64>(_selectedTable->id()) : std::nullopt;
        // Taken now: the dialog may be gone when the answer comes.
        const KioskPlacedOrderSlot slot = m_placed;
        KioskPlacedOrder draft;
        draft.orderType = _orderType;
        draft.table = _selectedTable;
        draft.floorName = _selectedFloor ? std::optional<QString>(_selectedFloor->name()) : std::nullopt;
        // The charges the panel shows go with the order: its local copy and its upload carry them.
        const CartFees fees = m_items.fees();
        CreateOrderOptions charges;
        charges.membershipDiscount = fees.membershipDiscount;
        charges.promotionDiscount = fees.promotionDiscount;
        charges.taxPpn = fees.taxPpn;
        charges.taxPb1 = fees.taxPb1;
        charges.serviceFee = fees.serviceFee;
        // Three answers are possible: an error, which ends the try; a transaction id, which puts
        // the order into the slot; or success without an id, which means that it was only kept on
        // this device.
        QCoro::Task<Result<CreatedOrder>> placing = orders->placeOrder(*token, items, _orderType, tableId, charges);
        const Result<CreatedOrder> placed = co_await std::move(placing);
        if (!*containerAlive)
            co_return;
        // An order the back office took belongs to this cart from now on, also when the dialog
        // was closed meanwhile: the next checkout goes on with it instead of placing it twice.
        const QString transactionId = placed ? placed->answer.value(QStringLiteral("transaction_id")).toString() : QString();
        if (!transactionId.isEmpty()) {
            draft.transactionId = transactionId;
            *slot = draft;
        }
        // Comes after the slot is written on purpose: an order already taken has to be noted even
        // when nobody is left to pay it here.
        if (!*alive || m_closed)
            co_return;
        if (!placed) {
            finishSubmit();
            showError(placed.error());
            co_return;
        }
        if (transactionId.isEmpty()) {
            // Kept on this till for the next upload (under its client order id, so it is taken
            // once): the customer pays at the cashier, with a ticket and a number like any order.
            // The number is the one this till's kitchen display and status board show for it.
            draft.transactionId = placed->localOrderId ? QStringLiteral("LOCAL-") + QString::number(*placed->localOrderId)
                                                       : placed->clientOrderId.left(8).toUpper();
            // Local order 57 becomes LOCAL-57; without a local id, a client order id beginning
            // 3f2a9c1e gives 3F2A9C1E. This order is held apart from the slot, which stays empty,
            // so forgetKioskPlacedOrder() finds nothing to cancel.
            takenOffline = draft;
        }
    }
    // The slot is filled whenever takenOffline is empty: by an earlier try or a few lines above,
    // with no wait in between. A copy is taken because the slot may be emptied during the waits
    // that follow.
    const KioskPlacedOrder order = takenOffline ? *takenOffline : **m_placed;

    // An order kept on this device has no transaction on the back office to pay online, so it
    // skips the payment even if the customer chose online.
    if (online && !takenOffline) {
        // Noted while the customer pays: a kiosk stopped meanwhile says at its next opening what
        // became of this order.
        const std::shared_ptr<Preferences> prefs = m_container.read(preferencesProvider);
        prefs->setValue(QLatin1String(kKioskPendingPaymentPreference),
                        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("transaction_id"), order.transactionId},
                                                                    {QStringLiteral("total"), total}})
                                              .toJson(QJsonDocument::Compact)));
        auto* dialog = new self_order::KioskPaymentDialog(m_container, order.transactionId, total, this, order.invoice);
        QCoro::Task<int> paying = showDialog(dialog);
        const int result = co_await std::move(paying);
        // Removed whatever the result and even when the dialog is gone, so the note covers only
        // the time the payment was open. Hence it stands before the exit below.
        if (*containerAlive)
            prefs->remove(QLatin1String(kKioskPendingPaymentPreference));
        if (!*alive || !*containerAlive || m_closed)
            co_return;
        if (result != QDialog::Accepted) {
            // The order stays pending on the back office; the next try pays this one.
            finishSubmit();
            SnackBarOptions kept;
            kept.text = kioskText("kioskOrderKept");
            if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
                messenger->showSnackBar(kept);
            co_return;
        }
    }

    const std::optional<User>& user = m_container.read(currentUserProvider);
    KioskTicketRequest ticket;
    ticket.createdAt = appClock().now();
    ticket.floorName = order.floorName;
    ticket.isDineIn = order.orderType == QLatin1String("dine_in");
    ticket.isLaundry = user && user->store() && user->store()->systemType() == QLatin1String("laundry");
    // An online order gets here only after its payment was accepted; cashier orders and those kept
    // on this device are printed as unpaid.
    ticket.isPaid = online && !takenOffline;
    ticket.total = total;
    ticket.items = items;
    ticket.localizations = &AppLocalizations::current();
    ticket.tableName = order.table ? std::optional<QString>(order.table->name()) : std::nullopt;
    ticket.transactionId = order.transactionId;
    // The local copy keeps the printer service alive until the job ends, even if its provider is
    // dropped meanwhile.
    const KioskTicketPrinter print = m_container.read(kioskTicketPrinterProvider);
    // The order has gone through: closing the dialog while the ticket prints must not leave it
    // in the cart (or its payment open) for the next customer, so the ending below needs no dialog.
    const KioskPlacedOrderSlot slot = m_placed;
    const std::function<void()> onSuccess = m_onSuccess;
    // Becomes null if the parent widget is deleted while the ticket prints, where a plain pointer
    // would dangle.
    const QPointer<QWidget> host = parentWidget();
    ProviderContainer& container = m_container;
    PrintOutcome printed;
    // A thrown error is turned into a failed outcome, so that the steps below still run: a ticket
    // that does not print must not undo an order that has gone through.
    try {
        QCoro::Task<PrintOutcome> printing = print(std::move(ticket));
        printed = co_await std::move(printing);
    } catch (const std::exception& e) {
        printed = PrintOutcome::failure(QString::fromUtf8(e.what()));
        qDebug().noquote() << QStringLiteral("Printing failed: ") + printed.error;
    }
    if (!*containerAlive)
        co_return;
    // Emptied before the dialog closes and the callback runs, so a call to
    // forgetKioskPlacedOrder() from either finds no order and cannot cancel the finished one.
    slot->reset();
    // Closing may lead to the dialog's deletion, so from accept() on only the locals taken above
    // are used.
    if (*alive && !m_closed) {
        emit submitFinished();
        accept();
    }
    if (onSuccess)
        onSuccess();
    // The order is placed either way; a ticket that did not print is said. Without the way to the
    // printer settings: the kiosk faces customers, and the till's settings stay behind the
    // password that leaves it.
    if (printed.printed() && takenOffline) {
        SnackBarOptions notice;
        notice.text = kioskText("kioskOfflineReceived").arg(orderNumberText(order.transactionId));
        notice.background = QColor(0xFFF59E0B);
        notice.durationMs = 8000;
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(host))
            messenger->showSnackBar(notice);
    }
    if (!printed.printed()) {
        if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(host)) {
            SnackBarOptions notice = printOutcomeSnackBar(container, host, printed, true);
            notice.actionLabel.clear();
            notice.onAction = nullptr;
            messenger->showSnackBar(notice);
        }
    }
}
