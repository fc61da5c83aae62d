#include "features/payment/presentation/payment_method_list_screen.h"

PaymentMethodListScreen::PaymentMethodListScreen(ProviderContainer& container, QWidget* parent)
    : PlaceholderScreen(QStringLiteral("Metode Pembayaran"), parent), m_container(container)
{
    setObjectName(QStringLiteral("PaymentMethodListScreen"));
}
