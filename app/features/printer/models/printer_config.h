#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "core/utils/result.h"

// How receipts reach the printer; stored as the position in this order.
enum class PrinterConnectionType { usb = 0, bluetooth = 1, network = 2, system = 3, none = 4 };

enum class ReceiptPaperSize { mm58, mm80 };

// Paper width in millimetres as stored (58 or 80).
int paperSizeMillimetres(ReceiptPaperSize size);

// The receipt printer settings of this till.
class PrinterConfig {
public:
    PrinterConfig() = default;
    PrinterConfig(PrinterConnectionType type, std::optional<QString> printerAddress, QString name,
                  ReceiptPaperSize paperSize = ReceiptPaperSize::mm80, int copies = 1, int drawerPin = 2);

    PrinterConnectionType type() const { return m_type; }
    // Network: host[:port] as typed; USB and Bluetooth: the discovered entry's address; system:
    // the print service's printer name.
    const std::optional<QString>& printerAddress() const { return m_printerAddress; }
    const QString& name() const { return m_name; }
    ReceiptPaperSize paperSize() const { return m_paperSize; }
    int copies() const { return m_copies; }
    int drawerPin() const { return m_drawerPin; }

    // Values as the stored text carries them: numbers as qlonglong, texts as QString, an absent
    // key as missing. Fails on a type position outside 0-4 or a value of the wrong kind.
    static Result<PrinterConfig> fromJson(const QVariantMap& json);
    QVariantMap toJson() const;

    bool operator==(const PrinterConfig&) const = default;

private:
    PrinterConnectionType m_type = PrinterConnectionType::usb;
    std::optional<QString> m_printerAddress;
    QString m_name = QStringLiteral("Default Printer");
    ReceiptPaperSize m_paperSize = ReceiptPaperSize::mm80;
    int m_copies = 1;
    int m_drawerPin = 2;
};

// The preference text: key=value pairs joined by "&" in field order, each value form-encoded
// ("+" for a blank, percent escapes for the rest).
QString encodePrinterConfig(const PrinterConfig& config);
// The reverse; an unreadable text (bad escape, bad type, a value of the wrong kind) is an error.
Result<PrinterConfig> decodePrinterConfig(const QString& text);

// What discovery reports and what a connection is made to.
enum class PrinterKind { usb, bluetoothLe, network };

struct PrinterEntry {
    std::optional<QString> address;
    std::optional<QString> name;
    PrinterKind kind = PrinterKind::usb;
    std::optional<bool> isConnected;

    bool operator==(const PrinterEntry&) const = default;
};

Q_DECLARE_METATYPE(PrinterEntry)
