#pragma once

#include "core/widgets/placeholder_screen.h"
#include <QString>

class ProviderContainer;

// Placeholder until this feature lands; its owner replaces this class in place.
class SelfOrderScreen : public PlaceholderScreen {
    Q_OBJECT
public:
    SelfOrderScreen(ProviderContainer& container, qint64 branchId, const QString& branchName, QWidget* parent = nullptr);

private:
    ProviderContainer& m_container;
    qint64 m_branchId;
    QString m_branchName;
};
