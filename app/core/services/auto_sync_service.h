#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/providers/provider_container.h"

// Background synchronisation; lives as long as the container.
class AutoSyncService : public QObject {
    Q_OBJECT
public:
    explicit AutoSyncService(ProviderContainer& container, QObject* parent = nullptr);
    ~AutoSyncService() override;

    // Runs one complete synchronisation; true when it succeeded.
    QCoro::Task<bool> triggerManualSync();

private:
    ProviderContainer& m_container;
};

extern const Provider<std::shared_ptr<AutoSyncService>> autoSyncServiceProvider;
