/*
 * Offers the Code 128 encoder as a Qt plugin; an empty optional means the text gave no symbol.
 */
#pragma once

#include <QObject>

#include "features/product/services/code128_module.h"

class Code128Plugin final : public QObject, public Code128Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUORVEL_CODE128_MODULE_IID)
    Q_INTERFACES(Code128Module)
public:
    std::optional<barcode_labels::Code128> encode(const QString& text) override;
};
