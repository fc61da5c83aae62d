/*
 * Declares the screen that holds one printer configuration as plain members and mirrors it into
 * child widgets. The coroutines change the state, private render methods display it, and the
 * read-only accessors let callers observe it without reaching into the widgets.
 */
#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/printer/models/printer_config.h"

class AppLocalizations;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

// How this till prints receipts: the connection type, the printer (scanned, listed from the
// system or typed as an address), the paper, the copies and the drawer pin.
class PrinterSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // `language`: the texts' table, the app's when not given.
    explicit PrinterSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr,
                                   const AppLocalizations* language = nullptr);
    ~PrinterSettingsScreen() override;

    bool isLoading() const { return m_loading; }
    bool isScanning() const { return m_scanning; }
    bool isSaving() const { return m_saving; }
    PrinterConnectionType connectionType() const { return m_type; }
    const std::optional<PrinterEntry>& selectedPrinter() const { return m_selected; }
    const QList<PrinterEntry>& printers() const { return m_printers; }

    // These three run on the event loop and may be awaited or simply started; the buttons of the
    // screen start them and drop the task.
    QCoro::Task<> _startScan();
    QCoro::Task<> _connectPrinter(PrinterEntry entry);
    QCoro::Task<> _saveConfig();

private:
    QCoro::Task<> _loadConfig();
    void _setupPrinterStream();
    bool _requestBluetoothPermissions() { return true; }
    QString t(const char* key) const;
    void build();
    void render();
    void renderPrinterList();
    void chooseType(PrinterConnectionType type);

    // Held by reference: the container is read again at each service call, so it has to live as
    // long as the screen.
    ProviderContainer& m_container;
    const AppLocalizations& m_l10n;

    // The values from here to the pin form the config that is saved. Their defaults are what a
    // till without a stored config shows.
    PrinterConnectionType m_type = PrinterConnectionType::none;
    ReceiptPaperSize m_paper = ReceiptPaperSize::mm80;
    int m_copies = 1;
    int m_drawerPin = 2;
    bool m_loading = true;
    bool m_scanning = false;
    bool m_connecting = false;
    bool m_saving = false;
    // Counts the type choices: a connection that ends after another choice no longer applies.
    int m_typeChoice = 0;
    QList<PrinterEntry> m_printers;
    std::optional<PrinterEntry> m_selected;
    // Has a value just while m_connecting is true; it tells the list which row to show as busy.
    std::optional<PrinterEntry> m_connectingEntry;

    // The widgets below belong to their Qt parents, so the destructor has nothing to delete. They
    // are null only until build() has run.
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_save = nullptr;
    QList<QPushButton*> m_typeChips;
    QWidget* m_addressCard = nullptr;
    QLineEdit* m_address = nullptr;
    QWidget* m_scanCard = nullptr;
    QPushButton* m_scan = nullptr;
    QLabel* m_listTitle = nullptr;
    QLabel* m_listSubtitle = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_paperCard = nullptr;
    QPushButton* m_paper58 = nullptr;
    QPushButton* m_paper80 = nullptr;
    QWidget* m_copiesCard = nullptr;
    QLabel* m_copiesText = nullptr;
    QSlider* m_copiesSlider = nullptr;
    QWidget* m_drawerCard = nullptr;
    QPushButton* m_pin2 = nullptr;
    QPushButton* m_pin5 = nullptr;
};
