#pragma once

// The small dialogs of the cart panel: a line's quantity (and unit), a line's note, and the
// reference name of a held cart.

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

#include "core/database/app_database.g.h"

class AppLocalizations;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// A typed quantity: "." or "," as the decimal separator; empty, unreadable, 0 or less is none.
std::optional<double> parseCartQuantity(const QString& text);

// "Order #" / "Pesanan #" and the minute of the hour without a leading zero.
QString defaultHoldName(const AppLocalizations& l10n, const QDateTime& now);

// A line's quantity with its unit chips. Save is refused with a message while the quantity is
// empty, unreadable or not above 0 (an empty field used to remove the line).
class QuantityInputDialog : public QDialog {
    Q_OBJECT
public:
    QuantityInputDialog(const QString& productName, double quantity, QList<ProductUnit> units,
                        std::optional<ProductUnit> chosen, bool weightMode, QWidget* parent = nullptr);

    double quantity() const { return m_quantity; }
    const std::optional<ProductUnit>& unit() const { return m_unit; }
    QLineEdit* field() const { return m_field; }

    void chooseUnit(qint64 unitId);
    void save();

private:
    void refreshSuffix();

    QList<ProductUnit> m_units;
    std::optional<ProductUnit> m_unit;
    bool m_weightMode;
    double m_quantity = 0;
    QLineEdit* m_field = nullptr;
    QLabel* m_suffix = nullptr;
    QLabel* m_error = nullptr;
    QButtonGroup* m_chips = nullptr;
};

// A line's note with four quick notes; a quick note replaces the whole text.
class NoteDialog : public QDialog {
    Q_OBJECT
public:
    static const QStringList& quickNotes();
    explicit NoteDialog(const QString& note, QWidget* parent = nullptr);
    QString note() const;
    QPlainTextEdit* field() const { return m_field; }

private:
    QPlainTextEdit* m_field = nullptr;
};

// The reference name of a cart being held; the hint is the default name. Enter does not submit.
class HoldOrderDialog : public QDialog {
    Q_OBJECT
public:
    explicit HoldOrderDialog(const QString& defaultName, QWidget* parent = nullptr);
    QString name() const;
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field = nullptr;
};
