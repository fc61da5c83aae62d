/*
 * Drawing calls append page operators to one growing content buffer, while pictures are set aside
 * in a list; finish then wraps both into numbered objects and a cross-reference table. Callers
 * measure from the top, PDF from the bottom, so each drawing method subtracts its y from the page
 * height. Fill colour, stroke colour, line width and font are remembered and written again only
 * when they change, so operators that alter them must go through the same members. Text is reduced
 * to one byte per character, and canWrite tells beforehand whether that loses anything.
 */
#include "features/printer/data/roll_pdf_writer.h"

#include <QList>

#include <array>
#include <cmath>

namespace roll_pdf_impl {

// Advance widths (1/1000 of the size) of the characters 32 to 255 of the standard encoding; -1 for
// codes it leaves empty.
const std::array<qint16, 224> kHelveticaWidths = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, -1,
    556, -1, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, -1, 611, -1,
    -1, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, -1, 500, 667,
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,
};
// The gaps (-1) sit at the same codes as in the regular table. canWrite relies on that, since it
// looks at the regular widths only.
const std::array<qint16, 224> kHelveticaBoldWidths = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, -1,
    556, -1, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, -1, 611, -1,
    -1, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, -1, 500, 667,
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,
};

// The standard encoding's characters 128 to 159 (the rest of 160 to 255 is Latin-1 itself).
const std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The code of a character in the standard encoding; -1 when it has none.
int codeOf(QChar ch)
{
    // Works on single UTF-16 units, so a character outside the basic plane arrives as two
    // surrogates and neither has a code.
    const char16_t u = ch.unicode();
    // Control characters, line breaks and tabs among them, and 127 fall through and end up without
    // a code.
    if (u >= 32 && u < 127)
        return u;
    if (u >= 160 && u <= 255)
        return u;
    // The position in the table gives the code: the euro sign is entry 0 and becomes 128, the em
    // dash is entry 23 and becomes 151.
    for (size_t i = 0; i < kHighCodes.size(); ++i) {
        // Zero marks an empty code; without the first test a null character would match entry 1
        // and come out as 129.
        if (kHighCodes[i] != 0 && kHighCodes[i] == u)
            return int(128 + i);
    }
    return -1;
}

// The code must lie between 32 and 255, so callers sort out the -1 of codeOf first. For example
// "A" is 65, entry 33: 667 in the regular face and 722 in bold.
int widthOf(int code, bool bold)
{
    return (bold ? kHelveticaBoldWidths : kHelveticaWidths)[size_t(code - 32)];
}

} // namespace roll_pdf_impl

// Empty text passes. An accent stored as a separate combining character fails, although the same
// letter in composed form may pass.
bool RollPdfWriter::canWrite(const QString& text)
{
    for (const QChar ch : text) {
        const int code = roll_pdf_impl::codeOf(ch);
        if (code < 0 || roll_pdf_impl::widthOf(code, false) < 0)
            return false;
    }
    return true;
}

// Adds whole units and scales once at the end, so no rounding builds up over a long text. "Rp" in
// regular is 722 + 556 = 1278 units, which at size 10 gives 12.78 points. The result matches what
// text draws only for strings that canWrite accepts, as characters without a code add nothing
// here.
double RollPdfWriter::textWidth(const QString& text, bool bold, double size)
{
    int units = 0;
    for (const QChar ch : text) {
        const int code = roll_pdf_impl::codeOf(ch);
        if (code >= 0)
            units += std::max(0, roll_pdf_impl::widthOf(code, bold));
    }
    return units * size / 1000.0;
}

RollPdfWriter::RollPdfWriter(double pageWidth, double pageHeight) : m_width(pageWidth), m_height(pageHeight)
{
    // Room for a typical page up front, so the many small appends seldom move the buffer.
    m_content.reserve(64 * 1024);
}

