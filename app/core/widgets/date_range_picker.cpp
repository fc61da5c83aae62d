/*
 * Builds a form with two date fields and awaits its outcome as a coroutine. Both fields share the
 * same limits and starting date, and the confirmed pair is put in order as it is read.
 */
#include "core/widgets/date_range_picker.h"

#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include <algorithm>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/dialogs.h"

QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangePicker(QWidget* parent, DateRangePickerOptions options)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dateRangeDialog"));
    dialog->setWindowTitle(options.title);
    auto* form = new QFormLayout(dialog);
    const QDate today = appClock().now().date();
    // Today, moved into the allowed range: with 1 January to 28 February and today 10 March, both
    // fields start at 28 February. The inner max keeps the upper bound from falling below the
    // lower, which std::clamp does not allow.
    const QDate initial = std::clamp(today, options.firstDate, std::max(options.firstDate, options.lastDate));
    auto makeEdit = [&](const QString& name) {
        auto* edit = new QDateEdit(dialog);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        edit->setDateRange(options.firstDate, options.lastDate);
        edit->setDate(initial);
        return edit;
    };
    QDateEdit* from = makeEdit(QStringLiteral("rangeFrom"));
    QDateEdit* to = makeEdit(QStringLiteral("rangeTo"));
    form->addRow(options.fromLabel, from);
    form->addRow(options.toLabel, to);
    auto* buttons = new QDialogButtonBox(dialog);
    AppTheme::markSecondaryButton(buttons->addButton(options.cancelText, QDialogButtonBox::RejectRole));
    buttons->addButton(options.confirmText, QDialogButtonBox::AcceptRole);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Captures pointers to fields the dialog owns, so it may run only while the dialog exists.
    // From 9 May to 3 May comes back as 3 May, 9 May.
    const auto read = [from, to](QDialog&) {
        const QDate a = from->date();
        const QDate b = to->date();
        return a <= b ? std::make_pair(a, b) : std::make_pair(b, a);
    };
    auto asking = showDialog(dialog, read);
    std::optional<std::pair<QDate, QDate>> picked = co_await std::move(asking);
    co_return picked;
}
