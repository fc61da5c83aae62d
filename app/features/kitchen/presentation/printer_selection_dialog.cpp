/*
 * Lets the user pick the system printer for kitchen dockets and stores its URL through the printer
 * service. The constructor builds the widgets and queues the first _loadPrinters(); loading and
 * row picks then change the fields and call render(), which redraws the dialog from them. A pick
 * changes only m_selected: the store is written in _saveSelection(), reached from Save or Clear,
 * which also closes the dialog. The page numbers of m_body are shared between the constructor and
 * render().
 */
#include "features/kitchen/presentation/printer_selection_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "features/kitchen/presentation/kitchen_texts.h"
#include "l10n/app_localizations.h"

namespace {

// The leading FF is the alpha byte; QColor(kChooserTeal).name() leaves it out and gives "#00897b"
// for the style sheets.
constexpr QRgb kChooserTeal = 0xFF00897B;

// Looks up the language current at the time of the call. Texts set in the constructor stay as they
// are while the dialog lives; those in the printer rows are looked up again at each redraw of the
// list.
QString chooserText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

PrinterSelectionDialog::PrinterSelectionDialog(std::shared_ptr<KitchenPrinterService> service, QWidget* parent)
    : QDialog(parent), m_service(std::move(service))
{
    setObjectName(QStringLiteral("PrinterSelectionDialog"));
    setWindowTitle(chooserText("kitchen_printer_title"));
    setFixedWidth(420);
    setStyleSheet(QStringLiteral("QDialog#PrinterSelectionDialog { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);

    // QLabel derives from QFrame, so the first style rule also paints the labels' background and
    // the second only has to set their text colour.
    auto* header = new QFrame(this);
    // The refresh control is drawn on the header's colour: the theme's white tool buttons would
    // hide its white icon.
    header->setStyleSheet(QStringLiteral("QFrame { background: %1; } QLabel { color: white; } "
                                         "QToolButton { background: transparent; border: none; }")
                              .arg(QColor(kChooserTeal).name()));
    auto* headerRow = new QHBoxLayout(header);
    auto* icon = new QLabel(header);
    icon->setPixmap(appIconPixmap(AppIcon::Printer, Qt::white, 28));
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(chooserText("kitchen_printer_title"), header);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16pt;"));
    titles->addWidget(title);
    titles->addWidget(new QLabel(chooserText("kitchen_printer_subtitle"), header));
    headerRow->addLayout(titles, 1);
    m_refresh = new QToolButton(header);
    m_refresh->setObjectName(QStringLiteral("refreshPrinters"));
    m_refresh->setIcon(appIcon(AppIcon::Refresh, Qt::white));
    m_refresh->setToolTip(chooserText("kitchen_printer_refresh"));
    m_refresh->setAccessibleName(chooserText("kitchen_printer_refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { _loadPrinters(true); });
    headerRow->addWidget(m_refresh);
    layout->addWidget(header);

    // Pages are addressed by the order they are added in, so a new page belongs at the end unless
    // the indexes in render() change too.
    m_body = new QStackedWidget(this);
    // 0: searching
    auto* searching = new QWidget(m_body);
    auto* searchingLayout = new QVBoxLayout(searching);
    auto* spinner = new QProgressBar(searching);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setAccessibleName(chooserText("kitchen_printer_searching"));
    searchingLayout->addWidget(spinner);
    searchingLayout->addWidget(new QLabel(chooserText("kitchen_printer_searching"), searching), 0, Qt::AlignHCenter);
    m_body->addWidget(searching);
    // 1: none found
    auto* none = new QWidget(m_body);
    auto* noneLayout = new QVBoxLayout(none);
    auto* noneIcon = new QLabel(none);
    noneIcon->setPixmap(appIconPixmap(AppIcon::Printer, QColor(AppColors::hint), 48));
    noneLayout->addWidget(noneIcon, 0, Qt::AlignHCenter);
    auto* noneTitle = new QLabel(chooserText("kitchen_printer_none"), none);
    noneTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    noneLayout->addWidget(noneTitle, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(chooserText("kitchen_printer_none_hint"), none);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    noneLayout->addWidget(hint);
    auto* again = new QPushButton(chooserText("kitchen_printer_try_again"), none);
    again->setObjectName(QStringLiteral("tryAgain"));
    connect(again, &QPushButton::clicked, this, [this] { _loadPrinters(true); });
    noneLayout->addWidget(again, 0, Qt::AlignHCenter);
    m_body->addWidget(none);
    // 2: the list
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("printerList"));
    m_list->setAccessibleName(chooserText("kitchen_printer_title"));
    m_list->setMaximumHeight(320);
    // Rows are as wide as the list: a long name is cut with "…", the tags stay in view.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A light selection keeps the chosen row's teal name readable.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: #E0F2F1; }"));
    // Reports mouse and keyboard moves alike, and passes -1 when no row is current.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { select(row); });
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 0, 12, 0);
    m_clear = new QPushButton(chooserText("kitchen_printer_clear"), this);
    m_clear->setObjectName(QStringLiteral("clearPrinter"));
    connect(m_clear, &QPushButton::clicked, this, [this] { _saveSelection(std::nullopt); });
    footer->addWidget(m_clear);
    footer->addStretch(1);
    auto* cancel = new QPushButton(chooserText("kitchen_printer_cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelPrinter"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_save = new QPushButton(chooserText("kitchen_printer_save"), this);
    m_save->setObjectName(QStringLiteral("savePrinter"));
    // Captures this rather than the printer, so the click saves whatever m_selected holds at that
    // moment.
    connect(m_save, &QPushButton::clicked, this, [this] { _saveSelection(m_selected); });
    footer->addWidget(m_save);
    layout->addLayout(footer);

    // Has to follow the building of the footer: render() uses the refresh, clear and save buttons
    // as well as m_body.
    render();
    // Listed once the dialog is up, so opening it never waits on the print system.
    QTimer::singleShot(0, this, [this] { _loadPrinters(); });
}

void PrinterSelectionDialog::_loadPrinters(bool isRefresh)
{
    if (isRefresh) {
        m_refreshing = true;
        render();
    }
    // Results are gathered in locals and copied to the fields after the try block, so a call that
    // throws halfway cannot leave a new list beside an old selection.
    QList<SystemPrinter> printers;
    std::optional<SystemPrinter> selection = m_selected;
    try {
        printers = m_service->listPrinters();
        const QString stored = m_service->storedPrinterUrl();
        // After a successful listing the stored printer wins over an unsaved pick: with A stored
        // and B picked, a refresh goes back to A. If the stored URL is empty or not in the list,
        // nothing is selected.
        selection.reset();
        if (!stored.isEmpty())
            for (const SystemPrinter& p : printers)
                if (p.url == stored) {
                    selection = p;
                    break;
                }
    } catch (...) {
        // A failed listing ends on the same page as an empty one, with its retry button, and the
        // selection stays as it was before the call.
        printers.clear();
        selection = m_selected;
    }
    m_printers = printers;
    m_selected = selection;
    m_loading = false;
    m_refreshing = false;
    render();
}

void PrinterSelectionDialog::select(int row)
{
    // Row -1 means no current item; returning here keeps the earlier pick.
    if (row < 0 || row >= m_printers.size())
        return;
    m_selected = m_printers.at(row);
    render();
}

void PrinterSelectionDialog::_saveSelection(const std::optional<SystemPrinter>& printer)
{
    if (printer)
        m_service->storePrinterUrl(printer->url);
    else
        m_service->clearPrinterUrl();
    // Set before closing, because accept() and reject() emit their signals at once and a handler
    // may want the result.
    m_result = printer;
    // An accepted dialog means a printer was stored. Clear ends in reject() just as Cancel does,
    // but only after the stored URL has been removed.
    if (printer)
        accept();
    else
        reject();
}

void PrinterSelectionDialog::render()
{
    m_refresh->setEnabled(!m_refreshing);
    // Loading is tested first because the list is also empty before the first listing, and "none
    // found" would then show too early.
    if (m_loading) {
        m_body->setCurrentIndex(0);
    } else if (m_printers.isEmpty()) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
        // Clearing the list and setting the current item both change the current row. Unblocked,
        // that would call select(), which calls render() again in the middle of this loop. The
        // blocker lasts to the end of this branch, so it covers each row added.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const SystemPrinter& p : m_printers) {
            const bool isSelected = m_selected && m_selected->url == p.url;
            const QString where = p.location.isEmpty() ? chooserText("kitchen_printer_local") : p.location;
            // Created without a parent; setItemWidget() below hands it to the list, which deletes
            // it when the list is next cleared.
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("printerRow"));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(8, 4, 8, 4);
            auto* icon = new QLabel(row);
            icon->setPixmap(appIconPixmap(AppIcon::Printer, p.isAvailable ? QColor(kChooserTeal) : QColor(AppColors::hint), 24));
            rowLayout->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* name = new ElidedLabel(row);
            name->setObjectName(QStringLiteral("printerName"));
            name->setFullText(p.name);
            if (isSelected)
                name->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(QColor(kChooserTeal).name()));
            texts->addWidget(name);
            auto* location = new ElidedLabel(row);
            location->setObjectName(QStringLiteral("printerLocation"));
            location->setFullText(where);
            location->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
            texts->addWidget(location);
            rowLayout->addLayout(texts, 1);
            // The check mark takes the place of the offline tag, so a selected printer that is
            // unavailable shows its state only by the grey icon.
            if (isSelected) {
                auto* check = new QLabel(row);
                check->setObjectName(QStringLiteral("printerChecked"));
                check->setPixmap(appIconPixmap(AppIcon::Check, QColor(kChooserTeal), 20));
                rowLayout->addWidget(check);
            } else if (!p.isAvailable) {
                auto* offline = new QLabel(chooserText("kitchen_printer_offline"), row);
                offline->setObjectName(QStringLiteral("printerOffline"));
                offline->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::hint).name()));
                rowLayout->addWidget(offline);
            }
            // Passing m_list appends the item, so row numbers match the indexes of m_printers.
            // select() relies on this; sorting or skipping rows here would make it pick the wrong
            // printer.
            auto* item = new QListWidgetItem(m_list);
            // The item has no text of its own, as the row widget draws it, so screen readers get
            // name and place from here, for example "Epson, Local Printer" when the location is
            // empty.
            item->setData(Qt::AccessibleTextRole, p.name + QStringLiteral(", ") + where);
            // Only the height matters: a width of 1 keeps a long name from making the row wider
            // than the list.
            item->setSizeHint(QSize(1, row->sizeHint().height()));
            m_list->setItemWidget(item, row);
            if (isSelected)
                m_list->setCurrentItem(item);
        }
    }
    // Both buttons follow m_selected, not the store, so they become usable with the first pick as
    // well as when the stored printer is found.
    m_clear->setVisible(m_selected.has_value());
    m_save->setEnabled(m_selected.has_value());
}
