#pragma once

#include <QString>
#include <QtPlugin>

#include <optional>

#include "features/product/services/barcode_labels.h"

// The label barcode plug-in (zint): Code 128 symbols for the price labels.
class Code128Module {
public:
    virtual ~Code128Module() = default;
    virtual std::optional<barcode_labels::Code128> encode(const QString& text) = 0;
};

#define QUORVEL_CODE128_MODULE_IID "id.quorvel.Code128Module/1"
Q_DECLARE_INTERFACE(Code128Module, QUORVEL_CODE128_MODULE_IID)