// Builds the number from integers because PDF wants a plain decimal point and knows no exponents.
// 12.5 becomes 1250 hundredths and is written "12.5"; 3.07 is written "3.07"; -0.004 rounds to
// zero and is written "0" without a sign.
void RollPdfWriter::number(QByteArray& out, double value)
{
    // Two decimals are a hundredth of a point: finer than any printer.
    const qint64 hundredths = std::llround(value * 100);
    // The sign is written apart from the digits: -0.5 has a whole part of 0, which could not carry
    // it.
    if (hundredths < 0)
        out += '-';
    const quint64 magnitude = quint64(hundredths < 0 ? -hundredths : hundredths);
    out += QByteArray::number(magnitude / 100);
    if (const quint64 rest = magnitude % 100; rest != 0) {
        out += '.';
        // The tens digit is written even when it is 0, or 3.07 would turn into 3.7; a final 0 is
        // dropped.
        out += char('0' + rest / 10);
        if (rest % 10)
            out += char('0' + rest % 10);
    }
}

void RollPdfWriter::setFill(const QColor& colour)
{
    // The remembered colour starts out invalid, which differs from black too, so the first text
    // always writes its colour.
    if (colour == m_fill)
        return;
    m_fill = colour;
    // Components run from 0 to 1 and keep two decimals. The colour's alpha is not written, so text
    // comes out opaque.
    number(m_content, colour.redF());
    m_content += ' ';
    number(m_content, colour.greenF());
    m_content += ' ';
    number(m_content, colour.blueF());
    m_content += " rg\n";
}

void RollPdfWriter::setStroke(const QColor& colour, double width)
{
    // Colour and width are compared separately, so a change of one does not repeat the other. The
    // width starts at -1 to make the first stroke write its own.
    if (colour != m_stroke) {
        m_stroke = colour;
        number(m_content, colour.redF());
        m_content += ' ';
        number(m_content, colour.greenF());
        m_content += ' ';
        number(m_content, colour.blueF());
        m_content += " RG\n";
    }
    if (width != m_strokeWidth) {
        m_strokeWidth = width;
        number(m_content, width);
        m_content += " w\n";
    }
}

void RollPdfWriter::text(QPointF baseline, const QString& text, bool bold, double size, const QColor& colour)
{
    if (text.isEmpty())
        return;
    setFill(colour);
    m_content += "BT\n";
    // The face and size belong to the graphics state: written again only when they change.
    const int font = bold ? 2 : 1;
    // The font number starts at -1, so the first text on the page always selects a face; showing
    // text without one is an error in PDF.
    if (font != m_font || size != m_fontSize) {
        m_font = font;
        m_fontSize = size;
        m_content += "/F";
        m_content += char('0' + font);
        m_content += ' ';
        number(m_content, size);
        m_content += " Tf\n";
    }
    // Td moves relative to the current line start, which BT has just reset to the origin, so these
    // are absolute page positions. On a page 300 points tall a baseline at 20 is written as 280.
    number(m_content, baseline.x());
    m_content += ' ';
    number(m_content, m_height - baseline.y());
    m_content += " Td\n(";
    for (const QChar ch : text) {
        int code = roll_pdf_impl::codeOf(ch);
        // A character without a code still takes a place on paper, as a question mark.
        if (code < 0)
            code = '?';
        // Brackets delimit the string and the backslash escapes, so each needs a backslash before
        // it: "(x2)" is written as "\(x2\)".
        if (code == '(' || code == ')' || code == '\\')
            m_content += '\\';
        // Codes above 127 go out as raw bytes; the encoding named in the font objects gives them
        // their meaning.
        m_content += char(code);
    }
    m_content += ") Tj\nET\n";
}

void RollPdfWriter::line(QPointF from, QPointF to, double width, const QColor& colour)
{
    setStroke(colour, width);
    number(m_content, from.x());
    m_content += ' ';
    number(m_content, m_height - from.y());
    m_content += " m ";
    number(m_content, to.x());
    m_content += ' ';
    number(m_content, m_height - to.y());
    m_content += " l S\n";
}

