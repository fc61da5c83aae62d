/*
 * Builds the dialog that collects a label quantity and a column count for one product. A click on
 * plus or minus reads the number shown on the counter's label and hands the wanted value to a
 * callback, which clamps it into m_quantity or m_columns and calls refresh() to rewrite the
 * labels. The members hold the result and the labels mirror them, yet the next click starts from
 * the label, so a change to either member needs a refresh() after it. Accepting the dialog prints
 * nothing by itself; the numbers are then read through labelRequest().
 */
#include "features/product/presentation/dialogs/barcode_label_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "features/product/services/barcode_labels.h"

namespace {

// The size is in pixels, not points, like the widths and margins in this dialog. The style sheet
// sets only the colour; size and weight come from the font.
QLabel* labelDialogText(const QString& text, QWidget* parent, int pixelSize, bool bold, QRgb color = AppColors::textPrimary)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(color)));
    return label;
}

} // namespace

// Creates the widgets once; later changes touch only the texts of the four value labels. Each
// widget has this dialog or one of its children as parent, so Qt deletes them together with the
// dialog.
BarcodeLabelDialog::BarcodeLabelDialog(ProviderContainer& container, product::Product product, QWidget* parent)
    : QDialog(parent), m_product(std::move(product))
{
    Q_UNUSED(container);
    setObjectName(QStringLiteral("BarcodeLabelDialog"));
    setWindowTitle(QStringLiteral("Print Labels"));
    setMaximumWidth(400);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(AppIcon::Printer, QColor(AppColors::primary), 40));
    header->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->addWidget(labelDialogText(QStringLiteral("Print Labels"), this, 18, true));
    auto* name = labelDialogText(QString(), this, 13, false, AppColors::textSecondary);
    name->setObjectName(QStringLiteral("labelProductName"));
    // The label is created empty because the cut depends on its own font metrics, which are right
    // only once the 13 pixel font is set. A name wider than 280 pixels ends in an ellipsis, and
    // the tooltip keeps it whole.
    name->setText(name->fontMetrics().elidedText(m_product.name(), Qt::ElideRight, 280));
    name->setToolTip(m_product.name());
    titles->addWidget(name);
    header->addLayout(titles, 1);
    column->addLayout(header);

    using namespace barcode_labels;
    column->addWidget(_buildCounterRow(QStringLiteral("Quantity"), QStringLiteral("Total labels"), m_quantity,
                                       [this](int wanted) {
                                           // The buttons stay enabled at the limits, and the clamp
                                           // is what stops the count: at 1, minus asks for 0 and
                                           // the quantity stays 1.
                                           m_quantity = qBound(1, wanted, kMaxQuantity);
                                           refresh();
                                       },
                                       "quantityCounter"));
    // The row builder returns the whole line, so the value label is looked up by name: the object
    // name passed above plus "Value". If the two stop matching, this is null and refresh()
    // dereferences it.
    m_quantityValue = findChild<QLabel*>(QStringLiteral("quantityCounterValue"));
    column->addWidget(_buildCounterRow(QStringLiteral("Columns"), QStringLiteral("Labels per row"), m_columns,
                                       [this](int wanted) {
                                           m_columns = qBound(1, wanted, kMaxColumns);
                                           refresh();
                                       },
                                       "columnsCounter"));
    m_columnsValue = findChild<QLabel*>(QStringLiteral("columnsCounterValue"));

    auto* summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("labelSummary"));
    summary->setStyleSheet(QStringLiteral("#labelSummary { background: %1; border-radius: 8px; }")
                               .arg(QColor(AppColors::primary).lighter(190).name()));
    auto* sl = new QHBoxLayout(summary);
    // The second parameter is a reference to the pointer, so each call also fills the member that
    // refresh() writes to later. The text stays empty until then.
    auto summaryPart = [summary, sl](const QString& title, QLabel*& value, const char* name) {
        auto* part = new QVBoxLayout();
        part->addWidget(labelDialogText(title, summary, 12, false, AppColors::textSecondary), 0, Qt::AlignHCenter);
        value = labelDialogText(QString(), summary, 16, true);
        value->setObjectName(QLatin1String(name));
        part->addWidget(value, 0, Qt::AlignHCenter);
        sl->addLayout(part, 1);
    };
    summaryPart(QStringLiteral("Total Pages"), m_pagesValue, "totalPagesValue");
    summaryPart(QStringLiteral("Layout"), m_layoutValue, "layoutValue");
    column->addWidget(summary);

    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* print = new QPushButton(QStringLiteral("Print Now"), this);
    print->setObjectName(QStringLiteral("printButton"));
    print->setIcon(appIcon(AppIcon::Printer, Qt::white, 18));
    // Enter presses this button, so the dialog can be confirmed without the mouse.
    print->setDefault(true);
    connect(print, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(cancel, 1);
    row->addWidget(print, 1);
    column->addLayout(row);
    // Must come last: it writes through all four label pointers, and it gives the two summary
    // values their first text.
    refresh();
}

