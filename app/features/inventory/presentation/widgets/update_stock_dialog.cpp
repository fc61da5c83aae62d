/*
 * Builds the content of a bottom sheet that adds to, takes from or sets one product's stock in one
 * branch. The action buttons and the quantity field feed refresh(), which redraws the buttons, the
 * preview from current to new stock and the confirm button out of m_action, the field's text and
 * m_busy. _submit() reads the field again, sends the change to the inventory repository under a
 * repeat key and waits for the answer. What follows depends on whether the sheet is still open and
 * whether a failed change may have been applied after all.
 */
#include "features/inventory/presentation/widgets/update_stock_dialog.h"

#include "core/utils/currency_formatter.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"

namespace {

// Shows a quantity by the shared whole-unit rule, so the current stock and the projection are cut
// in the same way. This is for display; _submit() sends the decimal as it was read.
QString wholeText(double value)
{
    return QString::number(stock_quantity::wholeUnits(value));
}

// A quantity by the shared reading, as the balance import reads its cells ("1.500" is fifteen
// hundred, "1,5" one and a half).
std::optional<double> readDecimal(const QString& text)
{
    return CurrencyFormatter::parseQuantity(text);
}

} // namespace

// refresh() runs last because it writes to the labels and the confirm button without null checks.
// Setting the field's text after its signal is connected but before the labels exist would reach
// m_current while it is still null.
UpdateStockDialog::UpdateStockDialog(ProviderContainer& container, InventoryItem item, qint64 branchId,
                                     std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent), m_container(container), m_item(std::move(item)), m_branchId(branchId),
      m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("UpdateStockDialog"));
    setAccessibleName(inventoryText("invUpdateStock"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(12);
    column->addWidget(new StandardSheetHandle(this));
    auto* closeButton = makeSheetCloseButton(this);
    closeButton->setObjectName(QStringLiteral("updateStockClose"));
    connect(closeButton, &QToolButton::clicked, this, &UpdateStockDialog::close);
    column->addWidget(new SectionHeader(inventoryText("invUpdateStock"), QString(), closeButton, this));
    // Cut with "…" rather than clipped at both ends when the name is longer than the sheet.
    auto* name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("updateStockProduct"));
    name->setAlignment(Qt::AlignCenter);
    QFont nf = name->font();
    nf.setBold(true);
    nf.setPixelSize(16);
    name->setFont(nf);
    name->setFullText(m_item.productName());
    column->addWidget(name);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    actions->addWidget(_buildActionCard(stock_action::add, inventoryIcon(InventoryIcon::AddCircle, Qt::black),
                                        InventoryColors::green, inventoryText("invActionAdd")), 1);
    actions->addWidget(_buildActionCard(stock_action::remove, inventoryIcon(InventoryIcon::RemoveCircle, Qt::black),
                                        InventoryColors::red, inventoryText("invActionRemove")), 1);
    actions->addWidget(_buildActionCard(stock_action::set, inventoryIcon(InventoryIcon::NotePencil, Qt::black),
                                        InventoryColors::blue, inventoryText("invActionSet")), 1);
    column->addLayout(actions);

    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("updateStockValue"));
    m_value->setPlaceholderText(QStringLiteral("0"));
    m_value->setAccessibleName(inventoryText("invQuantity"));
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont vf = m_value->font();
    vf.setPixelSize(32);
    vf.setBold(true);
    m_value->setFont(vf);
    m_value->setMinimumHeight(64);
    connect(m_value, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { _submit(); });
    column->addWidget(m_value);

    auto* preview = new QHBoxLayout();
    preview->addStretch(1);
    m_current = new QLabel(this);
    m_current->setObjectName(QStringLiteral("updateStockCurrent"));
    preview->addWidget(m_current);
    auto* arrow = new QLabel(QStringLiteral("→"), this);
    arrow->setAccessibleName(QStringLiteral(" "));
    preview->addWidget(arrow);
    m_projection = new QLabel(this);
    m_projection->setObjectName(QStringLiteral("updateStockProjection"));
    QFont pf = m_projection->font();
    pf.setBold(true);
    m_projection->setFont(pf);
    preview->addWidget(m_projection);
    preview->addStretch(1);
    column->addLayout(preview);

    auto* buttons = new QHBoxLayout();
    m_cancel = new QPushButton(inventoryText("invCancel"), this);
    m_cancel->setObjectName(QStringLiteral("updateStockCancel"));
    AppTheme::markSecondaryButton(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &UpdateStockDialog::close);
    buttons->addWidget(m_cancel, 1);
    m_confirm = new QPushButton(inventoryText("invConfirm"), this);
    m_confirm->setObjectName(QStringLiteral("updateStockConfirm"));
    m_confirm->setAccessibleName(inventoryText("invConfirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { _submit(); });
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);
    refresh();
}

