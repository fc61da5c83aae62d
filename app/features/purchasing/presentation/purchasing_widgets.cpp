#include "features/purchasing/presentation/purchasing_widgets.h"

#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/widgets/product_picker.h"
#include "features/purchasing/presentation/product_choice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace purchasing_ui {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
    return line;
}

QPushButton* filledButton(const QString& text, QRgb color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;padding:10px;border-radius:10px;"
                                         "font-weight:bold;} QPushButton:disabled{background:#BDBDBD;}")
                              .arg(QColor::fromRgba(color).name()));
    button->setAccessibleName(text);
    return button;
}

void setButtonBusy(QPushButton* button, bool busy, const QString& text)
{
    button->setEnabled(!busy);
    button->setText(busy ? QStringLiteral("…") : text);
    button->setProperty("busy", busy);
}

QLineEdit* iconField(const QString& label, AppIcon icon, QWidget* parent, QLabel** labelOut)
{
    auto* edit = new QLineEdit(parent);
    edit->addAction(appIcon(icon, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    edit->setAccessibleName(label);
    auto* l = new QLabel(label, parent);
    l->setBuddy(edit);
    if (labelOut)
        *labelOut = l;
    return edit;
}

QLabel* centredText(QWidget* parent, bool error)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (error)
        label->setStyleSheet(QStringLiteral("color:#E53935;"));
    return label;
}

QWidget* infoRow(AppIcon icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* iconLabel = new QLabel(row);
    iconLabel->setPixmap(appIconPixmap(icon, QColor(0x9E, 0x9E, 0x9E), 16));
    layout->addWidget(iconLabel);
    auto* textLabel = new QLabel(text, row);
    textLabel->setObjectName(QStringLiteral("infoText"));
    textLabel->setStyleSheet(QStringLiteral("color:#424242;"));
    textLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(textLabel, 1);
    return row;
}

QString boldStyle()
{
    return QStringLiteral("font-weight:bold;");
}

} // namespace purchasing_ui

namespace purchasing_ui {

QWidget* card(QWidget* child, int padding, QWidget* parent)
{
    return new InventoryCard(child, padding, {}, std::nullopt, parent);
}

QWidget* statusPill(const QString& text, const QColor& color, AppIcon icon, QWidget* parent)
{
    return new StatusPill(text, color, icon, parent);
}

QWidget* sectionHeader(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
{
    return new SectionHeader(title, subtitle, trailing, parent);
}

QWidget* sheetHandle(QWidget* parent)
{
    return new StandardSheetHandle(parent);
}

} // namespace purchasing_ui

PurchasingProductChooser catalogueProductChooser(ProviderContainer& container)
{
    ProviderContainer* c = &container;
    // Every branch's catalogue, any product type: the form decides what it accepts.
    return [c](QWidget* from) { return showProductPicker(*c, from); };
}
