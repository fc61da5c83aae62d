/*
 * Shows the form for booking goods received from a supplier and sends it as one receipt. The
 * constructor builds the fields and the fixed bottom panel; each line added later is a LineUi that
 * pairs its widgets with the ReceiptLine data they edit. Edits and the supplier, product, serial
 * and batch pickers write into that state, and refreshLine() and refreshTotals() redraw what
 * depends on it. Confirm runs _submit(), which copies everything through draft(), has it checked,
 * sends it and leaves the page on success. Pickers and requests are coroutines, so code after a
 * wait must first find out whether the screen, and the line it worked for, still exist.
 */
#include "features/accounting/data/accounting_repository.h"
#include "features/purchasing/presentation/purchase_receipt_screen.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/inventory/presentation/inventory_hub_links.h"
#include "features/product/presentation/widgets/amount_field.h"
#include "features/purchasing/data/purchase_repository.h"
#include "features/purchasing/presentation/batch_input_sheet.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"
#include "features/purchasing/presentation/serial_input_sheet.h"
#include "features/purchasing/presentation/supplier_picker.h"
#include "l10n/app_localizations.h"
#include "core/utils/currency_formatter.h"

namespace {

QLabel* receiptCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;font-weight:bold;"));
    return label;
}

// Shows the tracking state by colour: orange while something is still to be entered, completeColor
// once done. The same state is left in the "complete" property, where it can be read without
// comparing colours.
void styleTrackingButton(QPushButton* button, AppIcon icon, bool complete, QRgb completeColor)
{
    const QColor color = QColor::fromRgba(complete ? completeColor : purchasing_ui::kOrange);
    button->setIcon(appIcon(icon, color));
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %1;border-radius:8px;padding:6px 10px;"
                                         "background:white;}")
                              .arg(color.name()));
    button->setProperty("complete", complete);
}

// A chosen name in its read-only field: from its first letters, as a longer name would otherwise
// show only its tail (the cursor goes to the end), and whole in the tooltip.
void showChosenName(QLineEdit* field, const QString& name)
{
    field->setText(name);
    field->setCursorPosition(0);
    field->setToolTip(name);
}

} // namespace

// The stock hub's "Purchase Receipt" action (the hub lets owners and managers only).
static const InventoryHubScreen purchaseReceiptHubScreen(InventoryHubLink::PurchaseReceipt,
                                                         [](ProviderContainer& c) -> QWidget* {
                                                             // The static object registers this factory while the
                                                             // program's static objects are initialised, before
                                                             // any screen exists. The screen is created without a
                                                             // parent, so whoever asks for it has to take
                                                             // ownership.
                                                             return new PurchaseReceiptScreen(c);
                                                         });