// A _submit() that is waiting holds the same flag through its LifetimeGuard. Clearing it makes the
// resumed coroutine return before it touches this object's members.
UpdateStockDialog::~UpdateStockDialog()
{
    *m_alive = false;
}

// The action and its colour are stored as properties on the button, where refresh() finds them
// again to set the icon and the style for the current choice.
QWidget* UpdateStockDialog::_buildActionCard(const QString& action, QIcon, QRgb color, const QString& label)
{
    auto* button = new QPushButton(label, this);
    button->setObjectName(QStringLiteral("updateStockAction"));
    button->setProperty("action", action);
    button->setProperty("tint", QVariant::fromValue(QColor::fromRgba(color)));
    button->setCheckable(true);
    button->setAccessibleName(label);
    button->setMinimumHeight(72);
    button->setIconSize(QSize(24, 24));
    connect(button, &QPushButton::clicked, this, [this, action] { chooseAction(action); });
    m_actionButtons.append(button);
    return button;
}

QPushButton* UpdateStockDialog::actionButton(const QString& action) const
{
    for (QPushButton* b : m_actionButtons)
        if (b->property("action").toString() == action)
            return b;
    return nullptr;
}

// Takes the action unchecked, so it must be one of the stock_action values: an unmatched string
// leaves no button checked, yet the preview and _submit() would still use it.
void UpdateStockDialog::chooseAction(const QString& action)
{
    m_action = action;
    refresh();
}

// Unreadable text counts as 0 here so that the preview has a number while the user types.
// _submit() does not use this reading, because there the same text must be refused and not sent as
// 0.
double UpdateStockDialog::fieldValue(const QString& text)
{
    return readDecimal(text).value_or(0);
}

QString UpdateStockDialog::projectionText() const
{
    return wholeText(stock_action::project(m_action, m_item.quantity(), fieldValue(m_value->text())));
}

// The sign comes from the settled decimal and not from the text shown, because cutting to whole
// units can hide a small shortfall: a projection of -0.4 has no whole unit to show.
bool UpdateStockDialog::projectionIsNegative() const
{
    return stock_quantity::settled(stock_action::project(m_action, m_item.quantity(), fieldValue(m_value->text()))) < 0;
}

void UpdateStockDialog::refresh()
{
    for (QPushButton* b : m_actionButtons) {
        const bool chosen = b->property("action").toString() == m_action;
        const QColor tint = b->property("tint").value<QColor>();
        const QColor ink = chosen ? tint : QColor::fromRgba(InventoryColors::midGrey);
        // A click on a checkable button flips it by itself, so a second click on the chosen action
        // would leave it unchecked. Setting the state from m_action puts it back.
        b->setChecked(chosen);
        const QString action = b->property("action").toString();
        const InventoryIcon glyph = action == stock_action::add      ? InventoryIcon::AddCircle
                                    : action == stock_action::remove ? InventoryIcon::RemoveCircle
                                                                     : InventoryIcon::NotePencil;
        b->setIcon(inventoryIcon(glyph, ink, 24));
        QColor fill = tint;
        fill.setAlphaF(0.1);
        b->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: rgba(%1,%2,%3,26); color: %4; border: 1.5px solid %4;"
                                                 " border-radius: 16px; font-weight: bold; }")
                                      .arg(tint.red())
                                      .arg(tint.green())
                                      .arg(tint.blue())
                                      .arg(tint.name())
                                : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                                 " border-radius: 16px; }")
                                      .arg(ink.name(), AppTheme::colorName(InventoryColors::lightGrey)));
    }
    m_current->setText(inventoryText("invCurrent").arg(wholeText(m_item.quantity())));
    m_projection->setText(inventoryText("invNew").arg(projectionText()));
    QPalette pal = m_projection->palette();
    pal.setColor(QPalette::WindowText,
                 QColor::fromRgba(projectionIsNegative() ? InventoryColors::red : InventoryColors::brand));
    m_projection->setPalette(pal);
    // Only the confirm button is locked during a submit. The action and the field can still
    // change, which does not alter the request on its way: _submit() has already taken their
    // values.
    m_confirm->setEnabled(!m_busy);
    m_confirm->setText(m_busy ? QStringLiteral("…") : inventoryText("invConfirm"));
}

