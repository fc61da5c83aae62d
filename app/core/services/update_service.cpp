#include "core/services/update_service.h"

QCoro::Task<> UpdateService::checkForUpdate(QWidget* context, bool manual)
{
    (void)context;
    (void)manual;
    co_return;
}
