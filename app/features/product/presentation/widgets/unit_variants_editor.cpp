/*
 * Holds the two lists a product editor fills in memory: extra units and wholesale rules. Each
 * section keeps one list of entries, and setEntries, append and removeAt change it, rebuild the
 * tiles from it and then emit changed. The add button opens a dialog that is accepted only once
 * its fields validate; the entry read from those fields comes back through a coroutine and is
 * appended. The functions in unit_rules serve both the validators and the reading of the accepted
 * fields, so a text is read by the same rule that checked it.
 */
#include "features/product/presentation/widgets/unit_variants_editor.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_field.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/widgets/amount_field.h"
#include "core/utils/currency_formatter.h"
#include "features/product/presentation/widgets/catalogue_form.h"

UnitVariantEntry UnitVariantEntry::fromRow(const ProductUnit& row)
{
    // The values fill the struct by position, so a member added or moved there has to be added or
    // moved here too.
    return {row.id(), row.unitName(), row.conversionFactor(), row.price(), row.barcode()};
}

WholesaleRuleEntry WholesaleRuleEntry::fromRow(const WholesalePrice& row)
{
    return {row.id(), row.minQuantity(), row.price()};
}

namespace unit_rules {

// A quantity by the shared reading, as every quantity field and sheet reads it ("1.000" is a
// thousand, "1,5" one and a half, "2.5" two and a half).
bool isDecimal(const QString& text)
{
    return CurrencyFormatter::parseQuantity(text).has_value();
}

// A whole quantity by the same reading: "1.000" is a thousand, "1,5" no whole number.
bool isWholeNumber(const QString& text)
{
    const std::optional<double> v = CurrencyFormatter::parseQuantity(text);
    // Truncating leaves a whole value as it is: 1000 stays 1000 and passes, 2.5 becomes 2 and
    // fails. Text without a reading is false before the value is touched.
    return v && *v == std::trunc(*v);
}

double conversionFactorOf(const QString& text)
{
    // The fallback of 1 is itself a valid factor, so a caller that must refuse unreadable text has
    // to ask isDecimal first.
    return CurrencyFormatter::parseQuantity(text).value_or(1);
}

double minQuantityOf(const QString& text)
{
    // The check guards the dereference: it is true only for text that has a reading. A fraction is
    // not rounded; "1,5" gives 1 because it fails the check.
    return isWholeNumber(text) ? *CurrencyFormatter::parseQuantity(text) : 1;
}

QString factorText(double factor)
{
    return decimalTextWithPoint(factor);
}

QString quantityText(double quantity)
{
    return decimalTextPlain(quantity);
}

} // namespace unit_rules

// ---- Dialogs

class UnitVariantDialog : public QDialog {
public:
    // Name and conversion are required. The price has no such rule, because an empty price is a
    // valid answer and leaves the entry without one of its own.
    explicit UnitVariantDialog(QWidget* parent) : QDialog(parent)
    {
        auto* column = beginCatalogueDialog(this, "unitVariantDialog", catText("catAddUnitVariant"));
        name = catalogueField(catText("catUnitName"), "unitNameField", catText("catUnitNameHint"), this);
        name->addValidator(validators::required(catText("catRequired")));
        factor = catalogueField(catText("catConversion"), "conversionField", catText("catConversionHint"), this);
        factor->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        factor->addValidator(validators::required(catText("catRequired")));
        factor->addValidator([](const QString& v) { return unit_rules::isDecimal(v) ? QString() : catText("catInvalidNumber"); });
        // A unit of no base units (or fewer) would sell at Rp 0.
        factor->addValidator([](const QString& v) {
            // Unreadable text passes here, since the validator before it covers that case; this
            // one judges only a factor that could be read.
            return !unit_rules::isDecimal(v) || unit_rules::conversionFactorOf(v) > 0 ? QString() : catText("catFactorAboveZero");
        });
        price = catalogueField(catText("catOverridePrice"), "overridePriceField", catText("catOverridePriceHint"), this);
        price->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        AmountInputFormatter().attach(price);
        column->addWidget(name);
        column->addWidget(factor);
        column->addWidget(price);
        auto* add = addCatalogueDialogButtons(this, column, catText("catAddUnit"), "confirmButton");
        // The dialog closes as accepted only when all three fields pass, so entry() then reads
        // checked text.
        connect(add, &QPushButton::clicked, this, [this] {
            if (validateFields({name, factor, price}))
                accept();
        });
    }
    // Builds the entry from the fields as they stand. Its id and barcode stay empty; only fromRow
    // fills those, from a stored unit.
    UnitVariantEntry entry() const
    {
        UnitVariantEntry e;
        e.unitName = name->text();
        e.conversionFactor = unit_rules::conversionFactorOf(factor->text());
        // An empty field leaves the price unset, which is different from a price of 0.
        if (!price->text().isEmpty())
            e.price = AmountInputFormatter::read(price->text());
        return e;
    }
    FormField* name = nullptr;
    FormField* factor = nullptr;
    FormField* price = nullptr;
};

