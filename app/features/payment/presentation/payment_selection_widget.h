#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "features/payment/models/payment_method.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The method picker of one payment row: shows the row's method and opens a sheet of the offered
// methods under filter chips. It keeps no payment state: the row's owner applies the choice.
class PaymentSelectionWidget : public QFrame {
    Q_OBJECT
public:
    PaymentSelectionWidget(QList<PaymentMethod> methods, qint64 selectedMethodId,
                           std::function<void(qint64)> onMethodSelected, bool hideCardFilter,
                           QWidget* parent = nullptr);

    // The text on the row: the chosen method's name, else "Select Payment".
    QString displayText() const;
    const QList<PaymentMethod>& methods() const { return m_methods; }
    // Opens the sheet and waits; a card tapped reaches onMethodSelected before this resolves.
    QCoro::Task<void> showSelectionSheet();

Q_SIGNALS:
    // The sheet has closed (focus goes back to the caller's field).
    void sheetClosed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<PaymentMethod> m_methods;
    qint64 m_selectedMethodId;
    std::function<void(qint64)> m_onMethodSelected;
    bool m_hideCardFilter;
    QLabel* m_name = nullptr;
};

// The sheet's content: filter chips ("all" at every opening) and a two-column grid of cards.
class PaymentSelectionSheet : public QWidget {
    Q_OBJECT
public:
    PaymentSelectionSheet(QList<PaymentMethod> methods, qint64 selectedMethodId, bool hideCardFilter,
                          QWidget* parent = nullptr);

    const QString& filter() const { return m_filter; }
    void setFilter(const QString& key);
    // The methods the current filter lets through.
    QList<PaymentMethod> visibleMethods() const;

Q_SIGNALS:
    void methodChosen(qint64 id);
    void closeRequested();

private:
    void rebuildGrid();

    QList<PaymentMethod> m_methods;
    qint64 m_selectedMethodId;
    QString m_filter = QStringLiteral("all");
    QList<QPushButton*> m_chips;
    QWidget* m_grid = nullptr;
    QVBoxLayout* m_body = nullptr;
};
