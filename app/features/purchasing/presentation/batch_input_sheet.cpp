/*
 * Shows a bottom sheet for the batch number and expiry date of a product and hands the saved
 * values to a callback. The batch number lives in its text field, which the scanner can also fill,
 * while the date is kept in a member that the date button mirrors. Saving packs both into a map
 * and closes the sheet with it; the function that opened the sheet awaits that map and unpacks it.
 * The date picker and the scanner run as coroutines, and each checks after its wait that the sheet
 * still exists.
 */
#include "features/purchasing/presentation/batch_input_sheet.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/purchasing/presentation/purchasing_widgets.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/purchasing/presentation/serial_input_sheet.h"
#include "l10n/app_localizations.h"

namespace {

// Month names follow the app's formatter locale; in English a date reads like "05 Mar 2026".
QString batchDateText(const QDate& date)
{
    return AppLocalizations::dateFormatterLocale().toString(date, QStringLiteral("dd MMM yyyy"));
}

} // namespace

BatchInputSheet::BatchInputSheet(ProviderContainer& container, std::optional<QString> batchNumber,
                                 std::optional<QDate> expiryDate, QWidget* anchor, QWidget* parent)
    : QWidget(parent), m_container(container), m_anchor(anchor), m_expiry(expiryDate)
{
    setObjectName(QStringLiteral("BatchInputSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(purchasing_ui::sheetHandle(this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(purchasingText("batchTitle"), this);
    title->setObjectName(QStringLiteral("batchTitle"));
    title->setFont(purchasing_ui::sheetTitleFont(title->font()));
    header->addWidget(title, 1);
    m_close = purchasing_ui::sheetCloseButton(this, QStringLiteral("batchClose"), purchasingText("batchClose"));
    header->addWidget(m_close);
    column->addLayout(header);

    auto* batchLabel = new QLabel(purchasingText("batchNumber"), this);
    column->addWidget(batchLabel);
    auto* batchRow = new QHBoxLayout();
    m_batch = new QLineEdit(batchNumber.value_or(QString()), this);
    m_batch->setObjectName(QStringLiteral("batchNumberField"));
    m_batch->setPlaceholderText(purchasingText("batchHint"));
    m_batch->addAction(appIcon(AppIcon::Tag, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    // With the buddy set, the label names the field for assistive tools and can pass the focus to
    // it.
    batchLabel->setBuddy(m_batch);
    batchRow->addWidget(m_batch, 1);
    // Batch labels carry barcodes too: the camera scanner fills the field.
    m_scan = new QToolButton(this);
    m_scan->setObjectName(QStringLiteral("batchScan"));
    m_scan->setIcon(appIcon(AppIcon::Qr, QColor(0x42, 0x42, 0x42)));
    m_scan->setToolTip(purchasingText("serialScan"));
    // The button shows only an icon, so its spoken name joins the action with the field it fills.
    m_scan->setAccessibleName(purchasingText("serialScan") + QLatin1Char(' ') + purchasingText("batchNumber"));
    // The click starts the coroutine without waiting for it; the rest runs when the scan ends.
    connect(m_scan, &QToolButton::clicked, this, [this] { scanBatch(); });
    batchRow->addWidget(m_scan);
    column->addLayout(batchRow);

    auto* dateLabel = new QLabel(purchasingText("batchExpiry"), this);
    column->addWidget(dateLabel);
    m_dateBox = new QPushButton(this);
    m_dateBox->setObjectName(QStringLiteral("batchDateBox"));
    m_dateBox->setIcon(appIcon(AppIcon::Calendar, QColor(0x75, 0x75, 0x75)));
    m_dateBox->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:10px;border:1px solid #E0E0E0;"
                                            "border-radius:8px;background:white;}"));
    m_dateBox->setAccessibleName(purchasingText("batchExpiry"));
    dateLabel->setBuddy(m_dateBox);
    connect(m_dateBox, &QPushButton::clicked, this, [this] { pickDate(); });
    column->addWidget(m_dateBox);
    // Called even without a date, because this is what gives the button its first text. The button
    // must exist by now.
    setExpiryDate(m_expiry.value_or(QDate()));

    m_save = new QPushButton(purchasingText("batchSave"), this);
    m_save->setObjectName(QStringLiteral("batchSave"));
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:#2BB390;color:white;padding:10px;border-radius:8px;"
                                         "font-weight:bold;}"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        QVariantMap result;
        result.insert(QStringLiteral("batchNumber"), m_batch->text());
        // Without a date the key holds an invalid variant, which the opening function reads back
        // as none. Both keys and their names must match what it looks up.
        result.insert(QStringLiteral("expiryDate"), m_expiry ? QVariant(*m_expiry) : QVariant());
        // When the sheet is not hosted in a modal bottom sheet, a click on save has no effect.
        if (auto* sheet = ModalBottomSheet::of(this))
            sheet->closeWith(result);
    });
    column->addSpacing(8);
    column->addWidget(m_save);
}