void RollPdfWriter::roundedRect(const QRectF& rect, double radius, double width, const QColor& colour)
{
    setStroke(colour, width);
    // Limits the radius to half the shorter side so that opposite corners cannot overlap: a box 10
    // wide and 30 tall with radius 8 gets 5.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    // A quarter circle as one cubic curve: control points at 0.5523 of the radius.
    const double k = r * (1 - 0.5523);
    const double left = rect.left();
    const double right = rect.right();
    // After the flip top is the larger number, so moving down the page means subtracting from it.
    const double top = m_height - rect.top();
    const double bottom = m_height - rect.bottom();
    // Leaves a space after each coordinate, so the next point or the operator can follow directly.
    auto point = [this](double x, double y) {
        number(m_content, x);
        m_content += ' ';
        number(m_content, y);
        m_content += ' ';
    };
    // The outline runs clockwise from the left end of the top edge, alternating a side and a
    // corner, and the last curve ends exactly where it began.
    point(left + r, top);
    m_content += "m\n";
    point(right - r, top);
    m_content += "l\n";
    // The two control points lie k away from the sharp corner. With a radius of 4, k is 1.79, so
    // each is 2.21 from its end of the arc.
    point(right - k, top);
    point(right, top - k);
    point(right, top - r);
    m_content += "c\n";
    point(right, bottom + r);
    m_content += "l\n";
    point(right, bottom + k);
    point(right - k, bottom);
    point(right - r, bottom);
    m_content += "c\n";
    point(left + r, bottom);
    m_content += "l\n";
    point(left + k, bottom);
    point(left, bottom + k);
    point(left, bottom + r);
    m_content += "c\n";
    point(left, top - r);
    m_content += "l\n";
    point(left, top - k);
    point(left + k, top);
    point(left + r, top);
    m_content += "c\nS\n";
}

void RollPdfWriter::image(const QRectF& rect, const QImage& picture)
{
    if (picture.isNull() || rect.isEmpty())
        return;
    // Four pixels per point are finer than any receipt printer; a larger picture only costs time.
    QImage scaled = picture;
    // A box of 40 by 20 points allows 160 by 80 pixels; a picture of 320 by 100 is then halved to
    // 160 by 50.
    const QSize most = (rect.size() * 4).toSize();
    if (scaled.width() > most.width() || scaled.height() > most.height())
        scaled = scaled.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Must come before the name is written below: the new list size is the picture's number, and
    // finish gives out names in the same order, starting at Im1.
    m_images.append(scaled);
    // The matrix change stays between q and Q; otherwise everything drawn later would be scaled
    // and shifted as well.
    m_content += "q\n";
    // PDF draws a picture in a unit square, which this matrix stretches to the rectangle whatever
    // the pixel size. Keeping the proportions is therefore up to the caller's rectangle.
    number(m_content, rect.width());
    m_content += " 0 0 ";
    number(m_content, rect.height());
    m_content += ' ';
    number(m_content, rect.left());
    m_content += ' ';
    number(m_content, m_height - rect.bottom());
    m_content += " cm\n/Im";
    m_content += QByteArray::number(m_images.size());
    m_content += " Do\nQ\n";
}

