/*
 * Plug-in entry point for workbooks: reads an .xlsx file into a Workbook and writes sheets to one,
 * reporting failure through the returned result.
 */
#pragma once

#include <QObject>

#include "core/modules/workbook_module.h"
#include "core/workbook/workbook.h"

class WorkbookPlugin final : public QObject, public WorkbookModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_WORKBOOK_MODULE_IID)
    Q_INTERFACES(WorkbookModule)
public:
    Result<Workbook> readXlsx(const QString& path, const WorkbookReadOptions& options) override;
    VoidResult writeXlsx(const QString& path, const QList<WorkbookSheet>& sheets) override;
};