void BatchInputSheet::setExpiryDate(const QDate& date)
{
    // An invalid date does not clear the one already chosen; the call then only refreshes the
    // button's text.
    if (date.isValid())
        m_expiry = date;
    m_dateBox->setText(m_expiry ? batchDateText(*m_expiry) : purchasingText("batchSelectDate"));
}

QCoro::Task<void> BatchInputSheet::pickDate()
{
    // Today comes from the app's clock, and both the pickable range and the preselected day are
    // counted from it.
    const QDate today = appClock().now().date();
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("batchDatePicker"));
    dialog->setWindowTitle(purchasingText("batchExpiry"));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("batchCalendar"));
    calendar->setDateRange(firstPickableDay(today), lastPickableDay(today));
    // The range is set first because the calendar holds the selected day within it. Without an
    // earlier choice the picker starts 365 days ahead: from 1 March 2026 that is 1 March 2027.
    calendar->setSelectedDate(m_expiry.value_or(today.addDays(365)));
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it accepts the dialog just like the OK button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Emitted once the dialog is fully built and before it is awaited, so a receiver can find the
    // calendar and the buttons in it.
    Q_EMIT datePickerOpened(dialog);
    // The sheet may be destroyed while the dialog is awaited. The guarded pointer turns null then,
    // and it has to be tested before any member is touched.
    QPointer<BatchInputSheet> self(this);
    auto task = showDialog(dialog, [](QDialog& d) { return d.findChild<QCalendarWidget*>()->selectedDate(); });
    const std::optional<QDate> picked = co_await std::move(task);
    // Without a picked date the earlier expiry date stays.
    if (self && picked)
        setExpiryDate(*picked);
}

QCoro::Task<void> BatchInputSheet::scanBatch()
{
    QPointer<BatchInputSheet> self(this);
    auto task = scanFromSheet(m_container, this, m_anchor);
    const std::optional<QString> code = co_await std::move(task);
    // The sheet may be gone after the wait, and a scan may bring no code; in the second case the
    // typed text stays as it was.
    if (!self || !code)
        co_return;
    // The code replaces the whole text of the field rather than being added to it.
    m_batch->setText(*code);
    m_batch->deselect();
}

// The callback is taken by value, so the coroutine keeps its own copy while the sheet is open and
// the caller's may go away.
QCoro::Task<void> showBatchInputSheet(ProviderContainer& container, QWidget* anchor, std::optional<QString> batchNumber,
                                      std::optional<QDate> expiryDate,
                                      std::function<void(const QString&, const std::optional<QDate>&)> onSaved)
{
    auto* content = new BatchInputSheet(container, std::move(batchNumber), expiryDate, anchor);
    BottomSheetOptions options;
    options.maxWidth = 560;
    auto task = showModalBottomSheet(anchor, content, options);
    const QVariant result = co_await std::move(task);
    // Only the map made by the save button counts; with another result the callback is not run. An
    // empty callback is caught here too, since calling one throws.
    if (result.typeId() != QMetaType::QVariantMap || !onSaved)
        co_return;
    const QVariantMap map = result.toMap();
    const QVariant date = map.value(QStringLiteral("expiryDate"));
    // The invalid variant stored for "no date" becomes none here, so the callback does not receive
    // an invalid date in its place.
    const std::optional<QDate> expiry = date.isValid() ? std::optional<QDate>(date.toDate()) : std::nullopt;
    onSaved(map.value(QStringLiteral("batchNumber")).toString(), expiry);
}
