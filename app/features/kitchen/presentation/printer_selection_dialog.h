#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "features/kitchen/services/kitchen_printer_service.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The kitchen printer chooser: lists the system printers, preselects the stored one; Save stores
// the choice under "kitchen_printer_url" and accepts with it, Clear removes it, Cancel keeps all.
class PrinterSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrinterSelectionDialog(std::shared_ptr<KitchenPrinterService> service, QWidget* parent = nullptr);

    const QList<SystemPrinter>& printers() const { return m_printers; }
    const std::optional<SystemPrinter>& selected() const { return m_selected; }
    // The printer Save returned (none after Clear or Cancel).
    const std::optional<SystemPrinter>& result() const { return m_result; }
    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }

    void _loadPrinters(bool isRefresh = false);
    void select(int row);

private:
    void _saveSelection(const std::optional<SystemPrinter>& printer);
    void render();

    std::shared_ptr<KitchenPrinterService> m_service;
    QList<SystemPrinter> m_printers;
    std::optional<SystemPrinter> m_selected;
    std::optional<SystemPrinter> m_result;
    bool m_loading = true;
    bool m_refreshing = false;

    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_save = nullptr;
};
