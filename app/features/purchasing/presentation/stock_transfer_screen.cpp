/*
 * Lists stock transfers between branches, lets the user ship or receive them, and creates new
 * ones. The screen shows one TransferList at a time, built anew for each tab; the list fetches all
 * transfers, keeps its tab's side and draws a card for each. A card opens a read-only detail sheet
 * or starts a command that asks first, then writes, then reloads. The create sheet gathers two
 * branch ids and product lines, and its result or failure signal makes the screen reload the list
 * behind it. The waits are coroutines, so the code after one must first know that its widget still
 * exists.
 */
#include "features/purchasing/presentation/stock_transfer_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/purchasing/data/purchase_repository.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

namespace {

// Matches the status text exactly, case included: "shipped" is blue, while "Shipped" or an unknown
// status falls through to grey. transferStatusIcon tests the same three words, so a new status
// needs a case in both.
QColor transferStatusColor(const QString& status)
{
    if (status == QLatin1String("pending"))
        return QColor::fromRgba(purchasing_ui::kOrange);
    if (status == QLatin1String("shipped"))
        return QColor::fromRgba(purchasing_ui::kBlue);
    if (status == QLatin1String("received"))
        return QColor::fromRgba(purchasing_ui::kGreen);
    return QColor::fromRgba(purchasing_ui::kGrey);
}

// An unrecognised status gets the help icon, to go with the grey of transferStatusColor.
AppIcon transferStatusIcon(const QString& status)
{
    if (status == QLatin1String("pending"))
        return AppIcon::Clock;
    if (status == QLatin1String("shipped"))
        return AppIcon::Forward;
    if (status == QLatin1String("received"))
        return AppIcon::CheckCircle;
    return AppIcon::Help;
}

// A label over a branch name, both on one side.
QWidget* transferBranchInfo(const QString& label, const QString& name, Qt::Alignment align, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* l = new QLabel(label, box);
    l->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
    l->setAlignment(align);
    column->addWidget(l);
    auto* n = new QLabel(box);
    // buildCard finds the label inside the returned box by this name in order to attach the
    // eliding filter.
    n->setObjectName(QStringLiteral("branchName"));
    n->setStyleSheet(QStringLiteral("font-weight:bold;"));
    n->setAlignment(align);
    // An explicit minimum replaces the one QLabel derives from its text. Without it a long name
    // would hold the row at its full width and there would never be anything to elide.
    n->setMinimumWidth(40);
    // The label's own text is overwritten by the shortened one, so the whole name is kept in this
    // property for the filter to start from.
    n->setProperty("fullText", name);
    n->setText(name);
    n->setToolTip(name);
    column->addWidget(n);
    return box;
}

// Elides its text on one line to whatever width it gets.
class ElidedNameFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                // Starts from the stored full name on each resize, not from the text on show, so a
                // label that grows wider again gets its letters back.
                const QString full = label->property("fullText").toString();
                label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
            }
        // The event is only observed; passing it on lets the label handle its own resize as usual.
        return QObject::eventFilter(watched, event);
    }
};


QString transferLineCount(qsizetype n)
{
    return purchasingText("transferItemCount").arg(n);
}

} // namespace

// The stock hub's "Stock Transfers" action (the hub lets owners and managers only).
static const InventoryHubScreen stockTransferHubScreen(InventoryHubLink::StockTransfers,
                                                       [](ProviderContainer& c) -> QWidget* {
                                                           return new StockTransferScreen(c);
                                                       });

// ---- StockTransferScreen