class WholesaleRuleDialog : public QDialog {
public:
    // Unlike the unit dialog, both fields are required here: a rule needs its threshold and its
    // price.
    explicit WholesaleRuleDialog(QWidget* parent) : QDialog(parent)
    {
        auto* column = beginCatalogueDialog(this, "wholesaleRuleDialog", catText("catWholesaleRule"));
        quantity = catalogueField(catText("catMinQuantity"), "minQuantityField", catText("catMinQuantityHint"), this);
        quantity->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        quantity->addValidator(validators::required(catText("catRequired")));
        quantity->addValidator(
            [](const QString& v) { return unit_rules::isWholeNumber(v) ? QString() : catText("catInvalidInteger"); });
        // Below one, every sale would take the wholesale price.
        quantity->addValidator([](const QString& v) {
            // Text that is no whole number passes, as the validator before it covers that. A
            // reading of 0 is refused and 1 is the lowest accepted.
            return !unit_rules::isWholeNumber(v) || unit_rules::minQuantityOf(v) >= 1 ? QString() : catText("catMinQuantityAtLeastOne");
        });
        price = catalogueField(catText("catUnitPrice"), "unitPriceField", catText("catUnitPriceHint"), this);
        price->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        price->addValidator(validators::required(catText("catRequired")));
        AmountInputFormatter().attach(price);
        column->addWidget(quantity);
        column->addWidget(price);
        auto* add = addCatalogueDialogButtons(this, column, catText("catAddWholesaleRule"), "confirmButton");
        connect(add, &QPushButton::clicked, this, [this] {
            if (validateFields({quantity, price}))
                accept();
        });
    }
    // Meant to be read after the fields have passed; before that, an unreadable quantity would
    // come out as 1 and an unreadable price as 0.
    WholesaleRuleEntry entry() const
    {
        WholesaleRuleEntry e;
        e.minQuantity = unit_rules::minQuantityOf(quantity->text());
        e.price = AmountInputFormatter::read(price->text()).value_or(0);
        return e;
    }
    FormField* quantity = nullptr;
    FormField* price = nullptr;
};

