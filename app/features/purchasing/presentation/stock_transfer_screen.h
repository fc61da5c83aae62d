#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "features/purchasing/models/stock_transfer.h"
#include "core/network/repeat_key.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/presentation/product_choice.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

class TransferList;

// Stock transfers between branches in two tabs, Active (not yet received) and History; ships a
// pending transfer, receives a shipped one, shows a transfer's lines and creates new transfers.
class StockTransferScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTransferScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabController; }
    // The list of the tab on show.
    TransferList* currentList() const { return m_list; }
    void showTab(int index);

    QCoro::Task<void> _createNewTransfer();

Q_SIGNALS:
    void sheetOpened(QWidget* content);

private:
    ProviderContainer& m_container;
    QTabBar* m_tabController = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
    TransferList* m_list = nullptr;
};

// One tab's transfers ("active" or "history"), fetched when the list is built.
class TransferList : public QWidget {
    Q_OBJECT
public:
    using View = purchasing_ui::ListPage::View;

    TransferList(ProviderContainer& container, QString tabKey, QWidget* parent = nullptr);

    const QString& tabKey() const { return m_tabKey; }
    View view() const { return m_page->view(); }
    QString errorText() const;
    QList<QWidget*> cards() const { return m_page->cards(); }
    const QList<StockTransfer>& transfers() const { return m_transfers; }

    QCoro::Task<void> reload();
    QCoro::Task<void> _ship(StockTransfer transfer);
    QCoro::Task<void> _receive(StockTransfer transfer);
    QCoro::Task<void> openDetails(StockTransfer transfer);

Q_SIGNALS:
    void loaded();
    void dialogOpened(QDialog* dialog);
    void sheetOpened(QWidget* content);

private:
    QCoro::Task<void> runCommand(StockTransfer transfer, bool ship);
    QWidget* buildCard(const StockTransfer& transfer);

    ProviderContainer& m_container;
    QString m_tabKey;
    purchasing_ui::ListPage* m_page = nullptr;
    QList<StockTransfer> m_transfers;
    bool m_commandRunning = false;
};

// A transfer's lines, read-only.
class TransferDetailSheet : public QWidget {
    Q_OBJECT
public:
    explicit TransferDetailSheet(const StockTransfer& transfer, QWidget* parent = nullptr);
};

// The new-transfer sheet: source and destination branch ids, one-unit lines from the product
// picker, a note; Confirm posts the transfer.
class CreateTransferSheet : public QWidget {
    Q_OBJECT
public:
    CreateTransferSheet(ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* sourceField() const { return m_source; }
    QLineEdit* destinationField() const { return m_destination; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* addProductButton() const { return m_addProduct; }
    QPushButton* addAnotherButton() const { return m_addAnother; }
    QPushButton* confirmButton() const { return m_confirm; }
    QList<QPushButton*> removeButtons() const;
    const QJsonArray& lines() const { return m_items; }
    std::optional<qint64> sourceBranchId() const { return m_sourceId; }
    std::optional<qint64> destinationBranchId() const { return m_destinationId; }

    void setProductChooser(PurchasingProductChooser chooser) { m_chooseProduct = std::move(chooser); }

    QCoro::Task<void> _addItem();
    QCoro::Task<void> _submit();

Q_SIGNALS:
    // A create failed while the sheet stays open: the back office may have made it all the same.
    void saveFailed();

private:
    void rebuildLines();

    ProviderContainer& m_container;
    PurchasingProductChooser m_chooseProduct;
    QLineEdit* m_source = nullptr;
    QLineEdit* m_destination = nullptr;
    QLineEdit* m_note = nullptr;
    QStackedWidget* m_lineArea = nullptr;
    QVBoxLayout* m_linesColumn = nullptr;
    QList<QWidget*> m_lineCards;
    QPushButton* m_addProduct = nullptr;
    QPushButton* m_addAnother = nullptr;
    QPushButton* m_confirm = nullptr;
    QJsonArray m_items;
    std::optional<qint64> m_sourceId;
    std::optional<qint64> m_destinationId;
    bool m_submitting = false;
    // A Confirm after a lost answer sends the same transfer under the same key.
    RepeatKey m_key;
};