StockTransferScreen::StockTransferScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("StockTransferScreen"));
    setWindowTitle(purchasingText("transferTitle"));
    purchasing_ui::addHeaderAction(this, AppIcon::Plus, purchasingText("transferNew"), QStringLiteral("transferAddAction"),
                                   [this] { _createNewTransfer(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_tabController = new QTabBar(this);
    m_tabController->setObjectName(QStringLiteral("transferTabs"));
    m_tabController->addTab(purchasingText("transferActive"));
    m_tabController->addTab(purchasingText("transferHistory"));
    m_tabController->setExpanding(true);
    m_tabController->setAccessibleName(purchasingText("transferTitle"));
    column->addWidget(m_tabController);
    m_pageColumn = new QVBoxLayout();
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_pageColumn, 1);
    // Connected after the tabs are added, because adding the first tab already makes it current
    // and would call showTab before its time. The direct call below then builds the first list;
    // tab 0 is current by then, so it passes the check at the top of showTab.
    connect(m_tabController, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
    showTab(0);
}

void StockTransferScreen::showTab(int index)
{
    // Lets code switch tabs with the same call that a tap leads to. For showTab(1) while tab 0 is
    // current, the bar moves first and its signal calls showTab(1) again, this time with matching
    // indexes, so the list is built once.
    if (m_tabController->currentIndex() != index) {
        m_tabController->setCurrentIndex(index);  // comes back here through currentChanged
        return;
    }
    // A page out of view is not kept: each visit builds and fetches the tab anew.
    if (m_list) {
        // deleteLater leaves the old list alive until the event loop runs again, so it is hidden
        // at once to keep it from sharing the column with the new one.
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = new TransferList(m_container, index == 0 ? QStringLiteral("active") : QStringLiteral("history"), this);
    // Each new list has to be connected again, so that listeners can stay on the screen and need
    // not follow its changing lists.
    connect(m_list, &TransferList::sheetOpened, this, &StockTransferScreen::sheetOpened);
    m_pageColumn->addWidget(m_list);
}

QCoro::Task<void> StockTransferScreen::_createNewTransfer()
{
    auto* sheet = new CreateTransferSheet(m_container);
    // The answer alone may have been lost: the list behind shows what the back office holds, so
    // a transfer it made does not look missing and get made again from a new sheet.
    connect(sheet, &CreateTransferSheet::saveFailed, this, [this] {
        if (m_list)
            m_list->reload();
    });
    // Emitted before the sheet is shown, so a listener gets it fully built but not yet on screen.
    Q_EMIT sheetOpened(sheet);
    auto showing = purchasing_ui::showChangeSheet(this, sheet, 720);
    // True only when the sheet closed with a change and this screen still exists. Testing it first
    // below matters: with false the screen may be gone, and m_list must not be read.
    const bool created = co_await std::move(showing);
    // A new transfer shows at once under Active.
    if (created && m_list)
        m_list->reload();
}

// ---- TransferList

TransferList::TransferList(ProviderContainer& container, QString tabKey, QWidget* parent)
    : QWidget(parent), m_container(container), m_tabKey(std::move(tabKey))
{
    setObjectName(QStringLiteral("transferList_") + m_tabKey);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new purchasing_ui::ListPage(purchasingText("transferLoading"), QStringLiteral("transferListError"),
                                         QStringLiteral("transferListEmpty"), purchasingText("noDataFound"),
                                         QMargins(16, 16, 16, 16), this);
    m_page->setUnreadableNoun(QStringLiteral("transfer stok"));
    column->addWidget(m_page);
    reload();
}

QString TransferList::errorText() const
{
    return m_page->errorText();
}

QCoro::Task<void> TransferList::reload()
{
    auto repository = m_container.read(transferRepositoryProvider);
    // A tab shows only its own side of the transfers.
    const bool history = m_tabKey == QLatin1String("history");
    // A transfer is kept when isFinished() equals `history`: finished ones under History, the rest
    // under Active. When two reloads overlap, ListPage::load drops the earlier outcome by its
    // generation count, so the cards come from the latest request.
    auto loading = m_page->load(
        m_container.aliveFlag(), repository->getTransfers(), m_transfers,
        [this](const StockTransfer& t) { return buildCard(t); },
        std::function<bool(const StockTransfer&)>([history](const StockTransfer& t) { return t.isFinished() == history; }));
    // True means that an outcome is on show, which may also be the error text, so loaded() does
    // not promise that the fetch succeeded. A reload overtaken by a later one emits nothing.
    const bool shown = co_await std::move(loading);
    if (shown)
        Q_EMIT loaded();
}

QWidget* TransferList::buildCard(const StockTransfer& transfer)
{
    // Built without a parent, as the InventoryCard that wraps it at the end is what gets placed on
    // the list page.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout();
    auto* reference = new QLabel(transfer.referenceNumber, body);
    reference->setObjectName(QStringLiteral("transferReference"));
    reference->setStyleSheet(purchasing_ui::boldStyle());
    // By default a QLabel guesses the format and would render a text that looks like markup; a
    // reference must appear exactly as stored.
    reference->setTextFormat(Qt::PlainText);
    top->addWidget(reference, 1);
    QWidget* pill = purchasing_ui::statusPill(transfer.status, transferStatusColor(transfer.status),
                                              transferStatusIcon(transfer.status), body);
    pill->setObjectName(QStringLiteral("transferStatus"));
    top->addWidget(pill);
    column->addLayout(top);

    auto* route = new QWidget(body);
    route->setObjectName(QStringLiteral("transferRoute"));
    route->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the labels inside do not take on the grey background
    // and rounded corners.
    route->setStyleSheet(QStringLiteral("QWidget#transferRoute{background:#F5F5F5;border-radius:10px;}"));
    auto* routeRow = new QHBoxLayout(route);
    // One filter serves both branch names, since it reads the text from whichever label the event
    // came to. Owned by the route box, it goes away together with the labels it watches.
    auto* elide = new ElidedNameFilter(route);
    QWidget* source = transferBranchInfo(purchasingText("transferSourceBranch"), transfer.sourceBranchName,
                                         Qt::AlignLeft, route);
    QWidget* destination = transferBranchInfo(purchasingText("transferDestinationBranch"),
                                              transfer.destinationBranchName, Qt::AlignRight, route);
    // Both labels carry the same object name, so each is looked up in its own box; a single search
    // from the route box would give just one of them.
    for (QLabel* name : {source->findChild<QLabel*>("branchName"), destination->findChild<QLabel*>("branchName")})
        name->installEventFilter(elide);
    routeRow->addWidget(source, 1);
    auto* arrow = new QLabel(route);
    arrow->setPixmap(appIconBadge(AppIcon::Forward, QColor(0x75, 0x75, 0x75), 28));
    routeRow->addWidget(arrow);
    routeRow->addWidget(destination, 1);
    column->addWidget(route);

    auto* count = new QLabel(transferLineCount(transfer.items.size()), body);
    count->setObjectName(QStringLiteral("transferItemCount"));
    column->addWidget(count);
    // The note is optional, and an empty one is treated like none, so the card has no blank line.
    if (transfer.note && !transfer.note->isEmpty()) {
        auto* note = new QLabel(*transfer.note, body);
        note->setObjectName(QStringLiteral("transferNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:#757575;font-style:italic;font-size:12px;"));
        column->addWidget(note);
    }
    // Only these two states have a next step: pending can be shipped and shipped can be received.
    // A received transfer or one with an unknown status gets neither divider nor button.
    const bool pending = transfer.status == QLatin1String("pending");
    const bool shipped = transfer.status == QLatin1String("shipped");
    if (pending || shipped) {
        column->addWidget(purchasing_ui::divider(body));
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        QPushButton* action = pending
            ? purchasing_ui::filledButton(purchasingText("transferShip"), purchasing_ui::kBlue, body)
            : purchasing_ui::filledButton(purchasingText("transferReceive"), purchasing_ui::kGreen, body);
        action->setObjectName(QStringLiteral("transferAction"));
        action->setIcon(appIcon(pending ? AppIcon::Forward : AppIcon::Check, Qt::white));
        // The transfer is captured by value because a reload clears and refills m_transfers; a
        // reference into that list would dangle once the list is replaced.
        connect(action, &QPushButton::clicked, this, [this, transfer, pending] {
            if (pending)
                _ship(transfer);
            else
                _receive(transfer);
        });
        row->addWidget(action);
        column->addLayout(row);
    }
    auto* card = new InventoryCard(body, 16, [this, transfer] { openDetails(transfer); }, std::nullopt, m_page->listPage());
    card->setObjectName(QStringLiteral("transferCard"));
    card->setProperty("transferId", transfer.id);
    return card;
}

QCoro::Task<void> TransferList::_ship(StockTransfer transfer)
{
    auto task = runCommand(std::move(transfer), true);
    co_await std::move(task);
}

QCoro::Task<void> TransferList::_receive(StockTransfer transfer)
{
    auto task = runCommand(std::move(transfer), false);
    co_await std::move(task);
}

// Runs one ship or receive from question to result: a dialog lists the lines, the confirmed
// command goes to the repository, and the list is fetched again. The transfer is taken by value,
// so it lives in the coroutine through both waits even if the card it came from is replaced.
QCoro::Task<void> TransferList::runCommand(StockTransfer transfer, bool ship)
{
    // One command at a time from this list; the card it came from is rebuilt afterwards.
    if (m_commandRunning)
        co_return;
    // Set before the dialog opens, so a second click returns at once both while the question is up
    // and while the command is on its way.
    m_commandRunning = true;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("transferCommandDialog"));
    const QString title = purchasingText(ship ? "transferShip" : "transferReceive");
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* question = new QLabel(purchasingText(ship ? "transferShipQuestion" : "transferReceiveQuestion"), dialog);
    question->setObjectName(QStringLiteral("transferCommandQuestion"));
    question->setWordWrap(true);
    column->addWidget(question);
    auto* heading = new QLabel(purchasingText(ship ? "transferItemsToShip" : "transferItemsToReceive"), dialog);
    heading->setStyleSheet(purchasing_ui::boldStyle());
    column->addWidget(heading);
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("transferCommandLines"));
    scroll->setWidgetResizable(true);
    // A transfer with many lines scrolls within this height, which keeps the dialog from growing
    // with the number of lines.
    scroll->setMaximumHeight(200);
    auto* lines = new QWidget(scroll);
    auto* linesColumn = new QVBoxLayout(lines);
    for (const StockTransferItem& item : std::as_const(transfer.items)) {
        auto* row = new QHBoxLayout();
        auto* name = new ElidedLabel(lines);
        name->setFullText(item.productName);
        row->addWidget(name, 1);
        row->addWidget(new QLabel(purchasingText("transferQty").arg(decimalTextWithPoint(item.quantity)), lines));
        linesColumn->addLayout(row);
    }
    linesColumn->addStretch(1);
    scroll->setWidget(lines);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(purchasingText("supplierCancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* confirm = purchasing_ui::filledButton(purchasingText("purchaseConfirm"),
                                                ship ? purchasing_ui::kBlue : purchasing_ui::kGreen, dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // The dialog is complete but not yet shown here, so a listener can already find its buttons by
    // name.
    Q_EMIT dialogOpened(dialog);

    QPointer<TransferList> self(this);
    // Taken before the first wait, because afterwards `this` may no longer exist and m_container
    // could not be reached through it. Both guards are tested again after each wait, before a
    // member is used.
    auto alive = m_container.aliveFlag();
    auto ask = showDialog(dialog);
    const int answer = co_await std::move(ask);
    if (!*alive || !self)
        co_return;
    // Anything but Accepted counts as a no. Nothing has been sent, so it is enough to free the
    // list for the next command.
    if (answer != QDialog::Accepted) {
        m_commandRunning = false;
        co_return;
    }
    auto repository = m_container.read(transferRepositoryProvider);
    // Made only after the confirmation, one for each command sent. It is kept in a variable
    // because outcomeUnknown() is asked of it once the call has failed.
    const KeyedWrite write;
    // Only a starting value, as there is no result yet; the branch that runs replaces it.
    Result<bool> result = Err(QString());
    if (ship) {
        auto task = repository->shipTransfer(transfer.id, write);
        result = co_await std::move(task);
    } else {
        auto task = repository->receiveTransfer(transfer.id, write);
        result = co_await std::move(task);
    }
    // Besides the app and the list, the page itself must still be on show, so that no message
    // about this command appears over another page.
    if (!*alive || !self || !isPageStillShown(self))
        co_return;
    m_commandRunning = false;
    // A failure with a known outcome only shows its message and leaves the cards alone, so the
    // same button can be tried again. The list is fetched again only when it is unclear whether
    // the command took effect.
    if (!result) {
        purchasing_ui::snack(this, result.error(), SnackBarKind::Error);
        // Only the answer may have been lost: the stock may have moved, so show the card as the
        // back office now holds it rather than offer the same command on a stale one.
        if (write.outcomeUnknown())
            reload();
        co_return;
    }
    purchasing_ui::snack(this, purchasingText(ship ? "transferShipped" : "transferReceived"), SnackBarKind::Success);
    // The card's status changed on the server: show it, so no second command leaves a stale card.
    reload();
}

QCoro::Task<void> TransferList::openDetails(StockTransfer transfer)
{
    auto* content = new TransferDetailSheet(transfer);
    Q_EMIT sheetOpened(content);
    BottomSheetOptions options;
    options.maxWidth = 720;
    auto task = showModalBottomSheet(this, content, options);
    // The sheet's result is dropped, since the detail sheet only displays the transfer and leaves
    // nothing to reload.
    co_await std::move(task);
}

// ---- TransferDetailSheet

TransferDetailSheet::TransferDetailSheet(const StockTransfer& transfer, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TransferDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 20);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);
    // The reference heads this column and the note, if there is one, goes right under it. The
    // column is then passed to lineSheetBody, which returns the still empty column for the product
    // lines.
    QVBoxLayout* titles = purchasing_ui::lineSheetTitles(transfer.referenceNumber, this);
    if (transfer.note && !transfer.note->isEmpty()) {
        auto* note = new QLabel(*transfer.note, this);
        note->setStyleSheet(QStringLiteral("color:#757575;font-style:italic;font-size:12px;"));
        note->setWordWrap(true);
        titles->addWidget(note);
    }
    QVBoxLayout* listColumn = purchasing_ui::lineSheetBody(this, column, titles, QStringLiteral("transfer"), transfer.items.size(), 12);
    for (const StockTransferItem& item : transfer.items)
        listColumn->addWidget(purchasing_ui::productLine(item.productName, item.productId, item.quantity, purchasing_ui::kGreen,
                                                         QStringLiteral("font-weight:600;"), QStringLiteral("transfer"),
                                                         listColumn->parentWidget()));
    // Takes up the spare height, so a few lines stay together at the top instead of spreading over
    // the sheet.
    listColumn->addStretch(1);
    setMinimumHeight(360);
}

// ---- CreateTransferSheet

namespace {

// A whole decimal number with blanks around it and an optional sign; none otherwise.
std::optional<qint64> transferBranchIdOf(const QString& text)
{
    // " 12 " gives 12, while "", "12a" and a number too large for 64 bits give none. Base 10 is
    // fixed, so "010" is 10 and "0x10" is refused.
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

CreateTransferSheet::CreateTransferSheet(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_chooseProduct(catalogueProductChooser(container))
{
    setObjectName(QStringLiteral("CreateTransferSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);
    QToolButton* close = purchasing_ui::sheetCloseButton(this, QStringLiteral("createTransferClose"), purchasingText("supplierClose"));
    column->addWidget(purchasing_ui::sectionHeader(purchasingText("transferNew"), QString(), close, this));

    auto* ids = new QHBoxLayout();
    // Builds one labelled id field and adds it to the shared row. The equal stretch gives source
    // and destination the same width.
    auto idField = [this, ids](const char* labelKey, AppIcon icon, const char* name) {
        auto* box = new QVBoxLayout();
        QLabel* label = nullptr;
        QLineEdit* edit = purchasing_ui::iconField(purchasingText(labelKey), icon, this, &label);
        edit->setObjectName(QLatin1String(name));
        // Only a hint for on-screen keyboards: letters can still be typed or pasted, and
        // transferBranchIdOf is what turns them down.
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        box->addWidget(label);
        box->addWidget(edit);
        ids->addLayout(box, 1);
        return edit;
    };
    m_source = idField("transferSourceBranch", AppIcon::OutwardArrow, "transferSourceField");
    m_destination = idField("transferDestinationBranch", AppIcon::Inventory, "transferDestinationField");
    // The id follows every edit, and an unreadable text resets it to none. Changing "12" to "12a"
    // therefore empties m_sourceId, and _submit refuses instead of sending the earlier 12.
    connect(m_source, &QLineEdit::textChanged, this, [this](const QString& t) { m_sourceId = transferBranchIdOf(t); });
    connect(m_destination, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_destinationId = transferBranchIdOf(t); });
    column->addLayout(ids);

    auto* heading = new QLabel(purchasingText("purchaseAddItems"), this);
    heading->setStyleSheet(purchasing_ui::boldStyle());
    column->addWidget(heading);
    m_lineArea = new QStackedWidget(this);
    auto* emptyPage = new QWidget(m_lineArea);
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    m_addProduct = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(purchasing_ui::kBrand)),
                                   purchasingText("transferAddProduct"), emptyPage);
    m_addProduct->setObjectName(QStringLiteral("transferAddProduct"));
    connect(m_addProduct, &QPushButton::clicked, this, [this] { _addItem(); });
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_addProduct, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    // The order of adding matters: this becomes page 0, for no lines, and the scroll area below
    // becomes page 1. rebuildLines switches between them by these numbers.
    m_lineArea->addWidget(emptyPage);
    auto* scroll = new QScrollArea(m_lineArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* linesPage = new QWidget(scroll);
    m_linesColumn = new QVBoxLayout(linesPage);
    m_linesColumn->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last item of the column and keeps the cards at the top; rebuildLines
    // counts on it when it inserts.
    m_linesColumn->addStretch(1);
    scroll->setWidget(linesPage);
    m_lineArea->addWidget(scroll);
    m_lineArea->setMinimumHeight(160);
    column->addWidget(m_lineArea, 1);
    m_addAnother = new QPushButton(appIcon(AppIcon::Plus, QColor::fromRgba(purchasing_ui::kBrand)),
                                   purchasingText("transferAddAnother"), this);
    m_addAnother->setObjectName(QStringLiteral("transferAddAnother"));
    connect(m_addAnother, &QPushButton::clicked, this, [this] { _addItem(); });
    column->addWidget(m_addAnother);
    QLabel* noteLabel = nullptr;
    m_note = purchasing_ui::iconField(purchasingText("transferNote"), AppIcon::Pencil, this, &noteLabel);
    m_note->setObjectName(QStringLiteral("transferNoteField"));
    column->addWidget(noteLabel);
    column->addWidget(m_note);
    m_confirm = purchasing_ui::filledButton(purchasingText("purchaseConfirm"), purchasing_ui::kBrand, this);
    m_confirm->setObjectName(QStringLiteral("transferConfirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_confirm);
    // With no lines yet, this puts the empty page on show and hides the "add another" button.
    rebuildLines();
}

// Follows the order of m_lineCards and so that of m_items: button n removes line n.
QList<QPushButton*> CreateTransferSheet::removeButtons() const
{
    QList<QPushButton*> out;
    for (QWidget* card : m_lineCards)
        out.append(card->findChild<QPushButton*>(QStringLiteral("transferLineRemove")));
    return out;
}

void CreateTransferSheet::rebuildLines()
{
    // The cards are deleted at once, together with their remove buttons. This must not run inside
    // such a button's own click, which is why removeLineButton calls its rebuild only after the
    // click is over.
    qDeleteAll(m_lineCards);
    m_lineCards.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QJsonObject line = m_items.at(i).toObject();
        auto* row = new QWidget();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(appIconBadge(AppIcon::Cube, QColor(0x9E, 0x9E, 0x9E), 32));
        rowLayout->addWidget(icon);
        auto* id = new QLabel(purchasingText("productIdLine").arg(line.value("product_id").toInteger()), row);
        id->setStyleSheet(purchasing_ui::boldStyle());
        // The row shows only the product id, so the name is given as its tooltip.
        id->setToolTip(line.value("product_name").toString());
        rowLayout->addWidget(id, 1);
        auto* qty = new QLabel(purchasingText("transferQty").arg(decimalTextWithPoint(line.value("quantity").toDouble())), row);
        qty->setObjectName(QStringLiteral("transferLineQty"));
        qty->setStyleSheet(QStringLiteral("color:#2BB390;font-weight:bold;"));
        rowLayout->addWidget(qty);
        rowLayout->addWidget(purchasing_ui::removeLineButton(m_items, i, QStringLiteral("transferLineRemove"), this,
                                                             [this] { rebuildLines(); }, row));
        QWidget* card = purchasing_ui::card(row, 12);
        card->setObjectName(QStringLiteral("transferLineCard"));
        // Inserts just before the closing stretch: with two cards in place the count is 3, and the
        // new card goes in at 2.
        m_linesColumn->insertWidget(m_linesColumn->count() - 1, card);
        m_lineCards.append(card);
    }
    const bool any = !m_items.isEmpty();
    m_lineArea->setCurrentIndex(any ? 1 : 0);
    m_addAnother->setVisible(any);
}

QCoro::Task<void> CreateTransferSheet::_addItem()
{
    auto adding = purchasing_ui::addChosenProduct(this, m_container.aliveFlag(), m_chooseProduct, m_items,
                                                  QStringLiteral("product_name"));
    // False also covers a sheet that went away while the chooser was open, so rebuildLines runs
    // only on a living sheet.
    const bool added = co_await std::move(adding);
    if (added)
        rebuildLines();
}

QCoro::Task<void> CreateTransferSheet::_submit()
{
    if (m_submitting)
        co_return;
    // Refused before anything is marked as busy, so the button stays usable and the user can fill
    // in what is missing. An id that did not parse counts as missing here.
    if (!m_sourceId || !m_destinationId || m_items.isEmpty()) {
        purchasing_ui::snack(this, purchasingText("transferFillAll"));
        co_return;
    }
    // Set before the request goes out, so a second click finds it and leaves without creating
    // another transfer.
    m_submitting = true;
    purchasing_ui::setButtonBusy(m_confirm, true, purchasingText("purchaseConfirm"));
    QPointer<CreateTransferSheet> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(transferRepositoryProvider);
    // Read once, so the key below and the request are made from the same note even if the field is
    // edited during the wait.
    const QString note = m_note->text();
    // The key is made from the same ids, lines and note that are sent just below. A value added to
    // the request must go into this body too, or the key would no longer match what is sent.
    const QString key =
        m_key.forBody(TransferRepository::transferBody(*m_sourceId, *m_destinationId, m_items, note));
    auto task = repository->createTransfer(*m_sourceId, *m_destinationId, m_items, note, key);
    const Result<bool> result = co_await std::move(task);
    if (!*alive || !self)
        co_return;
    // Success closes the sheet with true, which makes _createNewTransfer reload the list. False
    // can also mean that the sheet was closed meanwhile, even after a successful save, so the
    // failure is tested separately. saveFailed is emitted only for a failed save in a sheet that
    // is still open, where the user can try again.
    if (purchasing_ui::saveCameBack(this, result, m_confirm, purchasingText("purchaseConfirm"), m_submitting))
        purchasing_ui::closeSheetSaying(this, purchasingText("transferCreated"));
    else if (!result && !purchasing_ui::sheetClosed(this))
        Q_EMIT saveFailed();
}