// The user's branch is read before the layout is built because it decides whether a branch
// selector is created at all. That selector's existence in turn decides, at the end, whether the
// branches are loaded.
PurchaseReceiptScreen::PurchaseReceiptScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("PurchaseReceiptScreen"));
    setWindowTitle(purchasingText("purchaseTitle"));
    m_chooseProduct = catalogueProductChooser(m_container);
    const std::optional<User>& user = m_container.read(currentUserProvider);
    if (user)
        m_userBranchId = user->branchId();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Source details
    auto* source = new QWidget();
    auto* sourceColumn = new QVBoxLayout(source);
    sourceColumn->setContentsMargins(0, 0, 0, 0);
    sourceColumn->addWidget(purchasing_ui::sectionHeader(purchasingText("purchaseSourceDetails"), QString(), nullptr, source));
    QLabel* supplierLabel = nullptr;
    m_supplierField = purchasing_ui::iconField(purchasingText("supplierName"), AppIcon::Store, source, &supplierLabel);
    m_supplierField->setObjectName(QStringLiteral("receiptSupplierField"));
    m_supplierField->setReadOnly(true);
    m_supplierField->setPlaceholderText(purchasingText("purchaseSupplierHint"));
    m_supplierField->addAction(appIcon(AppIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::TrailingPosition);
    // A read-only line edit has no clicked signal, so eventFilter() turns a click or a confirming
    // key on this field into opening the supplier picker.
    m_supplierField->installEventFilter(this);
    m_supplierField->setCursor(Qt::PointingHandCursor);
    sourceColumn->addWidget(supplierLabel);
    sourceColumn->addWidget(m_supplierField);
    QLabel* referenceLabel = nullptr;
    m_referenceField = purchasing_ui::iconField(purchasingText("purchaseReference"), AppIcon::Tag, source, &referenceLabel);
    m_referenceField->setObjectName(QStringLiteral("receiptReferenceField"));
    sourceColumn->addWidget(referenceLabel);
    sourceColumn->addWidget(m_referenceField);
    // A user without a branch of their own says where the goods arrive.
    if (!m_userBranchId) {
        auto* branchLabel = new QLabel(purchasingText("purchaseReceivingBranch"), source);
        // Created just for a user without a branch, together with m_branchError. Other code has to
        // test the selector before using it, as receivingBranchId() does.
        m_branchSelector = new QComboBox(source);
        m_branchSelector->setObjectName(QStringLiteral("receiptBranchSelector"));
        m_branchSelector->setAccessibleName(purchasingText("purchaseReceivingBranch"));
        m_branchSelector->setPlaceholderText(purchasingText("purchaseSelectBranch"));
        branchLabel->setBuddy(m_branchSelector);
        sourceColumn->addWidget(branchLabel);
        sourceColumn->addWidget(m_branchSelector);
        m_branchError = new QLabel(source);
        m_branchError->setObjectName(QStringLiteral("receiptBranchError"));
        m_branchError->setStyleSheet(QStringLiteral("color:#E53935;"));
        m_branchError->setWordWrap(true);
        // Stays hidden unless loadBranches() fails and puts its reason here.
        m_branchError->hide();
        sourceColumn->addWidget(m_branchError);
    }
    column->addWidget(purchasing_ui::card(source, 16, body));

    // Lines
    m_lineCount = new QLabel(body);
    m_lineCount->setObjectName(QStringLiteral("receiptLineCount"));
    m_lineCount->setStyleSheet(QStringLiteral("color:#2BB390;font-weight:bold;"));
    column->addWidget(purchasing_ui::sectionHeader(purchasingText("purchaseAddItems"),
                                                   purchasingText("purchaseAddItemsSubtitle"), m_lineCount, body));
    m_emptyLines = new QWidget(body);
    m_emptyLines->setObjectName(QStringLiteral("receiptNoItems"));
    m_emptyLines->setAttribute(Qt::WA_StyledBackground);
    m_emptyLines->setStyleSheet(QStringLiteral("QWidget#receiptNoItems{background:#F5F5F5;border-radius:12px;}"));
    auto* emptyColumn = new QVBoxLayout(m_emptyLines);
    auto* emptyIcon = new QLabel(m_emptyLines);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Cart, QColor(0x9E, 0x9E, 0x9E), 36));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignCenter);
    emptyColumn->addWidget(new QLabel(purchasingText("purchaseNoItems"), m_emptyLines), 0, Qt::AlignCenter);
    column->addWidget(m_emptyLines);
    // Nested between the empty state and the add button, so cards that addLine() appends stay
    // above the button in the order in which they were added.
    m_linesColumn = new QVBoxLayout();
    m_linesColumn->setSpacing(12);
    column->addLayout(m_linesColumn);
    m_addItem = new QPushButton(appIcon(AppIcon::Plus, QColor(0x2B, 0xB3, 0x90)), purchasingText("purchaseAddItems"), body);
    m_addItem->setObjectName(QStringLiteral("receiptAddItem"));
    connect(m_addItem, &QPushButton::clicked, this, [this] { addLine(); });
    column->addWidget(m_addItem);

    auto* noteLabel = new QLabel(purchasingText("purchaseNote"), body);
    m_noteField = new QPlainTextEdit(body);
    m_noteField->setObjectName(QStringLiteral("receiptNoteField"));
    m_noteField->setAccessibleName(purchasingText("purchaseNote"));
    // Tab moves on to the next control instead of inserting a tab character, which keeps the form
    // usable by keyboard.
    m_noteField->setTabChangesFocus(true);
    // Room for two lines of text plus 16 pixels for frame and margins: a line spacing of 17 gives
    // 17 * 2 + 16 = 50.
    m_noteField->setFixedHeight(m_noteField->fontMetrics().lineSpacing() * 2 + 16);
    noteLabel->setBuddy(m_noteField);
    column->addWidget(noteLabel);
    column->addWidget(m_noteField);
    column->addStretch(1);
    // The body gets its layout before it is handed over, as QScrollArea requires for the content
    // to show properly. The scroll area owns the body from here on.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Fixed bottom panel
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("receiptBottomPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("QWidget#receiptBottomPanel{background:white;border-top:1px solid #E0E0E0;}"));
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 12, 16, 12);
    auto* totalRow = new QHBoxLayout();
    totalRow->addWidget(new QLabel(purchasingText("purchaseTotal"), panel));
    totalRow->addStretch(1);
    m_total = new QLabel(panel);
    m_total->setObjectName(QStringLiteral("receiptTotal"));
    m_total->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
    totalRow->addWidget(m_total);
    panelColumn->addLayout(totalRow);
    m_confirm = purchasing_ui::filledButton(purchasingText("purchaseConfirm"), purchasing_ui::kBrand, panel);
    m_confirm->setObjectName(QStringLiteral("receiptConfirm"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. _submit() therefore has to guard itself against a second click.
    connect(m_confirm, &QPushButton::clicked, this, [this] { _submit(); });
    panelColumn->addWidget(m_confirm);
    outer->addWidget(panel);

    // Needs m_total, m_lineCount and m_emptyLines to exist, so it comes after the whole layout.
    // With no lines yet it hides the count and shows the empty state.
    refreshTotals();
    if (m_branchSelector)
        loadBranches();
}

PurchaseReceiptScreen::~PurchaseReceiptScreen() = default;

QString PurchaseReceiptScreen::totalText(double amount)
{
    // Rounded by the formatter, which snaps the binary tail of quantity times cost first.
    return CurrencyFormatter::format(amount);
}

// The user's own branch wins; otherwise the selector's choice counts. The result is empty while
// nothing is selected, which includes the time before the branches have arrived, so callers must
// handle a missing branch.
std::optional<qint64> PurchaseReceiptScreen::receivingBranchId() const
{
    if (m_userBranchId)
        return m_userBranchId;
    if (!m_branchSelector || m_branchSelector->currentIndex() < 0)
        return std::nullopt;
    return m_branchSelector->currentData().toLongLong();
}

// Takes a copy of the form as it stands now. Edits made afterwards don't reach the copy, so
// _submit() can check, key and send the same values.
ReceiptDraft PurchaseReceiptScreen::draft() const
{
    ReceiptDraft d;
    d.supplierId = m_supplierId;
    d.branchId = receivingBranchId();
    d.referenceNo = m_referenceField->text();
    d.note = m_noteField->toPlainText();
    for (const auto& line : m_lines)
        d.lines.append(line->data);
    return d;
}

// Without a messenger around this widget the text is silently dropped, so nothing may depend on
// the message having been seen.
void PurchaseReceiptScreen::snack(const QString& text, bool error)
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(SnackBarOptions{.text = text, .kind = error ? SnackBarKind::Error : SnackBarKind::Info});
}

