#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// One serial number per received unit, each field fillable from the camera scanner. Save hands
// back exactly one text per unit, as typed; checking them is the receipt's business.
class SerialInputSheet : public QWidget {
    Q_OBJECT
public:
    // `anchor`: the page the scanner is pushed over.
    SerialInputSheet(ProviderContainer& container, int units, QStringList serialsSoFar, QWidget* anchor,
                     QWidget* parent = nullptr);

    int rowCount() const { return int(m_fields.size()); }
    QLineEdit* field(int row) const { return m_fields.value(row); }
    QToolButton* scanButton(int row) const { return m_scanButtons.value(row); }
    QLabel* rowMarker(int row) const { return m_markers.value(row); }
    QLabel* counter() const { return m_counter; }
    QPushButton* saveButton() const { return m_save; }
    QStringList values() const;
    int filledCount() const;

    // Opens the scanner over the anchor page and puts a read code into `row`.
    QCoro::Task<void> scanInto(int row);

private:
    void refresh();

    ProviderContainer& m_container;
    QPointer<QWidget> m_anchor;
    int m_units;
    QList<QLineEdit*> m_fields;
    QList<QToolButton*> m_scanButtons;
    QList<QLabel*> m_markers;
    QLabel* m_counter = nullptr;
    QPushButton* m_save = nullptr;
};

// Shows the sheet; on Save calls `onSaved` with the texts, otherwise calls nothing.
QCoro::Task<void> showSerialInputSheet(ProviderContainer& container, QWidget* anchor, int units,
                                       QStringList serialsSoFar, std::function<void(const QStringList&)> onSaved);

// Pushes the camera scanner over `anchor`'s page with any open sheet of its window stepped aside,
// and gives the code read (none when closed). Shared by the serial and batch sheets.
QCoro::Task<std::optional<QString>> scanFromSheet(ProviderContainer& container, QWidget* sheetContent,
                                                  QWidget* anchor);
