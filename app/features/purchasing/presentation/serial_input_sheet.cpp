/*
 * Collects one serial number per received unit in a bottom sheet and hands the texts back to the
 * caller. showSerialInputSheet builds the sheet and waits for it to close; Save closes it with the
 * field texts, and that result is what reaches the callback. Typing and scanning take the same
 * path: both change a field's text, which makes refresh() redraw the counter and the row markers.
 * A scan hides the sheet, waits for the camera page and then brings the sheet back, so whatever is
 * used after the wait is checked again first.
 */
#include "features/purchasing/presentation/serial_input_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/purchasing/presentation/purchasing_widgets.h"
#include "features/product/presentation/screens/mobile_scanner_screen.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

namespace {

constexpr QRgb kSerialGreen = 0xFF10B981;
constexpr QRgb kSerialGrey = 0xFF9E9E9E;

} // namespace

QCoro::Task<std::optional<QString>> scanFromSheet(ProviderContainer& container, QWidget* sheetContent, QWidget* anchor)
{
    if (!anchor)
        co_return std::nullopt;
    // The scanner is a page: the sheet steps aside while it shows and comes back over the page.
    QPointer<ModalBottomSheet> sheet = ModalBottomSheet::of(sheetContent);
    // Hidden rather than closed, so the texts typed so far are still in the fields when the
    // scanner returns.
    if (sheet)
        sheet->hide();
    auto task = scanCodeWithCamera(container, anchor);
    const std::optional<QString> code = co_await std::move(task);
    // The sheet may have been destroyed or finished during the scan; showing a finished one would
    // bring back a sheet that already gave its result.
    if (sheet && !sheet->isFinished()) {
        sheet->show();
        sheet->raise();
    }
    co_return code;
}

SerialInputSheet::SerialInputSheet(ProviderContainer& container, int units, QStringList serialsSoFar, QWidget* anchor,
                                   QWidget* parent)
    : QWidget(parent), m_container(container), m_anchor(anchor), m_units(std::max(units, 0))
{
    setObjectName(QStringLiteral("SerialInputSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(purchasingText("serialTitle"), this);
    title->setObjectName(QStringLiteral("serialTitle"));
    title->setFont(purchasing_ui::sheetTitleFont(title->font()));
    titles->addWidget(title);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("serialCounter"));
    titles->addWidget(m_counter);
    header->addLayout(titles, 1);
    m_save = new QPushButton(purchasingText("serialSave"), this);
    m_save->setObjectName(QStringLiteral("serialSave"));
    m_save->setFlat(true);
    header->addWidget(m_save);
    column->addLayout(header);
    column->addWidget(purchasing_ui::divider(this));

    // Copy, pad with empty texts or cut to one entry per unit.
    QStringList serials = serialsSoFar.mid(0, m_units);
    // With 3 units, one earlier serial "A1" becomes "A1", "", "", while five earlier serials keep
    // the first three. The row loop reads serials.at(i) for each unit, so the list must have
    // exactly m_units entries.
    while (serials.size() < m_units)
        serials.append(QString());

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("serialRows"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget(scroll);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 8, 0, 8);
    rowsColumn->setSpacing(8);
    // Fields, markers and scan buttons are appended together, so one index means the same row in
    // all three lists. The rows never change after this loop, which keeps the index captured by
    // each scan button valid.
    for (int i = 0; i < m_units; ++i) {
        auto* row = new QHBoxLayout();
        auto* marker = new QLabel(rows);
        marker->setObjectName(QStringLiteral("serialMarker"));
        marker->setFixedSize(28, 28);
        marker->setAlignment(Qt::AlignCenter);
        row->addWidget(marker);
        auto* field = new QLineEdit(serials.at(i), rows);
        field->setObjectName(QStringLiteral("serialField"));
        const QString hint = purchasingText("serialHint").arg(i + 1);
        field->setPlaceholderText(hint);
        field->setAccessibleName(hint);
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        row->addWidget(field, 1);
        auto* scan = new QToolButton(rows);
        scan->setObjectName(QStringLiteral("serialScan"));
        scan->setIcon(appIcon(AppIcon::Qr, QColor(0x42, 0x42, 0x42)));
        scan->setToolTip(purchasingText("serialScan"));
        // The row's hint is added so that a screen reader can tell the otherwise identical scan
        // buttons apart.
        scan->setAccessibleName(purchasingText("serialScan") + QLatin1Char(' ') + hint);
        connect(scan, &QToolButton::clicked, this, [this, i] { scanInto(i); });
        row->addWidget(scan);
        rowsColumn->addLayout(row);
        m_fields.append(field);
        m_markers.append(marker);
        m_scanButtons.append(scan);
    }
    rowsColumn->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, [this] {
        // Outside a bottom sheet there is nothing to close, and Save then does nothing.
        if (auto* sheet = ModalBottomSheet::of(this))
            sheet->closeWith(values());
    });
    // The prefilled texts were set before textChanged was connected, so the first counter and
    // markers have to be drawn here.
    refresh();
}