// The value label gets the row's object name with "Value" added, which is how the constructor
// finds it. `value` is only the starting text; the row keeps no count of its own.
QWidget* BarcodeLabelDialog::_buildCounterRow(const QString& title, const QString& subtitle, int value,
                                              std::function<void(int)> onChanged, const char* objectName)
{
    auto* line = new QWidget(this);
    line->setObjectName(QLatin1String(objectName));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->addWidget(labelDialogText(title, line, 14, true));
    texts->addWidget(labelDialogText(subtitle, line, 12, false, AppColors::textSecondary));
    layout->addLayout(texts, 1);
    auto* valueLabel = labelDialogText(QString::number(value), line, 16, true);
    valueLabel->setObjectName(QLatin1String(objectName) + QStringLiteral("Value"));
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setMinimumWidth(48);
    valueLabel->setAccessibleName(title);
    // `title` is captured by reference, which holds because the lambda is called only while this
    // function runs. It goes into the accessible name, so a screen reader can tell "More Quantity"
    // from "More Columns".
    auto button = [line, &title](AppIcon icon, const QString& what, const char* name) {
        auto* b = new QToolButton(line);
        b->setObjectName(QLatin1String(name));
        b->setIcon(appIcon(icon, QColor(AppColors::primary), 18));
        b->setAccessibleName(what + QLatin1Char(' ') + title);
        b->setToolTip(what);
        return b;
    };
    auto* minus = button(AppIcon::Back, QStringLiteral("Less"), "minusButton");
    minus->setText(QStringLiteral("\u2212"));
    // With text only, the minus sign is shown and the icon given to the button is not.
    minus->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* plus = button(AppIcon::Plus, QStringLiteral("More"), "plusButton");
    // The counter reads its present value from the label, which refresh() keeps current.
    connect(minus, &QToolButton::clicked, line, [valueLabel, onChanged] { onChanged(valueLabel->text().toInt() - 1); });
    // Both handlers copy `onChanged`, since they outlive this call. With "3" on the label, plus
    // calls onChanged(4), the member becomes 4 if the limit allows, and refresh() writes "4" for
    // the next click. The label must therefore hold a bare number that toInt() can read, with no
    // unit or digit grouping.
    connect(plus, &QToolButton::clicked, line, [valueLabel, onChanged] { onChanged(valueLabel->text().toInt() + 1); });
    layout->addWidget(minus);
    layout->addWidget(valueLabel);
    layout->addWidget(plus);
    return line;
}

// Rewrites all four labels whichever counter changed, because the page total depends on both
// numbers.
void BarcodeLabelDialog::refresh()
{
    m_quantityValue->setText(QString::number(m_quantity));
    m_columnsValue->setText(QString::number(m_columns));
    m_pagesValue->setText(totalPagesText());
    m_layoutValue->setText(layoutText());
}

QString BarcodeLabelDialog::totalPagesText() const
{
    return QString::number(barcode_labels::pageCount(m_quantity, m_columns)) + QStringLiteral(" pages");
}

QString BarcodeLabelDialog::layoutText() const
{
    return QString::number(m_columns) + QStringLiteral("-up");
}

QVariantMap BarcodeLabelDialog::labelRequest() const
{
    // Both values are already within their limits, because the members start at 1 and the counter
    // callbacks clamp before they store.
    return QVariantMap{{QStringLiteral("quantity"), m_quantity}, {QStringLiteral("columns"), m_columns}};
}
