/*
 * Sets up the shared staff import dialog to assign work shifts by date from a workbook, and builds
 * its template. scheduleImportShape() tells the base which columns to require and how to preview a
 * row, and the constructor replaces the fixed texts and the template link. On import, importRows()
 * passes requestRow() and the repository call to sendRows(), which sends the accepted rows
 * together and counts the refused ones as failed. For the template, _downloadTemplate() loads the
 * shifts, templateSheets() lays out the sheets and saveTemplateOf() writes them.
 */
#include "features/employee/presentation/import_schedules_dialog.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "core/widgets/snack_bar.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/import_employees_dialog.h"

namespace {

ExcelImportShape scheduleImportShape()
{
    ExcelImportShape s;
    s.title = QStringLiteral("Import Penjadwalan Shift");
    // Username and email can stand in for each other, so neither is required here; the template's
    // guide sheet tells the user the same.
    s.requiredColumns = {QStringLiteral("date"), QStringLiteral("shift_name")};
    s.keyColumn = QStringLiteral("date");
    s.rowCap = 10000;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Pratinjau (%1)").arg(n); };
    s.importButtonText = [](int) { return QStringLiteral("Impor"); };
    s.previewLine = [](const ImportRow& row) {
        const QString who = row.contains(QStringLiteral("username")) ? staff_import::rowText(row, QStringLiteral("username"))
                                                                      : staff_import::rowText(row, QStringLiteral("email"));
        return ExcelPreviewLine{who + QStringLiteral(" : ") + staff_import::dayText(row, QStringLiteral("date")),
                                QStringLiteral("Shift: ") + staff_import::rowText(row, QStringLiteral("shift_name")),
                                QString()};
    };
    s.listedMessages = 3;
    s.templateFileName = QStringLiteral("shift_schedule_template.xlsx");
    return s;
}

} // namespace

ImportSchedulesDialog::ImportSchedulesDialog(ProviderContainer& container, QWidget* parent)
    : StaffImportDialog(container, scheduleImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportSchedulesDialog"));
    staff_import::applyTexts(this, {QStringLiteral("Wajib: date, shift_name (pencocokan nama shift sensitif)"), QString(),
                                    QStringLiteral("Unduh Template"), QStringLiteral("%1 berhasil"),
                                    QStringLiteral("%1 gagal")});
    // No text is given for optional columns, so their label would stand empty.
    if (auto* optional = findChild<QLabel*>(QStringLiteral("importOptional")))
        optional->hide();
    if (auto* link = findChild<QPushButton*>(QStringLiteral("downloadTemplateButton"))) {
        // Clears the click connections the link already has to this dialog; otherwise one click
        // would run those handlers as well as _downloadTemplate().
        disconnect(link, &QPushButton::clicked, this, nullptr);
        connect(link, &QPushButton::clicked, this, [this] { _downloadTemplate(); });
    }
    // The shared dialog writes its own texts as it redraws, so these are put back on each state
    // change rather than once.
    connect(this, &ExcelImportDialog::stateChanged, this, [this] {
        if (auto* zone = findChild<QPushButton*>(QStringLiteral("importFileZone")); zone && !pickedFile())
            zone->setText(QStringLiteral("Pilih Berkas Excel"));
        if (auto* left = findChild<QPushButton*>(QStringLiteral("importCancelButton")))
            left->setText(QStringLiteral("Batal"));
        // Failures count as handled too: 40 successes and 2 failures out of 100 rows read
        // "Mengimpor 42/100...".
        if (auto* progress = findChild<QLabel*>(QStringLiteral("importProgressLabel")))
            progress->setText(QStringLiteral("Mengimpor %1/%2...").arg(successCount() + failureCount()).arg(rows().size()));
        staff_import::showReadFailure(this, QStringLiteral("date, shift_name"));
    });
}

QStringList ImportSchedulesDialog::columns()
{
    return {QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("date"), QStringLiteral("shift_name"),
            QStringLiteral("note")};
}

