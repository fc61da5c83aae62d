#include "features/purchasing/presentation/purchasing_widgets.h"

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

// Interim forms of the shared stock elements, until those are merged in.
namespace purchasing_ui {

QWidget* card(QWidget* child, int padding, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("purchasingCard"));
    frame->setStyleSheet(QStringLiteral("QFrame#purchasingCard{background:white;border:1px solid #E0E0E0;border-radius:16px;}"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(child);
    return frame;
}

QWidget* statusPill(const QString& text, const QColor& color, AppIcon icon, QWidget* parent)
{
    auto* pill = new QWidget(parent);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(4);
    auto* iconLabel = new QLabel(pill);
    iconLabel->setPixmap(appIconPixmap(icon, color, 14));
    layout->addWidget(iconLabel);
    auto* label = new QLabel(text.toUpper(), pill);
    label->setObjectName(QStringLiteral("pillText"));
    label->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(color.name()));
    layout->addWidget(label);
    pill->setAccessibleName(text);
    return pill;
}

QWidget* sectionHeader(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, header);
        sub->setObjectName(QStringLiteral("sectionSubtitle"));
        sub->setStyleSheet(QStringLiteral("color:#757575;font-size:12px;"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(header);
        row->addWidget(trailing);
    }
    return header;
}

QWidget* sheetHandle(QWidget* parent)
{
    auto* handle = new QFrame(parent);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#BDBDBD;border-radius:2px;"));
    return handle;
}

} // namespace purchasing_ui

PurchasingProductChooser catalogueProductChooser(ProviderContainer&)
{
    return [](QWidget*) -> QCoro::Task<std::optional<product::Product>> { co_return std::nullopt; };
}
