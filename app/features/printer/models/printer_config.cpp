/*
 * Turns the receipt printer settings into one line of preference text and back. Encoding takes the
 * map from toJson and form-encodes its values in the order of kFieldOrder. Decoding splits the
 * text, gives each value a kind (text, whole number or null) and hands the map to fromJson, which
 * checks the kinds, fills in defaults and builds the config. Errors travel back as Result values,
 * so a damaged text yields an error instead of a half-filled config. A new setting has to go into
 * fromJson, toJson and kFieldOrder together, or it is lost between saving and loading.
 */
#include "features/printer/models/printer_config.h"

#include <QByteArray>
#include <QUrl>

int paperSizeMillimetres(ReceiptPaperSize size)
{
    return size == ReceiptPaperSize::mm58 ? 58 : 80;
}

PrinterConfig::PrinterConfig(PrinterConnectionType type, std::optional<QString> printerAddress, QString name,
                             ReceiptPaperSize paperSize, int copies, int drawerPin)
    : m_type(type), m_printerAddress(std::move(printerAddress)), m_name(std::move(name)), m_paperSize(paperSize),
      m_copies(copies), m_drawerPin(drawerPin)
{
    // An empty address means the same as none. toJson writes a missing address as an empty text,
    // so this turns it back into "no address" after a round trip and keeps equality between the
    // saved and the loaded config.
    if (m_printerAddress && m_printerAddress->isEmpty())
        m_printerAddress.reset();
}

namespace printer_config_impl {

bool isInteger(const QVariant& v)
{
    // decodePrinterConfig produces LongLong; Int is accepted too, for maps filled with plain int
    // values. A double or a numeric text is refused.
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

// An optional whole number: absent or null gives the fallback; any other kind is an error.
Result<qint64> intField(const QVariantMap& json, const char* key, qint64 fallback)
{
    const QVariant v = json.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return fallback;
    if (!isInteger(v))
        return Err(QStringLiteral("%1 is not a whole number: %2").arg(QLatin1String(key), v.toString()));
    return v.toLongLong();
}

Result<std::optional<QString>> textField(const QVariantMap& json, const char* key)
{
    const QVariant v = json.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::optional<QString>();
    if (v.typeId() != QMetaType::QString)
        return Err(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return std::optional<QString>(v.toString());
}

} // namespace printer_config_impl

Result<PrinterConfig> PrinterConfig::fromJson(const QVariantMap& json)
{
    // A missing type falls back to 0, which is usb.
    const auto type = printer_config_impl::intField(json, "type", 0);
    if (!type)
        return Err(type.error());
    // The range check has to come before the cast below: a number outside 0 to 4 names no
    // connection type.
    if (*type < 0 || *type > 4)
        return Err(QStringLiteral("RangeError: type position %1 is not one of 0 to 4").arg(*type));
    const auto address = printer_config_impl::textField(json, "printerAddress");
    if (!address)
        return Err(address.error());
    const auto name = printer_config_impl::textField(json, "name");
    if (!name)
        return Err(name.error());
    // Paper size is read leniently, unlike the other fields: the whole number 58 gives 58 mm, and
    // anything else, such as 80, 76, a text or a missing key, gives 80 mm without an error.
    const QVariant paper = json.value(QStringLiteral("paperSize"));
    const bool is58 = printer_config_impl::isInteger(paper) && paper.toLongLong() == 58;
    const auto copies = printer_config_impl::intField(json, "copies", 1);
    if (!copies)
        return Err(copies.error());
    const auto pin = printer_config_impl::intField(json, "drawerPin", 2);
    if (!pin)
        return Err(pin.error());
    return PrinterConfig(static_cast<PrinterConnectionType>(*type), *address,
                         name->value_or(QStringLiteral("Default Printer")),
                         is58 ? ReceiptPaperSize::mm58 : ReceiptPaperSize::mm80, int(*copies), int(*pin));
}

QVariantMap PrinterConfig::toJson() const
{
    return {
        {QStringLiteral("type"), qlonglong(m_type)},
        {QStringLiteral("printerAddress"), m_printerAddress.value_or(QString())},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("paperSize"), qlonglong(paperSizeMillimetres(m_paperSize))},
        {QStringLiteral("copies"), qlonglong(m_copies)},
        {QStringLiteral("drawerPin"), qlonglong(m_drawerPin)},
    };
}

namespace printer_config_impl {

// QVariantMap iterates in key order, which would put "copies" first, so the written order is fixed
// here. A key of toJson that is missing from this list is not stored.
const char* const kFieldOrder[] = {"type", "printerAddress", "name", "paperSize", "copies", "drawerPin"};

QString encodeComponent(const QString& value)
{
    // Unreserved characters stay, a blank becomes "+", everything else a percent escape.
    QByteArray out = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    // A plus sign in the value is already "%2B" by now, so the "+" written here can only stand for
    // a blank: "Bar 1+2" becomes "Bar+1%2B2".
    out.replace(' ', '+');
    return QString::fromLatin1(out);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Collects raw bytes and converts them from UTF-8 at the end, because one character can span
// several escapes: "%C3%A9" is two bytes but one letter.
Result<QString> decodeComponent(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie within the text, so "%4" at the end is an error. For "%4A" the
            // digits are 4 and 10, and 4 * 16 + 10 = 74 is "J".
            const int hi = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(in[i + 2]) : -1;
            if (lo < 0)
                return Err(QStringLiteral("FormatException: invalid percent escape at %1").arg(i));
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

bool isDecimalInteger(const QString& s)
{
    int start = (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) ? 1 : 0;
    // At most 18 digits, which fit a qint64 whatever they are, so the later toLongLong cannot
    // overflow. A lone sign is refused as well.
    if (s.size() <= start || s.size() - start > 18)
        return false;
    for (int i = start; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace printer_config_impl

QString encodePrinterConfig(const PrinterConfig& config)
{
    const QVariantMap json = config.toJson();
    QStringList pairs;
    for (const char* key : printer_config_impl::kFieldOrder)
        pairs << QLatin1String(key) + QLatin1Char('=') + printer_config_impl::encodeComponent(json.value(QLatin1String(key)).toString());
    return pairs.join(QLatin1Char('&'));
}

Result<PrinterConfig> decodePrinterConfig(const QString& text)
{
    QVariantMap json;
    for (const QString& piece : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splits at the first "="; one inside an encoded value is written as "%3D". A piece
        // without "=" counts as a key with an empty value.
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const auto key = printer_config_impl::decodeComponent(eq < 0 ? piece : piece.left(eq));
        if (!key)
            return Err(key.error());
        const auto raw = printer_config_impl::decodeComponent(eq < 0 ? QString() : piece.mid(eq + 1));
        if (!raw)
            return Err(raw.error());
        QVariant value;
        // Address and name stay text whatever they look like. A printer named "123" or "null"
        // would otherwise become a number or a null, and textField would refuse the one and drop
        // the other.
        if (*key == QLatin1String("printerAddress") || *key == QLatin1String("name"))
            value = *raw;
        else if (printer_config_impl::isDecimalInteger(*raw))
            value = raw->toLongLong();
        else if (*raw == QLatin1String("null"))
            value = QVariant();
        else
            value = *raw;
        // A key that appears twice keeps its last value.
        json.insert(*key, value);
    }
    return PrinterConfig::fromJson(json);
}
