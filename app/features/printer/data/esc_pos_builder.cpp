/*
 * Turns text, table rows and pictures into ESC/POS bytes, appended in print order to one buffer
 * that the caller collects at the end. Bold, size, alignment and code table are mirrored in
 * members, and a style command goes out only when the wanted value differs from the mirror, so the
 * mirror has to match the printer. A job therefore starts with reset(), which brings both to the
 * same defaults, and finishes with cut(). Plain text is broken to the paper's width in characters,
 * while rows place each column at a dot position of their own.
 */
#include "features/printer/data/esc_pos_builder.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace escpos_builder_impl {

// Splits a column's text into printed lines of at most `capacity` characters, breaking after a
// blank when one falls inside the line.
QStringList wrapColumnText(const QString& text, int capacity)
{
    // `capacity` must be at least 1: with 0 the loop below would never advance. Both callers clamp
    // it. An empty text gives one empty line.
    QStringList lines;
    // Walks the text once: a long note costs its length, not its length squared.
    qsizetype from = 0;
    while (text.size() - from > capacity) {
        qsizetype cut = -1;
        // The search starts one character past the line, so a word that fills the line exactly
        // still counts as fitting. That index exists because more than `capacity` characters
        // remain. "Pembayaran Berhasil" at 16 finds the blank at 10 and gives "Pembayaran" and
        // "Berhasil".
        for (qsizetype i = from + capacity; i > from; --i) {
            if (text.at(i) == QLatin1Char(' ')) {
                cut = i;
                break;
            }
        }
        if (cut < 0) {
            lines << text.mid(from, capacity);
            from += capacity;
        } else {
            lines << text.mid(from, cut - from);
            // Skips the blank itself, so the next line does not start with it.
            from = cut + 1;
        }
    }
    lines << text.mid(from);
    return lines;
}

// The lines the text was typed in (an address on two lines prints on two); blank ones are left out.
QStringList typedLines(const QString& text)
{
    // "\r\n" comes first in the pattern so that the pair counts as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\f\\x{2028}\\x{2029}]"));
    if (!text.contains(breaks))
        return {text};
    QStringList lines = text.split(breaks);
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    // A text of nothing but breaks still gives one empty line, so the caller prints a line feed
    // for it.
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

} // namespace escpos_builder_impl

const EscPosProfile& EscPosProfile::defaultProfile()
{
    static const EscPosProfile profile{QStringLiteral("default"),
                                       {{QStringLiteral("CP437"), 0}, {QStringLiteral("CP1252"), 16}}};
    return profile;
}

// The profile is kept by reference and must outlive the builder. m_chars divides m_dots, so m_dots
// has to stay declared before it in the class: 384 / 12 = 32 characters, 576 / 12 = 48.
EscPosBuilder::EscPosBuilder(ReceiptPaperSize paper, const EscPosProfile& profile)
    : m_profile(profile), m_dots(paper == ReceiptPaperSize::mm58 ? 384 : 576), m_chars(m_dots / kFontDots)
{
    m_out.reserve(4096);
}

QByteArray EscPosBuilder::encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // Composed first: an "e" followed by a combining accent is the Latin-1 letter.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    for (auto it = composed.cbegin(); it != composed.cend(); ++it) {
        char32_t c = it->unicode();
        // A surrogate pair is read as one character, so an emoji outside the basic plane prints as
        // a single "?" instead of two.
        if (it->isHighSurrogate() && it + 1 != composed.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        switch (c) {
        case 0x2018: case 0x2019: case 0x201A: case 0x2032: out += '\''; continue;
        case 0x201C: case 0x201D: case 0x201E: case 0x2033: out += '"'; continue;
        case 0x2013: case 0x2014: out += '-'; continue;
        case 0x00A0: out += ' '; continue;
        case 0x2022: out += '*'; continue;
        case '\t': case '\n': case '\v': case '\f': case '\r': case 0x2028: case 0x2029: out += ' '; continue;
        default: break;
        }
        // With 0x7F to 0x9F gone as well, the bytes that remain above 0x7F are Latin-1 letters and
        // signs, the range where CP1252 has the same codes.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            out += '?';
            continue;
        }
        out += c <= 0xFF ? char(c) : '?';
    }
    return out;
}

QImage EscPosBuilder::flattenOnWhite(const QImage& picture)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return picture;
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return flat;
}

// The byte after 'p' selects the pin; the last two are the on and off times of the pulse.
QByteArray EscPosBuilder::drawerPulseBytes(int pin)
{
    QByteArray b;
    b += ESC;
    b += 'p';
    b += pin == 5 ? char(0x31) : char(0x30);
    b += char(0x33);
    b += char(0x30);
    return b;
}