QStringList SerialInputSheet::values() const
{
    QStringList out;
    for (QLineEdit* f : m_fields)
        out.append(f->text());
    return out;
}

int SerialInputSheet::filledCount() const
{
    int filled = 0;
    // Blanks count as filled: the receipt decides what it accepts.
    for (QLineEdit* f : m_fields)
        filled += f->text().isEmpty() ? 0 : 1;
    return filled;
}

void SerialInputSheet::refresh()
{
    const int filled = filledCount();
    m_counter->setText(QString::number(filled) + QStringLiteral(" / ")
                       + purchasingText("itemCount").arg(m_units).toLower());
    // With no units, 0 equals 0 and the counter is green from the start.
    const bool all = filled == m_units;
    m_counter->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(all ? kSerialGreen : kSerialGrey).name()));
    for (int i = 0; i < m_fields.size(); ++i) {
        QLabel* marker = m_markers.at(i);
        if (m_fields.at(i)->text().isEmpty()) {
            // A QLabel holds either a text or a pixmap, and setting one drops the other. The
            // wanted content is therefore set last in both branches; the reverse order would wipe
            // the number or the check mark.
            marker->setPixmap(QPixmap());
            marker->setText(QString::number(i + 1));
            marker->setStyleSheet(QStringLiteral("background:#EEEEEE;color:#616161;border-radius:14px;"));
            marker->setProperty("filled", false);
        } else {
            marker->setText(QString());
            marker->setPixmap(appIconPixmap(AppIcon::Check, Qt::white, 18));
            marker->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;").arg(QColor::fromRgba(kSerialGreen).name()));
            marker->setProperty("filled", true);
        }
    }
}

QCoro::Task<void> SerialInputSheet::scanInto(int row)
{
    if (row < 0 || row >= m_fields.size())
        co_return;
    // The sheet can be destroyed while the scanner is open, so members are touched after the wait
    // only if this pointer still holds. Without a code the field keeps its old text.
    QPointer<SerialInputSheet> self(this);
    auto task = scanFromSheet(m_container, this, m_anchor);
    const std::optional<QString> code = co_await std::move(task);
    if (!self || !code)
        co_return;
    QLineEdit* field = m_fields.at(row);
    // Setting the text fires textChanged, so refresh() updates the marker and counter without a
    // call here.
    field->setText(*code);
    field->deselect();
}

QCoro::Task<void> showSerialInputSheet(ProviderContainer& container, QWidget* anchor, int units,
                                       QStringList serialsSoFar, std::function<void(const QStringList&)> onSaved)
{
    auto* content = new SerialInputSheet(container, units, std::move(serialsSoFar), anchor);
    BottomSheetOptions options;
    options.title = QString();
    options.maxWidth = 560;
    auto task = showModalBottomSheet(anchor, content, options);
    const QVariant result = co_await std::move(task);
    // Only Save closes the sheet with a string list, so the type tells it from a dismissal. An
    // empty list, as with 0 units, still counts as saved.
    if (result.typeId() == QMetaType::QStringList && onSaved)
        onSaved(result.toStringList());
}