// Changes no member, so it can be called again with another title and gives the same page.
QByteArray RollPdfWriter::finish(const QString& title) const
{
    QByteArray out;
    out.reserve(m_content.size() + 4096);
    // The four bytes above 127 form a comment that marks the file as binary for programs that move
    // it.
    out += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Entry n - 1 holds the byte position where object n starts; the cross-reference table is
    // written from it.
    QList<qsizetype> offsets;
    // Call it right before the object's body, as it records the current length of the output. Each
    // number handed out needs its own call, or its offset stays 0.
    auto begin = [&](int number) {
        while (offsets.size() < number)
            offsets.append(0);
        offsets[number - 1] = out.size();
        out += QByteArray::number(number);
        out += " 0 obj\n";
    };
    auto end = [&] { out += "endobj\n"; };
    auto stream = [&](const QByteArray& dictionary, const QByteArray& data) {
        out += "<< ";
        out += dictionary;
        out += " /Length ";
        // Counts the data alone; the line break before "endstream" is not part of it.
        out += QByteArray::number(data.size());
        out += " >>\nstream\n";
        out += data;
        out += "\nendstream\n";
    };
    // Objects: 1 catalogue, 2 pages, 3 page, 4 contents, 5 and 6 fonts, 7 information, then the
    // pictures (and their transparency masks).
    QByteArray xobjects;
    // Numbers are given out before anything is written, because the page object refers to pictures
    // that follow later. A picture with alpha and then an opaque one get 8 with mask 9, and 10.
    int next = 8;
    QList<std::pair<int, int>> pictureObjects; // picture, mask (0 when opaque)
    for (const QImage& picture : m_images) {
        const bool alpha = picture.hasAlphaChannel();
        pictureObjects.append({next, alpha ? next + 1 : 0});
        xobjects += "/Im" + QByteArray::number(pictureObjects.size()) + ' ' + QByteArray::number(next) + " 0 R ";
        next += alpha ? 2 : 1;
    }

    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\n";
    end();
    begin(2);
    out += "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n";
    end();
    begin(3);
    out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    number(out, m_width);
    out += ' ';
    number(out, m_height);
    out += "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >>";
    if (!xobjects.isEmpty())
        out += " /XObject << " + xobjects + ">>";
    out += " >> >>\n";
    end();
    begin(4);
    stream({}, m_content);
    end();
    begin(5);
    // This encoding has to agree with codeOf and the width tables, or measured and shown text
    // would differ.
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n";
    end();
    begin(6);
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\n";
    end();
    begin(7);
    // The title as UTF-16 with its byte order mark, written in hexadecimal: any name is safe.
    QByteArray titleHex = "FEFF";
    // Four digits per UTF-16 unit, zeros in front: "A" gives 0041, and a surrogate pair simply
    // gives two groups.
    for (const QChar ch : title)
        titleHex += QByteArray::number(ch.unicode(), 16).rightJustified(4, '0').toUpper();
    out += "<< /Title <" + titleHex + "> /Creator (Quorvel) /Producer (Quorvel) >>\n";
    end();
    for (qsizetype i = 0; i < m_images.size(); ++i) {
        const QImage rgb = m_images[i].convertToFormat(QImage::Format_RGB888);
        QByteArray pixels;
        pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
        // Rows of a QImage are padded to a multiple of four bytes, so only the pixels are copied:
        // 5 pixels take 15 of the 16 bytes.
        for (int y = 0; y < rgb.height(); ++y)
            pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
        // qCompress writes a zlib stream after a four-byte length: the stream is what PDF reads.
        const auto [picture, mask] = pictureObjects[i];
        QByteArray dictionary = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) + " /Height "
                                + QByteArray::number(rgb.height())
                                + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode";
        if (mask)
            dictionary += " /SMask " + QByteArray::number(mask) + " 0 R";
        begin(picture);
        stream(dictionary, qCompress(pixels, 6).mid(4));
        end();
        if (mask) {
            // One known layout, so that qAlpha can read each pixel whatever format the picture
            // had.
            const QImage alpha = m_images[i].convertToFormat(QImage::Format_ARGB32);
            QByteArray levels;
            levels.reserve(qsizetype(alpha.width()) * alpha.height());
            for (int y = 0; y < alpha.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
                // One byte per pixel without row padding, 0 for transparent and 255 for opaque, as
                // an 8-bit grey mask expects.
                for (int x = 0; x < alpha.width(); ++x)
                    levels += char(qAlpha(row[x]));
            }
            begin(mask);
            stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(alpha.width()) + " /Height "
                       + QByteArray::number(alpha.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                   qCompress(levels, 6).mid(4));
            end();
        }
    }

    const qsizetype xref = out.size();
    // The count includes entry 0, the head of the free list: a page without pictures has 7 objects
    // and 8 entries.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Info 7 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}