// ESC @ puts the printer back to its defaults, and the members follow. If m_bold stayed true here,
// the next bold text would send no command and print plain. Bytes already collected are kept.
void EscPosBuilder::reset()
{
    m_out += ESC;
    m_out += '@';
    m_bold = false;
    m_align = PosAlign::left;
    m_size = 0;
    m_codeTable = 0;
}

// Printers obey ESC a only at the start of a line, so it must be called before any of the line's
// text is added.
void EscPosBuilder::setAlign(PosAlign align)
{
    if (align == m_align)
        return;
    m_align = align;
    m_out += ESC;
    m_out += 'a';
    m_out += char(align == PosAlign::left ? 0 : align == PosAlign::center ? 1 : 2);
}

void EscPosBuilder::setStyles(const PosStyles& styles)
{
    if (styles.bold != m_bold) {
        m_bold = styles.bold;
        m_out += ESC;
        m_out += 'E';
        m_out += char(m_bold ? 1 : 0);
    }
    // Width goes in the high four bits and height in the low four, each less one: double size is
    // 0x11, triple 0x22. Values outside 1 to 8 are clamped so that they cannot spill into the
    // other half.
    const int size = ((qBound(1, styles.width, 8) - 1) << 4) | (qBound(1, styles.height, 8) - 1);
    if (size != m_size) {
        m_size = size;
        m_out += GS;
        m_out += '!';
        m_out += char(size);
    }
    // Without a named table the current one stays selected. A name the profile doesn't have
    // selects table 0.
    if (styles.codeTable) {
        const int table = m_profile.codeTables.value(*styles.codeTable, 0);
        if (table != m_codeTable) {
            m_codeTable = table;
            m_out += ESC;
            m_out += 't';
            m_out += char(table);
        }
    }
}

void EscPosBuilder::selectLatinTable(const QByteArray& bytes)
{
    // The printer starts in CP437, whose upper half is box drawing and Greek: Latin-1 letters
    // print from CP1252, which has them at the same codes.
    const int latin = m_profile.codeTables.value(QStringLiteral("CP1252"), -1);
    if (latin < 0 || m_codeTable == latin)
        return;
    // Plain ASCII is the same in both tables, so it causes no switch. Once made, the switch lasts
    // until a style names another table or reset() is called.
    if (std::none_of(bytes.cbegin(), bytes.cend(), [](char c) { return quint8(c) >= 0x80; }))
        return;
    m_codeTable = latin;
    m_out += ESC;
    m_out += 't';
    m_out += char(latin);
}

void EscPosBuilder::text(const QString& text, const PosStyles& styles, int linesAfter)
{
    setAlign(styles.align);
    setStyles(styles);
    // A line longer than the paper is broken here at blanks: the printer would break it wherever
    // the line fills up, mid-word ("Pembayaran Berha" / "sil" in double size on 58 mm).
    const int capacity = qMax(1, m_chars / qBound(1, styles.width, 8));
    for (const QString& typed : escpos_builder_impl::typedLines(text)) {
        // Encoding comes before wrapping so that one character is one byte and one printed cell;
        // the width is then counted on what really prints.
        for (const QString& line : escpos_builder_impl::wrapColumnText(QString::fromLatin1(encode(typed)), capacity)) {
            const QByteArray bytes = line.toLatin1();
            selectLatinTable(bytes);
            m_out += bytes;
            m_out += LF;
        }
    }
    if (linesAfter > 0)
        feed(linesAfter);
}

