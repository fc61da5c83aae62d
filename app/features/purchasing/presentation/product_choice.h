#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "features/product/models/product.h"

class ProviderContainer;
class QWidget;

// How a purchasing form asks for one product: the catalogue's picker over the form's window.
using PurchasingProductChooser = std::function<QCoro::Task<std::optional<product::Product>>(QWidget* from)>;

PurchasingProductChooser catalogueProductChooser(ProviderContainer& container);
