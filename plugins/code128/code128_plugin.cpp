// Code 128 symbols drawn by zint for the price labels.

#include <zint.h>

#include <memory>

#include "code128_plugin.h"

using barcode_labels::Code128;

std::optional<Code128> Code128Plugin::encode(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return std::nullopt;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;  // UTF-8 in; Code 128 holds Latin-1
    symbol->show_hrt = 0;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     int(utf8.size()), 0);
    if (rc >= ZINT_ERROR || !symbol->vector)
        return std::nullopt;
    // The vector is in X-dimension units times the scale (1 by default, half a module at
    // scale 0.5 on some versions): read it back in modules.
    const double unit = symbol->width > 0 ? double(symbol->vector->width) / symbol->width : 1.0;
    Code128 code;
    code.modules = symbol->width;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        code.bars.append({r->x / unit, r->width / unit});
    if (code.bars.isEmpty())
        return std::nullopt;
    return code;
}

