#pragma once

// Small screen elements the report tabs share.

#include <QJsonValue>
#include <QRgb>
#include <QString>
#include <QStringList>

class QLabel;
class QTableWidget;
class QWidget;
enum class AppIcon;

namespace reports {

// The text of a key in the shown language.
QString rt(const char* key);

// A figure on a white card (highlighted: filled with the brand colour); the value label is named
// objectName + "Value".
QWidget* figureCard(const QString& objectName, const QString& label, const QString& value, AppIcon icon, QRgb color,
                    bool isCompact = false, bool isHighlighted = false, QWidget* parent = nullptr);

// The status label of a sale: upper-cased, green for "paid", grey otherwise.
QLabel* statusPill(const QString& status, QWidget* parent = nullptr);
bool isPaidStatus(const QString& status);

// A read-only table of the given columns; numeric columns are right-aligned.
QTableWidget* reportTable(const QStringList& headers, const QList<bool>& numeric, int minimumWidth, QWidget* parent);
void setCell(QTableWidget* table, int row, int column, const QString& text, bool numeric, bool bold = false,
             QRgb color = 0);

// A JSON value as a number (0 when it is not one) and as text (empty when absent).
double numberOf(const QJsonValue& value);
QString textOf(const QJsonValue& value);

// A transaction id as the lists show it: at most its first 8 characters, upper-cased.
QString shortTransactionId(const QString& id);

// A centred heading line.
QLabel* sectionTitle(const QString& text, QWidget* parent);

} // namespace reports