// Makes the read-only supplier and product fields act like buttons. A mouse release, Return, Enter
// or Space opens the matching picker and is consumed; other keys go on to the base class, so Tab
// still moves the focus.
bool PurchaseReceiptScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress)) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
                return QWidget::eventFilter(watched, event);
        }
        if (field == m_supplierField) {
            chooseSupplier();
            return true;
        }
        // The line is found by its field's address at the moment of the event, because a position
        // remembered when the line was built would be wrong after an earlier line is removed.
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i]->product == field) {
                chooseProduct(int(i));
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the selector. It must be called only when the constructor created the selector and its
// error label, since both are used here without a null test.
QCoro::Task<void> PurchaseReceiptScreen::loadBranches()
{
    QPointer<PurchaseReceiptScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(branchRepositoryProvider);
    auto task = repository->getBranches();
    const Result<QList<Branch>> result = co_await std::move(task);
    // The screen or the container may have been destroyed during the wait. The test has to come
    // before any member is touched.
    if (!*alive || !self)
        co_return;
    if (!result) {
        m_branchError->setText(purchasingText("purchaseBranchesFailed").arg(result.error()));
        m_branchError->show();
    } else {
        m_branches = *result;
        for (const Branch& b : std::as_const(m_branches))
            m_branchSelector->addItem(b.name(), b.id());
        // With one branch there is nothing to ask.
        m_branchSelector->setCurrentIndex(m_branches.size() == 1 ? 0 : -1);
    }
    // Sent after a failure as well as after a success, so a listener learns that the attempt is
    // over, not that branches are there.
    Q_EMIT branchesLoaded();
}

QCoro::Task<void> PurchaseReceiptScreen::chooseSupplier()
{
    QPointer<PurchaseReceiptScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto task = showSupplierPicker(m_container, this);
    const std::optional<Supplier> chosen = co_await std::move(task);
    // Closing the picker without a choice leaves the supplier chosen earlier in place.
    if (!*alive || !self || !chosen)
        co_return;
    // The id is what draft() sends; the name beside it is for display and is never read back.
    m_supplierId = chosen->id();
    showChosenName(m_supplierField, chosen->name());
}

// Builds one line's card and wires its controls, but doesn't enter it into m_lines; addLine() does
// that. Until then indexOf() gives -1 for the line, and the methods that take an index ignore it.
std::shared_ptr<PurchaseReceiptScreen::LineUi> PurchaseReceiptScreen::buildLine()
{
    auto line = std::make_shared<LineUi>();
    // The handlers hold the line weakly. A strong reference in them would keep a removed line's
    // data alive for as long as its widgets and their connections exist, whereas a weak one fails
    // to lock once the last owner lets go.
    std::weak_ptr<LineUi> weak = line;
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    auto* box = new QLabel(content);
    box->setPixmap(appIconBadge(AppIcon::Cube, QColor(0x2B, 0xB3, 0x90), 36));
    top->addWidget(box);
    auto* productColumn = new QVBoxLayout();
    auto* productLabel = new QLabel(purchasingText("purchaseProduct"), content);
    line->product = new QLineEdit(content);
    line->product->setObjectName(QStringLiteral("receiptLineProduct"));
    line->product->setReadOnly(true);
    line->product->setPlaceholderText(purchasingText("purchaseProductHint"));
    line->product->setAccessibleName(purchasingText("purchaseProduct"));
    line->product->setCursor(Qt::PointingHandCursor);
    line->product->installEventFilter(this);
    productLabel->setBuddy(line->product);
    productColumn->addWidget(productLabel);
    productColumn->addWidget(line->product);
    top->addLayout(productColumn, 1);
    line->remove = new QPushButton(appIcon(AppIcon::Delete, QColor::fromRgba(purchasing_ui::kRed)), QString(), content);
    line->remove->setObjectName(QStringLiteral("receiptLineRemove"));
    line->remove->setFlat(true);
    line->remove->setAccessibleName(purchasingText("purchaseRemoveLine"));
    line->remove->setToolTip(purchasingText("purchaseRemoveLine"));
    // The position is looked up at the click, not captured, because removing an earlier line
    // shifts the later ones.
    connect(line->remove, &QPushButton::clicked, this, [this, weak] {
        if (auto l = weak.lock())
            removeLine(indexOf(l.get()));
    });
    top->addWidget(line->remove, 0, Qt::AlignBottom);
    column->addLayout(top);

    auto* amounts = new QHBoxLayout();
    auto* quantityColumn = new QVBoxLayout();
    QLabel* quantityCaption = receiptCaption(purchasingText("purchaseQuantity"), content);
    line->quantity = new QLineEdit(content);
    line->quantity->setObjectName(QStringLiteral("receiptLineQuantity"));
    line->quantity->setPlaceholderText(QStringLiteral("0.0"));
    line->quantity->setAccessibleName(purchasingText("purchaseQuantity"));
    line->quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->quantity->addAction(appIcon(AppIcon::Cart, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    quantityCaption->setBuddy(line->quantity);
    // The data is written first, as both refreshes read it. The line itself is redrawn too,
    // because the marks on its tracking buttons are worked out again at each refresh.
    connect(line->quantity, &QLineEdit::textChanged, this, [this, weak](const QString& text) {
        if (auto l = weak.lock()) {
            l->data.quantity = parseQuantityText(text);
            refreshLine(*l);
            refreshTotals();
        }
    });
    quantityColumn->addWidget(quantityCaption);
    quantityColumn->addWidget(line->quantity);
    // Both fields stay level while the cost's reason shows under it.
    quantityColumn->addStretch(1);
    amounts->addLayout(quantityColumn, 1);
    auto* costColumn = new QVBoxLayout();
    QLabel* costCaption = receiptCaption(purchasingText("purchaseCostPrice"), content);
    line->cost = new QLineEdit(content);
    line->cost->setObjectName(QStringLiteral("receiptLineCost"));
    line->cost->setPlaceholderText(QStringLiteral("Rp 0"));
    line->cost->setAccessibleName(purchasingText("purchaseCostPrice"));
    line->cost->setInputMethodHints(Qt::ImhDigitsOnly);
    line->cost->addAction(appIcon(AppIcon::Money, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    costCaption->setBuddy(line->cost);
    // The field's text as it stands: a key's raw text can be announced after the field showed it read.
    connect(line->cost, &QLineEdit::textChanged, this, [this, weak] {
        if (auto l = weak.lock()) {
            const std::optional<double> cost = AmountInputFormatter::read(l->cost->text());
            // A blank field gives cost 0 and isn't refused. Text that can't be read also gives
            // cost 0 but sets costRefused, so the receipt can tell a missing cost from an
            // unreadable one.
            l->data.costPrice = cost.value_or(0);
            l->data.costRefused = !cost && !l->cost->text().trimmed().isEmpty();
            refreshTotals();
        }
    });
    costColumn->addWidget(costCaption);
    costColumn->addWidget(line->cost);
    costColumn->addStretch(1);
    amounts->addLayout(costColumn, 1);
    column->addLayout(amounts);
    // A cost the reading refuses says why under the field (Confirm refuses it too).
    line->costRefusal = AmountInputFormatter().attachWithReason(line->cost);

    line->trackingRow = new QWidget(content);
    auto* tracking = new QHBoxLayout(line->trackingRow);
    tracking->setContentsMargins(0, 0, 0, 0);
    line->serialButton = new QPushButton(appIcon(AppIcon::Qr, QColor::fromRgba(purchasing_ui::kOrange)), QString(),
                                         line->trackingRow);
    line->serialButton->setObjectName(QStringLiteral("receiptLineSerials"));
    connect(line->serialButton, &QPushButton::clicked, this, [this, weak] {
        if (auto l = weak.lock())
            _showSerialInput(indexOf(l.get()));
    });
    tracking->addWidget(line->serialButton);
    line->batchButton = new QPushButton(appIcon(AppIcon::Calendar, QColor::fromRgba(purchasing_ui::kOrange)), QString(),
                                        line->trackingRow);
    line->batchButton->setObjectName(QStringLiteral("receiptLineBatch"));
    connect(line->batchButton, &QPushButton::clicked, this, [this, weak] {
        if (auto l = weak.lock())
            _showBatchInput(indexOf(l.get()));
    });
    tracking->addWidget(line->batchButton);
    tracking->addStretch(1);
    column->addWidget(line->trackingRow);

    line->card = purchasing_ui::card(content, 16);
    line->card->setObjectName(QStringLiteral("receiptLineCard"));
    // The tracking buttons were created without text; this first refresh gives them their
    // captions, colours and visibility from the line's data.
    refreshLine(*line);
    return line;
}

// Redraws the tracking buttons purely from line.data, so it can be called repeatedly without harm.
// Code that changes the tracking flags, quantity, serials or batch has to call it afterwards, or
// the buttons go on showing the old state.
void PurchaseReceiptScreen::refreshLine(LineUi& line)
{
    const ReceiptLine& d = line.data;
    line.trackingRow->setVisible(d.serialTracked || d.batchTracked);
    line.serialButton->setVisible(d.serialTracked);
    line.batchButton->setVisible(d.batchTracked);
    const bool serialsDone = d.serialsComplete();
    // With no serials the button invites scanning; with three it shows the text for a set of 3.
    // The tick is added separately, because having some serials doesn't by itself mean the line is
    // complete.
    QString serialText = d.serialNumbers.isEmpty() ? purchasingText("purchaseScanSerials")
                                                   : purchasingText("purchaseSerialsSet").arg(d.serialNumbers.size());
    if (serialsDone)
        serialText += QStringLiteral("  ✓");
    line.serialButton->setText(serialText);
    line.serialButton->setAccessibleName(serialText);
    styleTrackingButton(line.serialButton, AppIcon::Qr, serialsDone, purchasing_ui::kGreen);
    const bool batchDone = d.batchComplete();
    // Batch "B12" with an expiry in May 2027 reads "B12 (05/27)", and without an expiry "B12 (-)".
    // The prompt to set a batch stays until a batch number exists.
    QString batchText = purchasingText("purchaseSetBatch");
    if (d.batchNumber)
        batchText = *d.batchNumber + QStringLiteral(" (")
            + (d.expiryDate ? d.expiryDate->toString(QStringLiteral("MM/yy")) : QStringLiteral("-")) + QStringLiteral(")");
    if (batchDone)
        batchText += QStringLiteral("  ✓");
    line.batchButton->setText(batchText);
    line.batchButton->setAccessibleName(batchText);
    styleTrackingButton(line.batchButton, AppIcon::Calendar, batchDone, purchasing_ui::kBlue);
}

// Redraws what depends on the lines as a whole. It reads m_lines, so callers change the list or a
// line's data first.
void PurchaseReceiptScreen::refreshTotals()
{
    m_total->setText(totalText(_totalAmount()));
    const bool any = !m_lines.empty();
    m_lineCount->setVisible(any);
    m_lineCount->setText(purchasingText("itemCount").arg(m_lines.size()));
    // The empty state and the line count are shown in turn, never together.
    m_emptyLines->setVisible(!any);
}

// Compares addresses, so two lines with the same product are still told apart. A line no longer in
// the list gives -1, which the index-taking methods here treat as nothing to do.
int PurchaseReceiptScreen::indexOf(const LineUi* line) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].get() == line)
            return int(i);
    return -1;
}

void PurchaseReceiptScreen::addLine()
{
    auto line = buildLine();
    // Adding the card to the layout also gives it the scroll body as its parent, which then owns
    // the widgets; m_lines owns the LineUi.
    m_linesColumn->addWidget(line->card);
    m_lines.push_back(line);
    refreshTotals();
    Q_EMIT linesChanged();
}

// Later lines move up by one: after removing index 1 of three, the former index 2 is index 1. An
// index must therefore not be kept across a removal.
void PurchaseReceiptScreen::removeLine(int index)
{
    if (index < 0 || index >= lineCount())
        return;
    // This copy keeps the LineUi alive past the erase, so its card can still be reached below.
    auto line = m_lines[size_t(index)];
    m_lines.erase(m_lines.begin() + index);
    line->card->hide();
    // The call usually comes from the remove button inside this very card. Deleting the card at
    // once would destroy the button while its click is still being delivered, so the card is
    // hidden now and deleted when control is back in the event loop.
    line->card->deleteLater();
    refreshTotals();
    Q_EMIT linesChanged();
}

QCoro::Task<void> PurchaseReceiptScreen::chooseProduct(int index)
{
    if (index < 0 || index >= lineCount())
        co_return;
    // Held weakly in place of the index, which may point to another line by the time the picker
    // closes.
    std::weak_ptr<LineUi> weak = m_lines[size_t(index)];
    QPointer<PurchaseReceiptScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto task = m_chooseProduct(this);
    const std::optional<product::Product> picked = co_await std::move(task);
    if (!*alive || !self || !picked)
        co_return;
    // The line may have moved or gone while the picker was open.
    auto line = weak.lock();
    // A removed line normally fails to lock. The lookup also covers one that something else still
    // holds although it has left the list.
    if (!line || indexOf(line.get()) < 0)
        co_return;
    applyProduct(indexOf(line.get()), *picked);
}

// Puts a product into a line, or leaves the line wholly unchanged if the product doesn't fit the
// receiving branch. The refusals come before the first write for that reason.
void PurchaseReceiptScreen::applyProduct(int index, const product::Product& product)
{
    if (index < 0 || index >= lineCount())
        return;
    LineUi& line = *m_lines[size_t(index)];
    // A product without a branch fits any receiving branch. One of branch 4 is refused while the
    // goods arrive at branch 7, and also while no branch is chosen, since there is nothing to
    // compare it with.
    if (product.branchId()) {
        const std::optional<qint64> branch = receivingBranchId();
        if (!branch) {
            snack(purchasingText("purchaseSelectBranch"), true);
            return;
        }
        if (*product.branchId() != *branch) {
            snack(otherBranchProductText(product.branchName(), AppLocalizations::current()), true);
            return;
        }
    }
    line.data.productId = product.id();
    // The selector can still be changed after the test above. The product's branch stays with the
    // line and travels through draft() to checkReceipt().
    line.data.productBranchId = product.branchId();
    line.data.productBranchName = product.branchName();
    line.data.serialTracked = product.hasSerialNumber();
    line.data.batchTracked = product.hasBatchNumber();
    showChosenName(line.product, product.name());
    // Lasts to the end of the method and keeps the cost handler from buildLine() from running.
    // What that handler and the field's reason display would have updated is therefore set by hand
    // below: the cost, the refused flag, the tooltip and the reason label.
    const QSignalBlocker block(line.cost);
    line.cost->setText(AmountInputFormatter::format(product.price()));
    // The field holds whole rupiah: the cost counted and sent is the one it shows (Rp 13.338 for a
    // price of 13.337,5), as it would be after any edit of the field.
    line.data.costPrice = AmountInputFormatter::read(line.cost->text()).value_or(0);
    line.data.costRefused = false;
    line.cost->setToolTip(QString());
    line.costRefusal->hide();
    refreshLine(line);
    refreshTotals();
}

// Opens the serial sheet for a line. The number of serials to ask for comes from the quantity, so
// a line without at least one whole unit is turned away with a hint.
QCoro::Task<void> PurchaseReceiptScreen::_showSerialInput(int index)
{
    if (index < 0 || index >= lineCount())
        co_return;
    std::weak_ptr<LineUi> weak = m_lines[size_t(index)];
    const ReceiptLine& d = m_lines[size_t(index)]->data;
    if (d.wholeQuantity() <= 0) {
        snack(purchasingText("purchaseEnterQuantityFirst"));
        co_return;
    }
    QPointer<PurchaseReceiptScreen> self(this);
    // The limit is applied in 64 bits before the conversion to int, so a huge quantity can't
    // overflow: 12 asks for 12 serials, 250000 for 100000. The reference d isn't used after the
    // wait, when its line may be gone.
    auto task = showSerialInputSheet(m_container, this, int(std::min<qint64>(d.wholeQuantity(), 100000)), d.serialNumbers,
                                     [self, weak](const QStringList& serials) {
                                         // The sheet may report after the line was removed or the
                                         // screen closed; the serials are then dropped. Otherwise
                                         // they reach the right line even if its position has
                                         // changed.
                                         auto line = weak.lock();
                                         if (!self || !line)
                                             return;
                                         line->data.serialNumbers = serials;
                                         self->refreshLine(*line);
                                     });
    // Nothing follows the wait, so no test for a destroyed screen is needed here; code added below
    // would need one.
    co_await std::move(task);
}

// Works like the serial sheet but needs no quantity. It starts from the batch and expiry already
// entered, and the answer replaces both together; the expiry may be empty.
QCoro::Task<void> PurchaseReceiptScreen::_showBatchInput(int index)
{
    if (index < 0 || index >= lineCount())
        co_return;
    std::weak_ptr<LineUi> weak = m_lines[size_t(index)];
    const ReceiptLine& d = m_lines[size_t(index)]->data;
    QPointer<PurchaseReceiptScreen> self(this);
    auto task = showBatchInputSheet(m_container, this, d.batchNumber, d.expiryDate,
                                    [self, weak](const QString& batch, const std::optional<QDate>& expiry) {
                                        auto line = weak.lock();
                                        if (!self || !line)
                                            return;
                                        line->data.batchNumber = batch;
                                        line->data.expiryDate = expiry;
                                        self->refreshLine(*line);
                                    });
    co_await std::move(task);
}

// Checks, sends and, on success, closes the page. Until the request starts, any problem ends the
// method with the form still editable.
QCoro::Task<void> PurchaseReceiptScreen::_submit()
{
    if (m_submitting)
        co_return;
    const ReceiptDraft receipt = draft();
    // An empty text means the receipt may be sent. The branch and supplier are dereferenced
    // further down without another test, so this check must go on refusing a receipt that lacks
    // either.
    const QString problem = checkReceipt(receipt, AppLocalizations::current());
    if (!problem.isEmpty()) {
        snack(problem);
        co_return;
    }
    // Set before the first wait, so a second call that arrives while the request is running ends
    // at the test above and doesn't send again.
    m_submitting = true;
    purchasing_ui::setButtonBusy(m_confirm, true, purchasingText("purchaseConfirm"));
    QPointer<PurchaseReceiptScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(purchaseRepositoryProvider);
    const QJsonArray items = receipt.itemsJson();
    // The key is asked for with the same values that are sent below. Both argument lists must stay
    // alike; otherwise the key would stand for a different body than the one the request carries.
    const QString key = m_receiptKey.forBody(PurchaseRepository::receiptBody(*receipt.branchId, items, receipt.note,
                                                                             receipt.referenceNo, *receipt.supplierId));
    auto task = repository->receiveReceipt(*receipt.branchId, items, receipt.note, receipt.referenceNo,
                                           *receipt.supplierId, key);
    // After the wait this screen may be gone, and m_container with it, so the reference is taken
    // into the coroutine beforehand. The alive flag goes along to afterBooking() because the
    // container itself may have ended too. That call stands before the test for a closed page, so
    // it also runs when the user has left.
    ProviderContainer& container = m_container;
    const Result<bool> result = co_await std::move(task);
    // Also after a failure: the receipt may have been booked before its answer was lost.
    afterBooking(container, alive, true);
    // Left meanwhile: the answer has no one to tell.
    if (!*alive || !self || !isPageStillShown(self))
        co_return;
    // A failure keeps the entered lines and frees the button, so the user can confirm again
    // without retyping. After a success the flag stays set, as the page is about to close.
    if (!result) {
        m_submitting = false;
        purchasing_ui::setButtonBusy(m_confirm, false, purchasingText("purchaseConfirm"));
        snack(result.error(), true);
        co_return;
    }
    // Fetched before the pop, while this widget still sits below its messenger. After the pop the
    // screen may be on its way out, so nothing below uses it any more.
    ScaffoldMessenger* messenger = ScaffoldMessenger::of(this);
    if (Navigator* nav = navigatorHolding(this))
        nav->pop();
    if (messenger)
        messenger->showSnackBar(SnackBarOptions{.text = purchasingText("purchaseRecorded"), .kind = SnackBarKind::Success});
}
