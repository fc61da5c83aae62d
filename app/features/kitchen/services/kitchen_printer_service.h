#pragma once

// Kitchen dockets: one small PDF slip per checkout, printed on demand from the kitchen display,
// straight to the device's kitchen printer ("kitchen_printer_url") when it is still installed,
// otherwise through the system print dialog.

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/services/document_print_service.h"
#include "features/order/models/order_model.h"

class AppLocalizations;
class Preferences;
class QWidget;

// A printer as the system print service lists it; the URL is its identity.
struct SystemPrinter {
    QString url;
    QString name;
    QString location;
    QString model;
    QString comment;
    bool isDefault = false;
    bool isAvailable = true;
    bool operator==(const SystemPrinter&) const = default;
};

class KitchenPrinterService {
public:
    static constexpr const char* kPrinterKey = "kitchen_printer_url";

    KitchenPrinterService(std::shared_ptr<DocumentPrintService> printing, std::shared_ptr<Preferences> preferences);

    // Builds the docket of the checkout's shown sub-orders and prints it; nothing for an empty list.
    // Resolves to the kitchen printer's name when that printer did not take the docket (a print
    // dialog the operator closed is no failure).
    QCoro::Task<std::optional<QString>> printDocket(QList<OrderModel> orders, const AppLocalizations& l10n, bool isLaundry,
                                                    QWidget* parent = nullptr);

    // The installed printers, in the order the system lists them.
    QList<SystemPrinter> listPrinters() const;
    QString storedPrinterUrl() const;
    void storePrinterUrl(const QString& url);
    void clearPrinterUrl();

    // The docket's pages and its job name ("Kitchen_Docket_" and the short key).
    static DocumentLayout docketLayout(const QList<OrderModel>& orders, const AppLocalizations& l10n, bool isLaundry);
    static QString jobName(const QList<OrderModel>& orders);

private:
    std::shared_ptr<DocumentPrintService> m_printing;
    std::shared_ptr<Preferences> m_preferences;
};

extern const Provider<std::shared_ptr<KitchenPrinterService>> kitchenPrinterProvider;
