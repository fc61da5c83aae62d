#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include "features/inventory/data/inventory_item.h"
#include "l10n/app_localizations.h"

// The stock list of the shown branch, after the type filter.
class InventoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SkuRole, TypeLabelRole, TypeColorRole, StockLabelRole, StockColorRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setItems(QList<InventoryItem> items);
    const QList<InventoryItem>& items() const { return m_items; }

    struct Badge {
        QString label;
        QColor color;
    };
    // The type badge of a product type; anything unknown is a finished good.
    static Badge typeBadge(const QString& productType, const AppLocalizations& l10n = AppLocalizations::current());
    // The stock badge: Unlimited, Out of Stock, "n Units" from 10 on, else "n Left" (n cut to a
    // whole number towards zero).
    static Badge stockBadge(const InventoryItem& item, const AppLocalizations& l10n = AppLocalizations::current());

private:
    QList<InventoryItem> m_items;
};

// One stock row as an inventory card: a green box tile, name, SKU, type badge, stock badge.
class InventoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kRowHeight = 84;
    static constexpr int kGap = 12;
};
