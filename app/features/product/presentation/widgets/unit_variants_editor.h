#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/database/app_database.g.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// One unit variant as the editor keeps it until it saves. An entry made from a stored unit keeps
// the unit's id, and its barcode, which the editor does not show but must not lose.
struct UnitVariantEntry {
    std::optional<qint64> id;
    QString unitName;
    double conversionFactor = 1;
    std::optional<double> price;
    std::optional<QString> barcode;

    static UnitVariantEntry fromRow(const ProductUnit& row);
    bool operator==(const UnitVariantEntry&) const = default;
};

// One wholesale rule: the unit price from minQuantity on.
struct WholesaleRuleEntry {
    std::optional<qint64> id;
    double minQuantity = 0;
    double price = 0;

    static WholesaleRuleEntry fromRow(const WholesalePrice& row);
    bool operator==(const WholesaleRuleEntry&) const = default;
};

// The reading rules of the two dialogs, shared with their tests.
namespace unit_rules {
// A quantity by the shared reading ("1.000" a thousand, "1,5" and "2.5" fractions).
bool isDecimal(const QString& text);
// A whole quantity by the same reading ("1.000" a thousand), with an optional sign.
bool isWholeNumber(const QString& text);
// The factor as typed; 1 when it cannot be read.
double conversionFactorOf(const QString& text);
// The minimum quantity as typed; 1 when it cannot be read.
double minQuantityOf(const QString& text);
// "12.0", "1.5": at least one decimal digit.
QString factorText(double factor);
// Whole quantities without decimals ("10"), others as stored ("2.5").
QString quantityText(double quantity);
} // namespace unit_rules

// The "Product Variants / Units" list: a tile per entry, each with its delete button, and the
// button that opens the unit dialog.
class UnitVariantsSection : public QWidget {
    Q_OBJECT
public:
    explicit UnitVariantsSection(QWidget* parent = nullptr);
    const QList<UnitVariantEntry>& entries() const { return m_entries; }
    void setEntries(QList<UnitVariantEntry> entries);
    void append(UnitVariantEntry entry);
    void removeAt(int index);
    QPushButton* addButton() const { return m_add; }
    // Opens the unit dialog; an accepted entry is appended.
    QCoro::Task<> _showAddUnitDialog();

Q_SIGNALS:
    void changed();

private:
    void _buildUnitsList();
    QList<UnitVariantEntry> m_entries;
    QVBoxLayout* m_tiles = nullptr;
    QPushButton* m_add = nullptr;
};

// The "Wholesale Pricing" list, the same way.
class WholesaleRulesSection : public QWidget {
    Q_OBJECT
public:
    explicit WholesaleRulesSection(QWidget* parent = nullptr);
    const QList<WholesaleRuleEntry>& entries() const { return m_entries; }
    void setEntries(QList<WholesaleRuleEntry> entries);
    void append(WholesaleRuleEntry entry);
    void removeAt(int index);
    QPushButton* addButton() const { return m_add; }
    QCoro::Task<> _showAddWholesaleDialog();

Q_SIGNALS:
    void changed();

private:
    void _buildWholesaleList();
    QList<WholesaleRuleEntry> m_entries;
    QVBoxLayout* m_tiles = nullptr;
    QPushButton* m_add = nullptr;
};

// The two dialogs, usable on their own (tests fill and accept them).
class UnitVariantDialog;
class WholesaleRuleDialog;
