#pragma once

#include <QList>
#include <QString>
#include <QtPlugin>

#include "core/utils/result.h"

struct Workbook;
struct WorkbookReadOptions;
struct WorkbookSheet;

// The .xlsx plug-in (libzip and libxlsxwriter, which bring a crypto library with them): imports and
// exports load it the first time a workbook is read or written.
class WorkbookModule {
public:
    virtual ~WorkbookModule() = default;
    virtual Result<Workbook> readXlsx(const QString& path, const WorkbookReadOptions& options) = 0;
    // Writes the file at `path` (a fresh temporary path: the caller moves it into place).
    virtual VoidResult writeXlsx(const QString& path, const QList<WorkbookSheet>& sheets) = 0;
};

#define QUORVEL_WORKBOOK_MODULE_IID "id.quorvel.WorkbookModule/1"
Q_DECLARE_INTERFACE(WorkbookModule, QUORVEL_WORKBOOK_MODULE_IID)

// The loaded plug-in, or null: reads and writes of .xlsx then fail with kWorkbookSupportMissing.
WorkbookModule* workbookModule();

extern const QString kWorkbookSupportMissing;
