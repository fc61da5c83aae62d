/*
 * Builds three modal-style forms for a cart: one takes a quantity or weight with an optional unit,
 * one a free-text note, one a name for a held order. Each constructor assembles its own widgets
 * from the shared band, title and button-row helpers, then connects the main button itself. The
 * quantity form parses its text before it accepts, while the other two accept at once and hand
 * back the raw field text. Typed values are therefore meant to be read after the dialog has been
 * accepted.
 */
#include "features/cart/presentation/cart_line_dialogs.h"

#include "core/utils/currency_formatter.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/app_icons.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/cart/presentation/cart_panel_texts.h"
#include "l10n/app_localizations.h"

namespace {

// The green (or red) band at the top of the cart's dialogs.
QWidget* cartDialogBand(AppIcon icon, QRgb color, QWidget* parent)
{
    auto* band = new QLabel(parent);
    band->setObjectName(QStringLiteral("cartDialogBand"));
    band->setAlignment(Qt::AlignCenter);
    band->setMinimumHeight(88);
    band->setPixmap(appIconPixmap(icon, Qt::white, 48));
    // The id selector keeps the background and rounding on the band itself, so the rule does not
    // spread to other widgets.
    band->setStyleSheet(QStringLiteral("#cartDialogBand { background: %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(color)));
    return band;
}

QLabel* cartDialogTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("cartDialogTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    return title;
}

// Cancel and the filled main button, side by side.
QHBoxLayout* cartDialogButtons(QDialog* dialog, QPushButton*& main, const QString& mainText)
{
    // Cancel is wired to reject here, but the main button is only created and handed back through
    // the reference. The caller has to connect it, because one dialog validates first and the
    // others accept directly. Equal stretch factors give both buttons the same share of the row.
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(cartPanelText("cartCancel"), dialog);
    cancel->setObjectName(QStringLiteral("cartDialogCancel"));
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press Cancel.
    cancel->setAutoDefault(false);
    AppTheme::markSecondaryButton(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    main = new QPushButton(mainText, dialog);
    main->setObjectName(QStringLiteral("cartDialogSave"));
    main->setAutoDefault(false);
    row->addWidget(cancel, 1);
    row->addWidget(main, 1);
    return row;
}

// Enter in a field neither saves nor closes the dialog.
class CartEnterSwallower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the key press here, so it never travels from the field up to
        // QDialog, which would look for a default button. Both the main Return key and the keypad
        // Enter are covered; other events pass through.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

std::optional<double> parseCartQuantity(const QString& text)
{
    // The one reading every quantity field uses: "1,5" a scale's weight, "1.500" fifteen hundred.
    const std::optional<double> value = CurrencyFormatter::parseQuantity(text);
    // Written as a negated comparison so that NaN is refused along with zero and negatives: NaN >
    // 0 is false, so the negation is true. Callers get either a positive number or nullopt.
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

QString defaultHoldName(const AppLocalizations& l10n, const QDateTime& now)
{
    // Only the minute is appended, without padding: 14:07 ends in "7" and 14:30 in "30". The name
    // is not unique, since 15:07 ends in "7" as well.
    return cartPanelText(l10n, "cartHoldDefault") + QString::number(now.time().minute());
}

// The units and the chosen unit are moved into members, so the body must read m_units and m_unit,
// not the parameters. With no units the chip strip is left out, and with no chosen unit no chip
// starts checked.
QuantityInputDialog::QuantityInputDialog(const QString& productName, double quantity, QList<ProductUnit> units,
                                         std::optional<ProductUnit> chosen, bool weightMode, QWidget* parent)
    : QDialog(parent), m_units(std::move(units)), m_unit(std::move(chosen)), m_weightMode(weightMode)
{
    setObjectName(QStringLiteral("QuantityInputDialog"));
    const QString title = cartPanelText(weightMode ? "cartEnterWeight" : "cartEnterQuantity");
    setWindowTitle(title);
    setMaximumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(cartDialogBand(weightMode ? AppIcon::Inventory : AppIcon::Cube, AppColors::primary, this));
    layout->addWidget(cartDialogTitle(title, this));
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("quantityProductName"));
    name->setAlignment(Qt::AlignCenter);
    // Plain text keeps a product name containing markup characters from being rendered as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: #6B7280;"));
    // The visible label may be shortened below, so the full name stays reachable through the
    // tooltip and to screen readers.
    name->setToolTip(productName);
    name->setAccessibleName(productName);
    layout->addWidget(name);

    auto* fieldRow = new QHBoxLayout;
    m_field = new QLineEdit(decimalTextWithPoint(quantity), this);
    m_field->setObjectName(QStringLiteral("quantityField"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setAccessibleName(title);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { font-size: 28px; font-weight: 700; color: %1; }")
                               .arg(AppTheme::colorName(AppColors::primary)));
    // Parented to the field, the filter lives exactly as long as the widget it watches.
    m_field->installEventFilter(new CartEnterSwallower(m_field));
    m_suffix = new QLabel(this);
    m_suffix->setObjectName(QStringLiteral("quantitySuffix"));
    m_suffix->setStyleSheet(QStringLiteral("font-size: 16px; color: #6B7280;"));
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(m_suffix);
    layout->addLayout(fieldRow);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("quantityError"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();
    layout->addWidget(m_error);
    // textEdited fires for user edits only, so the error from a failed save disappears with the
    // next keystroke.
    connect(m_field, &QLineEdit::textEdited, m_error, &QLabel::hide);

    if (!m_units.isEmpty()) {
        layout->addWidget(new QLabel(cartPanelText("cartChooseUnit"), this));
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One row of fixed height with no vertical bar: when the chips need more width than the
        // dialog offers, they scroll sideways.
        scroll->setFixedHeight(48);
        // Created without a parent because setWidget below hands ownership to the scroll area.
        auto* strip = new QWidget;
        auto* chips = new QHBoxLayout(strip);
        chips->setContentsMargins(0, 0, 0, 0);
        m_chips = new QButtonGroup(this);
        m_chips->setExclusive(true);
        for (const ProductUnit& unit : std::as_const(m_units)) {
            auto* chip = new QPushButton(unit.unitName(), strip);
            chip->setObjectName(QStringLiteral("unitChip"));
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setChecked(m_unit && m_unit->id() == unit.id());
            AppTheme::markSecondaryButton(chip);
            chip->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; color: white; }")
                                    .arg(AppTheme::colorName(AppColors::primary)));
            // The id is copied for the lambda, which outlives the loop variable.
            const qint64 id = unit.id();
            connect(chip, &QPushButton::clicked, this, [this, id] { chooseUnit(id); });
            m_chips->addButton(chip);
            chips->addWidget(chip);
        }
        chips->addStretch();
        scroll->setWidget(strip);
        layout->addWidget(scroll);
    }

    QPushButton* saveButton = nullptr;
    layout->addLayout(cartDialogButtons(this, saveButton, cartPanelText("cartSave")));
    connect(saveButton, &QPushButton::clicked, this, &QuantityInputDialog::save);
    // Needs both m_suffix and m_unit in place, and shows the starting unit before any chip is
    // clicked.
    refreshSuffix();
    // With the old quantity selected, the first digit typed replaces it.
    m_field->selectAll();
    m_field->setFocus();
    // Laid out here at the card's full width; the elided text keeps it there for a long name.
    ensurePolished();
    // The text width is the maximum dialog width less the side margins: with 12 on each side, 400
    // - 24 leaves 376 pixels for the two lines.
    const QMargins margins = layout->contentsMargins();
    name->setText(twoLinesElided(productName, name->font(), maximumWidth() - margins.left() - margins.right()));
}

void QuantityInputDialog::chooseUnit(qint64 unitId)
{
    // An id that matches no unit leaves the current choice as it was. The choice changes at the
    // click, not at save, so a cancelled dialog may hold a different unit from the one it was
    // given.
    for (const ProductUnit& unit : std::as_const(m_units))
        if (unit.id() == unitId)
            m_unit = unit;
    // The button group exists only when there were units to offer. Chips carry no id, so they are
    // matched by their text; setChecked does not emit clicked, so this cannot call itself again.
    if (m_chips)
        for (QAbstractButton* chip : m_chips->buttons())
            chip->setChecked(m_unit && chip->text() == m_unit->unitName());
    refreshSuffix();
}

void QuantityInputDialog::refreshSuffix()
{
    // A chosen unit takes precedence over the weight mode; "kg" appears only when weighing without
    // a unit, and otherwise the suffix is empty.
    m_suffix->setText(m_unit ? m_unit->unitName() : (m_weightMode ? QStringLiteral("kg") : QString()));
}

void QuantityInputDialog::save()
{
    // The dialog closes only through a valid quantity. On failure it stays open with the message
    // shown and focus back in the field, and m_quantity keeps its former value.
    const std::optional<double> value = parseCartQuantity(m_field->text());
    if (!value) {
        m_error->setText(cartPanelText("cartQuantityInvalid"));
        m_error->show();
        m_field->setFocus();
        return;
    }
    m_quantity = *value;
    accept();
}

const QStringList& NoteDialog::quickNotes()
{
    // Built once on the first call and shared by reference afterwards. The same string serves as
    // chip label and as note text, and it does not go through cartPanelText.
    static const QStringList notes{QStringLiteral("Kurang Gula"), QStringLiteral("Kurang Es"),
                                   QStringLiteral("Tanpa Pedas"), QStringLiteral("Tanpa Micin")};
    return notes;
}

NoteDialog::NoteDialog(const QString& note, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NoteDialog"));
    setWindowTitle(cartPanelText("cartAddNote"));
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cartDialogTitle(cartPanelText("cartAddNote"), this));
    m_field = new QPlainTextEdit(note, this);
    m_field->setObjectName(QStringLiteral("noteField"));
    m_field->setPlaceholderText(cartPanelText("cartNotes"));
    m_field->setAccessibleName(cartPanelText("cartNotes"));
    // Tab moves on to the next control instead of inserting a tab character into the note.
    m_field->setTabChangesFocus(true);
    // Room for three text lines plus 16 pixels: a line spacing of 17 gives 67.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(m_field);
    auto* chips = new QHBoxLayout;
    for (const QString& quick : quickNotes()) {
        auto* chip = new QPushButton(quick, this);
        chip->setObjectName(QStringLiteral("quickNoteChip"));
        chip->setAutoDefault(false);
        AppTheme::markSecondaryButton(chip);
        // A chip replaces the whole note rather than adding to it, so after two clicks only the
        // second text remains.
        connect(chip, &QPushButton::clicked, this, [this, quick] { m_field->setPlainText(quick); });
        chips->addWidget(chip);
    }
    layout->addLayout(chips);
    QPushButton* saveButton = nullptr;
    layout->addLayout(cartDialogButtons(this, saveButton, cartPanelText("cartSave")));
    connect(saveButton, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
    // Puts the cursor behind an existing note, so typing continues it.
    m_field->moveCursor(QTextCursor::End);
}

QString NoteDialog::note() const
{
    // Returned as typed, without trimming; an empty note can be accepted too.
    return m_field->toPlainText();
}

HoldOrderDialog::HoldOrderDialog(const QString& defaultName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HoldOrderDialog"));
    setWindowTitle(cartPanelText("cartHold"));
    setMaximumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(cartDialogBand(AppIcon::Clock, AppColors::secondary, this));
    layout->addWidget(cartDialogTitle(cartPanelText("cartHold"), this));
    auto* prompt = new QLabel(cartPanelText("cartHoldPrompt"), this);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("holdNameField"));
    m_field->setAlignment(Qt::AlignCenter);
    // The default name is only a placeholder and never becomes the field's text.
    m_field->setPlaceholderText(defaultName);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { font-weight: 700; }"));
    prompt->setBuddy(m_field);
    layout->addWidget(m_field);
    QPushButton* holdButton = nullptr;
    layout->addLayout(cartDialogButtons(this, holdButton, cartPanelText("cartHold")));
    holdButton->setStyleSheet(QStringLiteral("QPushButton { background: #111827; color: white; }"));
    // A name typed and Enter holds the cart, as the button does.
    holdButton->setDefault(true);
    connect(holdButton, &QPushButton::clicked, this, &QDialog::accept);
    m_field->setFocus();
}

QString HoldOrderDialog::name() const
{
    // Empty when nothing was typed, even though the default name was on display; the caller has to
    // supply the fallback.
    return m_field->text();
}