namespace {

// Builds one row of either section. The tile knows nothing of the entry lists: it gets finished
// texts and a callback, and the section decides what deleting means.
QWidget* unitEntryTile(QWidget* parent, const QPixmap& icon, const QString& title, const QString& subtitle, int index,
                   const char* objectName, std::function<void()> onDelete)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QLatin1String(objectName));
    // The entry's position when the tile was built. It stays right because the sections rebuild
    // their tiles after each change to the list.
    tile->setProperty("entryIndex", index);
    // The rule selects by object name because a QLabel is itself a QFrame: a plain QFrame rule
    // would draw the border around the labels inside the tile as well.
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 8px; }")
                            .arg(QLatin1String(objectName), QColor(AppColors::border).name()));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(10, 6, 6, 6);
    auto* picture = new QLabel(tile);
    picture->setPixmap(icon);
    row->addWidget(picture);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    // A long unit name is cut, not let widen the editor past the till's screen.
    auto* t = new ElidedLabel(tile);
    t->setObjectName(QStringLiteral("entryTitle"));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    t->setFullText(title);
    auto* s = new ElidedLabel(tile);
    s->setObjectName(QStringLiteral("entrySubtitle"));
    s->setFullText(subtitle);
    s->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    texts->addWidget(t);
    texts->addWidget(s);
    // The stretch gives the texts the spare width, which keeps the delete button at the right
    // edge.
    row->addLayout(texts, 1);
    auto* del = new QToolButton(tile);
    del->setObjectName(QStringLiteral("deleteEntryButton"));
    del->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 18));
    del->setAutoRaise(true);
    del->setToolTip(catText("catRemove"));
    // The tooltip is the same on each tile, so the title is added here to let a screen reader tell
    // the buttons apart.
    del->setAccessibleName(catText("catRemove") + QStringLiteral(" ") + title);
    QObject::connect(del, &QToolButton::clicked, tile, [onDelete] { onDelete(); });
    row->addWidget(del);
    return tile;
}

QLabel* unitEmptyLine(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("emptyEntries"));
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    return l;
}

// Runs inside a delete button's own click: removeAt rebuilds the list while that button is still
// emitting. The widgets are therefore deleted later, from the event loop, and hidden at once so
// that old tiles do not show beside the new ones.
void clearEntryTiles(QVBoxLayout* layout)
{
    // takeAt returns null once the layout is empty, which ends the loop. It hands the item over to
    // the caller, and deleting the item does not delete its widget, so both are released here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QPushButton* entryAddButton(QWidget* parent, const QString& text, const char* objectName)
{
    auto* b = new QPushButton(appIcon(AppIcon::Plus, QColor(AppColors::primary), 18), text, parent);
    b->setObjectName(QLatin1String(objectName));
    // Both %1 markers take the one colour, as arg replaces each occurrence of the marker.
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 8px;"
                                    " padding: 8px; }")
                         .arg(QColor(AppColors::primary).name()));
    return b;
}

// A section's frame: its entry tiles above the add button. Returns the tiles' column.
QVBoxLayout* layOutEntrySection(QWidget* section, const char* objectName, QPushButton* add)
{
    section->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tiles = new QVBoxLayout();
    tiles->setSpacing(6);
    // The tiles get a layout of their own so that clearing them leaves the add button in place.
    column->addLayout(tiles);
    column->addWidget(add);
    return tiles;
}

// Empties the tiles; with no entries, shows the empty line instead. True when tiles are wanted.
bool resetEntryTiles(QVBoxLayout* tiles, QWidget* parent, bool hasEntries, const QString& emptyText)
{
    clearEntryTiles(tiles);
    // The empty line goes into the tiles' column like a tile, so the next clearing removes it too.
    if (!hasEntries)
        tiles->addWidget(unitEmptyLine(parent, emptyText));
    return hasEntries;
}

} // namespace

// ---- Units

UnitVariantsSection::UnitVariantsSection(QWidget* parent) : QWidget(parent)
{
    // The button comes first because the frame places it below the tiles, and the tiles' column
    // must exist before the list is first built. Building here emits no changed.
    m_add = entryAddButton(this, catText("catAddUnitVariant"), "addUnitButton");
    m_tiles = layOutEntrySection(this, "unitVariantsSection", m_add);
    // A QCoro task starts at the call and goes on after its Task object is dropped, so the handler
    // need not keep it.
    connect(m_add, &QPushButton::clicked, this, [this] { _showAddUnitDialog(); });
    _buildUnitsList();
}

// Emits changed for entries set by code as well, even when they equal the old ones; a listener
// that tracks user edits has to allow for that.
void UnitVariantsSection::setEntries(QList<UnitVariantEntry> entries)
{
    m_entries = std::move(entries);
    _buildUnitsList();
    Q_EMIT changed();
}

