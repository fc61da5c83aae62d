#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

#include "features/printer/models/print_requests.h"
#include "features/printer/models/printer_config.h"

// The logo's width in dots: narrower over Bluetooth, whose links are slow.
int receiptLogoWidth(ReceiptPaperSize paper, PrinterConnectionType connectionType);

// The customer receipt as ESC/POS bytes. `logo` is printed when not null (scaled to the width
// above, greyscale); `drawerPin` adds the drawer pulse before the cut when given.
QByteArray buildEscPosReceipt(const ReceiptPrintRequest& request, ReceiptPaperSize paper, const QImage& logo,
                              PrinterConnectionType connectionType, std::optional<int> drawerPin);

// The kiosk's order ticket: no logo, no store header, no money per line, no drawer pulse.
QByteArray buildEscPosKioskTicket(const KioskTicketRequest& request, ReceiptPaperSize paper);
