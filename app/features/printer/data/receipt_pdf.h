#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "features/printer/models/print_requests.h"
#include "features/printer/models/printer_config.h"

class QPagedPaintDevice;

// Font families of the printed PDFs, taken from the fonts installed on this machine: Roboto when
// present, else the standard sans face (Helvetica or what the system maps it to).
struct ReceiptPdfFonts {
    QString regular;
    QString bold;
    static const ReceiptPdfFonts& machine();
};

// Page width in points of a roll of that paper (57 mm or 80 mm); margins are 5 mm.
double receiptPageWidthPoints(ReceiptPaperSize paper);

// The receipt on one roll page as tall as its content. Sizes are in points; the device may be a
// PDF writer or a printer. `logo` is drawn when not null.
bool paintReceiptPdf(QPagedPaintDevice& device, const ReceiptPrintRequest& request, ReceiptPaperSize paper,
                     const QImage& logo, const ReceiptPdfFonts& fonts = ReceiptPdfFonts::machine());

bool paintKioskTicketPdf(QPagedPaintDevice& device, const KioskTicketRequest& request, ReceiptPaperSize paper,
                         const ReceiptPdfFonts& fonts = ReceiptPdfFonts::machine());

// The same documents as PDF files in the standard Helvetica faces, written directly (quick, and the
// same on every machine); a text those faces cannot show makes them fall back to the machine's fonts.
QByteArray receiptPdf(const ReceiptPrintRequest& request, ReceiptPaperSize paper, const QImage& logo, const QString& title);
QByteArray kioskTicketPdf(const KioskTicketRequest& request, ReceiptPaperSize paper, const QString& title);