void UnitVariantsSection::append(UnitVariantEntry entry)
{
    m_entries.append(std::move(entry));
    _buildUnitsList();
    Q_EMIT changed();
}

void UnitVariantsSection::removeAt(int index)
{
    // An index out of range changes nothing and emits nothing.
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    _buildUnitsList();
    Q_EMIT changed();
}

void UnitVariantsSection::_buildUnitsList()
{
    if (!resetEntryTiles(m_tiles, this, !m_entries.isEmpty(), catText("catNoUnits")))
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        const UnitVariantEntry& e = m_entries[i];
        // The callback captures the index, not the entry, whose reference would not survive a
        // change to the list. With three entries, deleting index 0 rebuilds the tiles, and the
        // former index 1 then deletes index 0.
        m_tiles->addWidget(unitEntryTile(this, appIconPixmap(AppIcon::Cube, QColor(AppColors::primary), 22),
                                     e.unitName,
                                     catText("catUnitLine").arg(e.unitName, unit_rules::factorText(e.conversionFactor)), i,
                                     "unitTile", [this, i] { removeAt(i); }));
    }
}

QCoro::Task<> UnitVariantsSection::_showAddUnitDialog()
{
    // The section can be destroyed while the dialog is open. The guarded pointer turns null then,
    // and the code after the wait touches the section only if it is still there.
    QPointer<UnitVariantsSection> self(this);
    auto* dialog = new UnitVariantDialog(this);
    auto entry = co_await showDialog(dialog, [](UnitVariantDialog& d) { return d.entry(); });
    // Without an entry from the dialog the list stays as it was and changed is not emitted.
    if (self && entry)
        append(*entry);
}

// ---- Wholesale rules

WholesaleRulesSection::WholesaleRulesSection(QWidget* parent) : QWidget(parent)
{
    m_add = entryAddButton(this, catText("catAddWholesaleRule"), "addWholesaleButton");
    m_tiles = layOutEntrySection(this, "wholesaleRulesSection", m_add);
    connect(m_add, &QPushButton::clicked, this, [this] { _showAddWholesaleDialog(); });
    _buildWholesaleList();
}

void WholesaleRulesSection::setEntries(QList<WholesaleRuleEntry> entries)
{
    m_entries = std::move(entries);
    _buildWholesaleList();
    Q_EMIT changed();
}

void WholesaleRulesSection::append(WholesaleRuleEntry entry)
{
    // The new rule goes last whatever its quantity: a rule from 5 added after one from 10 is shown
    // below it.
    m_entries.append(std::move(entry));
    _buildWholesaleList();
    Q_EMIT changed();
}

void WholesaleRulesSection::removeAt(int index)
{
    // Checked before the list is touched, since QList::removeAt needs a valid index.
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    _buildWholesaleList();
    Q_EMIT changed();
}

void WholesaleRulesSection::_buildWholesaleList()
{
    if (!resetEntryTiles(m_tiles, this, !m_entries.isEmpty(), catText("catNoWholesale")))
        return;
    for (int i = 0; i < m_entries.size(); ++i) {
        const WholesaleRuleEntry& e = m_entries[i];
        // A rule has no name, so its minimum quantity serves as the title, and also as the name of
        // its delete button.
        m_tiles->addWidget(unitEntryTile(this, appIconPixmap(AppIcon::Tag, QColor(AppColors::secondary), 22),
                                     catText("catBuyQty").arg(unit_rules::quantityText(e.minQuantity)),
                                     catText("catPerItem").arg(AmountInputFormatter::format(e.price)), i, "wholesaleTile",
                                     [this, i] { removeAt(i); }));
    }
}

QCoro::Task<> WholesaleRulesSection::_showAddWholesaleDialog()
{
    // Guards against the section going away during the wait, as in the unit dialog's coroutine.
    QPointer<WholesaleRulesSection> self(this);
    auto* dialog = new WholesaleRuleDialog(this);
    auto entry = co_await showDialog(dialog, [](WholesaleRuleDialog& d) { return d.entry(); });
    if (self && entry)
        append(*entry);
}