Result<QJsonObject> ImportSchedulesDialog::requestRow(const ImportRow& row)
{
    // "22/12/2026" typed as text would be stored as typed and never show in the schedule.
    const std::optional<QDate> day = importDay(row.value(QStringLiteral("date")));
    if (!day || !day->isValid())
        return Err(QStringLiteral("tanggal \"%1\" tidak dikenali (gunakan YYYY-MM-DD atau DD/MM/YYYY)")
                       .arg(staff_import::rowText(row, QStringLiteral("date"))));
    // Only the template's columns travel: other columns of the sheet are not the back office's keys.
    QJsonObject object;
    for (const QString& key : columns())
        if (row.contains(key))
            object.insert(key, staff_import::rowText(row, key));
    // Must follow the loop, which has already copied the date cell's raw text: insert() replaces
    // it, so "22/12/2026" leaves as "2026-12-22".
    object.insert(QStringLiteral("date"), day->toString(Qt::ISODate));
    return object;
}

QList<WorkbookSheet> ImportSchedulesDialog::templateSheets(const QList<WorkShift>& shifts)
{
    // The header row repeats the names in columns(), and requestRow() looks cells up by them, so a
    // renamed column has to change in both places.
    WorkbookSheet schedules;
    schedules.name = QStringLiteral("Schedules");
    schedules.rows = {
        workbookTextRow({"username", "email", "date", "shift_name", "note"}),
        workbookTextRow({"dewi.kasir", "dewi@contoh.com", "2024-02-06", "Pagi", "Shift regular"}),
    };
    WorkbookSheet guide;
    guide.name = QStringLiteral("Petunjuk");
    guide.rows = {
        workbookTextRow({"Kolom", "Keterangan", "Wajib"}),
        workbookTextRow({"username", "Username karyawan", "Opsional jika email diisi"}),
        workbookTextRow({"email", "Email karyawan", "Opsional jika username diisi"}),
        workbookTextRow({"date", "Tanggal (YYYY-MM-DD)", "Ya"}),
        workbookTextRow({"shift_name", "Nama Shift (Harus sama dengan di Master Shift)", "Ya"}),
    };
    WorkbookSheet list;
    list.name = QStringLiteral("Daftar Shift");
    list.rows.append({WorkbookCell::text(QStringLiteral("Nama Shift")), WorkbookCell::text(QStringLiteral("Jam"))});
    // Lists the names to copy into shift_name, which must match exactly; without shifts the sheet
    // has its header alone.
    for (const WorkShift& shift : shifts)
        list.rows.append({WorkbookCell::text(shift.name), WorkbookCell::text(shift.startTime + QStringLiteral(" - ") + shift.endTime)});
    return {schedules, guide, list};
}

QCoro::Task<> ImportSchedulesDialog::_downloadTemplate()
{
    QPointer<ImportSchedulesDialog> self(this);
    auto alive = container().aliveFlag();
    auto repository = container().read(employeeRepositoryProvider);
    auto task = repository->getWorkShifts();
    const Result<RecordList<WorkShift>> shifts = co_await std::move(task);
    // The dialog or its container may have gone while the shifts were loading, so both are checked
    // before a member is used.
    if (!*alive || !self)
        co_return;
    // A failed load does not stop the template; it is written with an empty shift list.
    saveTemplateOf(templateSheets(shifts ? QList<WorkShift>(*shifts) : QList<WorkShift>()), QStringLiteral("shift_schedule_template.xlsx"),
                   QStringLiteral("Error: "), false);
}

QCoro::Task<> ImportSchedulesDialog::importRows()
{
    auto repository = container().read(employeeRepositoryProvider);
    // The lambda holds its own copy of the repository handle for the time the task runs. No
    // HeldCheck is passed, so no row is skipped as already held.
    return sendRows(requestRow,
                    [repository](QJsonArray body, KeyedWrite write) {
                        return repository->bulkImportSchedules(body, write);
                    },
                    QString());
}
