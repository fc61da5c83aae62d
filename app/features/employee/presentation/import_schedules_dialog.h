#pragma once

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "features/employee/presentation/import_employees_dialog.h"
#include "features/employee/models/hr_records.h"

// Assigns work shifts for many days from a workbook: each row names an employee (username or
// e-mail), a date and a work shift by its exact name.
class ImportSchedulesDialog : public StaffImportDialog {
    Q_OBJECT
public:
    explicit ImportSchedulesDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The template's columns: the only keys a row sends.
    static QStringList columns();
    // A row's request, the date as "yyyy-MM-dd" however it was typed; why not, for a date that is none.
    static Result<QJsonObject> requestRow(const ImportRow& row);
    static QList<WorkbookSheet> templateSheets(const QList<WorkShift>& shifts);

    QCoro::Task<> _downloadTemplate();

protected:
    QCoro::Task<> importRows() override;
};
