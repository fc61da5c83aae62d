#pragma once

#include <QString>

#include "core/widgets/placeholder_screen.h"

class ProviderContainer;

// Placeholder until table management lands; its owner replaces this class in place.
class TableManagementScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    TableManagementScreen(ProviderContainer& container, qint64 branchId, const QString& branchName,
                          QWidget* parent = nullptr);

    qint64 branchId() const { return m_branchId; }
    const QString& branchName() const { return m_branchName; }

private:
    ProviderContainer& m_container;
    qint64 m_branchId;
    QString m_branchName;
};