// Hides QWidget::close(), which would close this content widget and not the sheet around it.
// Without a sheet above it, the signal is the whole effect.
void UpdateStockDialog::close()
{
    Q_EMIT closeRequested();
    if (auto* sheet = ModalBottomSheet::of(this))
        sheet->dismiss();
}

QCoro::Task<> UpdateStockDialog::_submit()
{
    // Enter in the field reaches this even while the confirm button is disabled, so the flag has
    // to be tested here too.
    if (m_busy)
        co_return;
    const std::optional<double> value = readDecimal(m_value->text());
    // Zero passes, since setting the stock to 0 is a real change; a negative number is refused
    // because the direction comes from the action.
    if (!value || *value < 0) {
        showSnackBar(inventoryText("invInvalidQuantity"), SnackBarKind::Error);
        co_return;
    }
    // Set before the co_await, so a further press finds it while the request is out. On success it
    // stays true, and the sheet takes no second change while it goes away.
    m_busy = true;
    refresh();
    QPointer<UpdateStockDialog> self(this);
    LifetimeGuard guard{m_alive, m_container.aliveFlag()};
    // A closed sheet lets the change finish unseen: keep what the step needs.
    auto onChanged = m_onChanged;
    auto repo = m_container.read(inventoryRepositoryProvider);
    // The key is asked for a body that names the branch, the product, the action and the value.
    // Adding 2 again after a lost answer repeats the same body, while adding 3 instead is a
    // different one.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("branch_id"), m_branchId},
                                                     {QStringLiteral("product_id"), m_item.productId()},
                                                     {QStringLiteral("action"), m_action},
                                                     {QStringLiteral("value"), *value}})};
    auto task = repo->updateStock(m_action, m_branchId, m_item.productId(), *value, std::nullopt, write);
    const Result<bool> result = co_await std::move(task);
    if (!*guard || !self)
        co_return;
    // The widget may still exist while its sheet has been dismissed. The user has then left, so
    // neither the callback nor a message follows.
    auto* sheet = ModalBottomSheet::of(this);
    if (sheet && sheet->isFinished())
        co_return;
    if (result) {
        // Closing can lead to the end of this widget, so from here on the code uses the local copy
        // of the callback and no members.
        close();
        if (onChanged)
            onChanged();
        showSnackBar(inventoryText("invStockUpdated"), SnackBarKind::Success);
    } else {
        m_busy = false;
        refresh();
        // The back office may have acted before its answer was lost (a time-out, a gateway's 504):
        // the list shows the stock as it now stands, and the sheet stays open so that Confirm
        // pressed again sends the same change under the same key, which the back office applies
        // once. A sheet opened anew would send it under a new key, and the whole units shown
        // cannot tell the user that 0.5 kg already went in.
        if (!write.outcomeUnknown())
            close();
        if (onChanged)
            onChanged();
        showSnackBar(result.error(), SnackBarKind::Error);
    }
}

// The outcome goes to onChanged and the snack bars, so the task carries no value: a caller that
// waits for it does not learn whether the stock changed.
QCoro::Task<void> showUpdateStockDialog(ProviderContainer& container, QWidget* parent, InventoryItem item,
                                        qint64 branchId, std::function<void()> onChanged)
{
    auto* sheet = new UpdateStockDialog(container, std::move(item), branchId, std::move(onChanged));
    BottomSheetOptions options;
    auto task = showModalBottomSheet(parent, sheet, options);
    co_await std::move(task);
}
