#pragma once

#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include <memory>

#include "features/employee/presentation/import_employees_dialog.h"

class EmployeeRepository;

// Loads attendance taken outside the app (an attendance device, for example) from a workbook:
// date and check_in required; username or email, check_out, branch_id and note optional.
class ImportAttendanceDialog : public StaffImportDialog {
    Q_OBJECT
public:
    explicit ImportAttendanceDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // The request row of one parsed row: exactly the seven keys the back office reads.
    // The date is sent as "yyyy-MM-dd" however it was typed; times as "HH:mm"; a check-out past midnight as the next day's "yyyy-MM-ddTHH:mm".
    // Why not, for a time that is none.
    static Result<QJsonObject> requestRow(const ImportRow& row);
    static QList<WorkbookSheet> templateSheets(const WorkbookSheet& branches);

    QCoro::Task<> _downloadTemplate();

protected:
    QCoro::Task<> importRows() override;

private:
    // The attendance the back office holds on the days of `requests`, keyed by employee, day and
    // check-in time.
    static QCoro::Task<Result<Held>> heldAttendance(std::shared_ptr<EmployeeRepository> repository, QJsonArray requests);
};