// Prints columns side by side, wrapping each within its own span. The widths should add up to at
// most 12, or the last columns run off the paper. Spans depend on widths, sizes and minimums but
// not on the text, so rows given the same ones line up.
void EscPosBuilder::row(const QList<PosColumn>& columns)
{
    struct Placed {
        int start;
        int span;
        int charDots;
        QStringList lines;
        const PosStyles* styles;
    };
    // Spans on the 12-unit grid first; a column with a minimum then takes the room it needs from
    // the widest columns without one (which keep at least one character).
    QList<int> spans;
    spans.reserve(columns.size());
    int units = 0;
    for (const PosColumn& col : columns) {
        const int start = units * m_dots / 12;
        units += col.width;
        spans.append(units * m_dots / 12 - start);
    }
    auto charDotsOf = [](const PosColumn& col) { return kFontDots * qBound(1, col.styles.width, 8); };
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // On 58 mm, widths 6/2/4 give 192/64/128 dots. A minimum of 12 characters in the last
        // column needs 144, so it misses 16 and the first column drops to 176, which is 14
        // characters.
        int missing = columns[i].minChars * charDotsOf(columns[i]) - spans[i];
        while (missing > 0) {
            qsizetype donor = -1;
            int spare = 0;
            for (qsizetype j = 0; j < columns.size(); ++j) {
                if (columns[j].minChars > 0)
                    continue;
                const int free = spans[j] - charDotsOf(columns[j]);
                if (free > spare) {
                    spare = free;
                    donor = j;
                }
            }
            // No column has room left to give: the short column keeps what it has and its text
            // wraps.
            if (donor < 0)
                break;
            const int taken = qMin(spare, missing);
            spans[donor] -= taken;
            spans[i] += taken;
            missing -= taken;
        }
    }
    QList<Placed> placed;
    placed.reserve(columns.size());
    int start = 0;
    int lineCount = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const PosColumn& col = columns[i];
        const int charDots = charDotsOf(col);
        const int capacity = qMax(1, spans[i] / charDots);
        Placed p{start, spans[i], charDots, escpos_builder_impl::wrapColumnText(col.text, capacity), &col.styles};
        start += spans[i];
        lineCount = qMax(lineCount, int(p.lines.size()));
        placed.append(std::move(p));
    }
    // Alignment is worked out per column below. A centred or right-aligned printer line would
    // shift the whole row instead.
    setAlign(PosAlign::left);
    for (int line = 0; line < lineCount; ++line) {
        for (const Placed& p : placed) {
            if (line >= p.lines.size() || p.lines[line].isEmpty())
                continue;
            const QByteArray bytes = encode(p.lines[line]);
            const int used = int(bytes.size()) * p.charDots;
            // Positions are dots from the left edge, low byte first. A right-aligned text of 10
            // characters (120 dots) in a 144-dot span starting at 240 begins at 264, sent as 8 and
            // 1. The clamp to 0 keeps an overlong text from starting inside the column before it.
            int x = p.start;
            if (p.styles->align == PosAlign::center)
                x += qMax(0, (p.span - used) / 2);
            else if (p.styles->align == PosAlign::right)
                x += qMax(0, p.span - used);
            m_out += ESC;
            m_out += '$';
            m_out += char(x & 0xFF);
            m_out += char((x >> 8) & 0xFF);
            setStyles(*p.styles);
            selectLatinTable(bytes);
            m_out += bytes;
        }
        m_out += LF;
    }
}

void EscPosBuilder::hr(char ch)
{
    // Default styles are passed, so the rule is plain and left-aligned whatever came before, and
    // it fills one line exactly.
    text(QString(m_chars, QLatin1Char(ch)));
}

void EscPosBuilder::feed(int lines)
{
    m_out += ESC;
    m_out += 'd';
    // The count is a single byte; without the clamp 256 would wrap round to 0.
    m_out += char(qBound(0, lines, 255));
}

void EscPosBuilder::image(const QImage& picture, PosAlign align)
{
    if (picture.isNull())
        return;
    // Flattening has to come before the grey conversion, which drops the alpha channel.
    QImage grey = flattenOnWhite(picture).convertToFormat(QImage::Format_Grayscale8);
    if (grey.width() > m_dots)
        grey = grey.scaledToWidth(m_dots, Qt::SmoothTransformation);
    const int w = grey.width();
    const int h = grey.height();
    setAlign(align);
    // Line spacing of 24 dots so that the stripes touch.
    m_out += ESC;
    m_out += '3';
    m_out += char(24);
    // Each pass sends one stripe of 24 pixel rows: the number of columns, then three bytes per
    // column from top to bottom, highest bit first. Rows below the picture's end stay white, so a
    // height of 50 gives three stripes, the last with two real rows.
    for (int top = 0; top < h; top += 24) {
        m_out += ESC;
        m_out += '*';
        m_out += char(33);
        m_out += char(w & 0xFF);
        m_out += char((w >> 8) & 0xFF);
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 3; ++k) {
                unsigned char slice = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = top + k * 8 + bit;
                    if (y < h && grey.constScanLine(y)[x] < 128)
                        slice |= static_cast<unsigned char>(0x80 >> bit);
                }
                m_out += char(slice);
            }
        }
        m_out += LF;
    }
    m_out += ESC;
    // Back to the default line spacing, or the text after the picture would be set at 24 dots a
    // line.
    m_out += '2';
}

void EscPosBuilder::drawerPulse(int pin)
{
    m_out += drawerPulseBytes(pin);
}

void EscPosBuilder::cut()
{
    // The cutter sits beyond the print head, so the last printed lines are fed past it before the
    // cut.
    m_out += QByteArray(5, LF);
    m_out += GS;
    m_out += 'V';
    m_out += char(0x30);
}
