/*
 * Turns a customer receipt or a kiosk ticket into a PDF page exactly as long as its content. A
 * layout function fills a PdfColumn from top to bottom; the column measures and breaks text at
 * once and records drawings and text runs, and once its height is known the page is created and
 * the records are put on it. A column works either in the standard PDF faces or in the machine's
 * fonts, because line breaks depend on the widths measured. The functions that return bytes try
 * the standard faces first and lay everything out again when a character is lacking there.
 */
#include "features/printer/data/receipt_pdf.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

#include "core/services/document_print_service.h"
#include "features/printer/data/roll_pdf_writer.h"

namespace receipt_pdf_impl {

// A point is 1/72 inch and an inch is 25.4 mm, so one millimetre is about 2.83 points and the 5 mm
// margin about 14.2.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMarginPt = 5 * kPointsPerMm;
// The least width of the quantity column; layoutReceipt() widens it when a figure needs more.
constexpr double kQtyWidthPt = 25;

QFont makeFont(const QString& family, int sizePt, bool bold)
{
    QFont f(family);
    // Pixel sizes follow the painter's transform, so one unit stays one point on any device.
    f.setPixelSize(sizePt);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferOutline);
    // Outlines go into the PDF as they are: hinting them costs time and changes nothing on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The lines the text was typed in (an address on two lines shows on two), tabs as blanks; blank
// lines are left out.
QStringList typedLines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\f\\x{2028}\\x{2029}]"));
    QString plain = text;
    plain.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Text without a break comes back as one line even when it is empty, and text made of blank
    // lines alone ends as one empty line below. So there is at least one line, and place() gives a
    // positive height to an empty value.
    if (!plain.contains(breaks))
        return {plain};
    QStringList lines = plain.split(breaks);
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

// How the column's text is measured and drawn: with the machine's fonts through a painter, or in
// the standard PDF faces written straight into the document.
enum class ColumnFaces { machine, standard };

// A single column laid out top to bottom before the page exists. Text is broken into lines here
// (greedy, at blanks) and drawn line by line, which keeps a long receipt quick to write.
class PdfColumn {
public:
    PdfColumn(double width, const ReceiptPdfFonts& fonts, ColumnFaces faces = ColumnFaces::machine)
        : m_width(width), m_fonts(fonts), m_faces(faces)
    {
    }

    QFont font(int size, bool bold) const { return makeFont(bold ? m_fonts.bold : m_fonts.regular, size, bold); }
    double width() const { return m_width; }
    double height() const { return m_height; }
    // False when a text has a character the standard faces lack (then the machine's fonts serve).
    bool writable() const { return !m_unwritable; }

    void space(double h) { m_height += h; }

    // A picture fitted into a centred box of the given height.
    void picture(double h, const QImage& image)
    {
        // Keeps the proportions: a 200 by 100 image in a height of 50 becomes 50 by 25, moved down
        // by 12.5 and centred across the column. The column still advances by the full 50.
        const QSizeF fitted = QSizeF(image.size()).scaled(h, h, Qt::KeepAspectRatio);
        m_drawings.push_back({Drawing::Picture, QRectF((m_width - fitted.width()) / 2, m_height + (h - fitted.height()) / 2,
                                                       fitted.width(), fitted.height()),
                              image, {}, 0, 0});
        m_height += h;
    }
    // A thin line across the column in the middle of the given height.
    void divider(double h, const QColor& colour, double lineWidth)
    {
        m_drawings.push_back({Drawing::Line, QRectF(0, m_height + h / 2, m_width, 0), {}, colour, lineWidth, 0});
        m_height += h;
    }
    // The outline of a box with rounded corners (column coordinates, drawn under the text).
    void box(const QRectF& rect, double radius, double lineWidth, const QColor& colour)
    {
        // Leaves the height alone, so a caller can place the content first and frame it once its
        // height is known.
        m_drawings.push_back({Drawing::Box, rect, {}, colour, lineWidth, radius});
    }

    // Wrapped text across the column.
    void text(const QString& text, const QFont& font, Qt::Alignment align = Qt::AlignHCenter, QColor colour = Qt::black)
    {
        m_height += place(text, fontIndex(font), 0, m_width, align, m_height, colour, false);
    }
    // Wrapped text in a band of the column.
    void textIn(double x, double width, const QString& text, const QFont& font, Qt::Alignment align)
    {
        m_height += place(text, fontIndex(font), x, width, align, m_height, Qt::black, false);
    }

    // A line of text that may run past the column (the rules), centred.
    void rule(QChar ch)
    {
        // The 32 characters stay on one line whatever the paper. Where they are wider than the
        // column, the excess hangs over equally at both sides, into the margins.
        m_height += place(QString(32, ch), fontIndex(font(8, false)), 0, m_width, Qt::AlignHCenter, m_height, Qt::black, true);
    }

    struct Cell {
        QString text;
        double x;
        double width;
        Qt::Alignment align;
        QFont font;
    };
    void row(const QList<Cell>& cells, double padding = 0)
    {
        double h = 0;
        // The cells share one top because the height moves only after the loop. The tallest cell
        // sets the row's height, so a name wrapped over three lines pushes the next row down by
        // three lines plus both paddings.
        for (const Cell& c : cells)
            h = qMax(h, place(c.text, fontIndex(c.font), c.x, c.width, c.align, m_height + padding, Qt::black, false));
        m_height += h + 2 * padding;
    }
    // Label at the left, value at the right.
    void pair(const QString& left, const QString& right, const QFont& leftFont, const QFont& rightFont)
    {
        // The label keeps its own width; the value has the rest. A value that fits beside a
        // quarter of the line (an amount) keeps its one line, and the label wraps instead, at
        // blanks. When either would break inside a word ("TOT" / "AL", an amount cut after its
        // millions), the value goes under the label, flush right.
        double leftWidth = qMin(advance(fontIndex(leftFont), left) + 4, m_width * 0.6);
        const double valueWidth = advance(fontIndex(rightFont), right);
        // With a column of 200, a label that asks for 120 and a value 100 wide, the value lacks
        // room in the remaining 80 but is below the limit of 150. The label shrinks to 99.5 and
        // the value gets 100.5; the spare half point keeps a rounding difference from breaking it.
        if (valueWidth > m_width - leftWidth && valueWidth <= m_width * 0.75)
            leftWidth = m_width - valueWidth - 0.5;
        // Tested after the widths are final, so it also catches a label that was narrowed just
        // above: in that example, a label word 110 wide no longer fits into 99.5, and both texts
        // get a row of their own.
        if (widestWord(left, leftFont) > leftWidth || widestWord(right, rightFont) > m_width - leftWidth) {
            row({{left, 0, m_width, Qt::AlignLeft | Qt::AlignTop, leftFont}});
            row({{right, 0, m_width, Qt::AlignRight | Qt::AlignTop, rightFont}});
            return;
        }
        row({{left, 0, leftWidth, Qt::AlignLeft | Qt::AlignTop, leftFont},
             {right, leftWidth, m_width - leftWidth, Qt::AlignRight | Qt::AlignTop, rightFont}});
    }
    double textWidth(const QString& text, const QFont& font) { return advance(fontIndex(font), text); }
    // Splits at the same blank as breakLines(), so a word found to fit here is not cut there.
    double widestWord(const QString& text, const QFont& font)
    {
        double widest = 0;
        for (const QString& word : text.split(QLatin1Char(' ')))
            widest = qMax(widest, advance(fontIndex(font), word));
        return widest;
    }

    // Sizes the page to the content and paints it (machine faces).
    bool paint(QPagedPaintDevice& device, double pageWidth) const
    {
        // The layout must be complete by now, since the height reached so far fixes the page.
        // Items are recorded without the margin, which is added here and by the translation below.
        const double pageHeight = m_height + 2 * kMarginPt;
        // ExactMatch keeps Qt from replacing the computed size with a standard paper size that is
        // merely close to it.
        const QPageSize size(QSizeF(pageWidth, pageHeight), QPageSize::Point, QStringLiteral("Receipt"), QPageSize::ExactMatch);
        // Set before the painter begins, so that the first page already has this size. The
        // layout's own margins are zero because the column brings its own.
        device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        painter.setRenderHint(QPainter::Antialiasing);
        // Brings the device to points: at 1200 dpi one unit covers 1200 / 72, about 16.7 dots.
        // Scaling comes before the translation so that the margin is counted in points too.
        const double scale = device.logicalDpiX() / 72.0;
        painter.scale(scale, scale);
        painter.translate(kMarginPt, kMarginPt);
        for (const Drawing& d : m_drawings) {
            painter.save();
            switch (d.kind) {
            case Drawing::Picture:
                painter.drawImage(d.rect, d.image);
                break;
            case Drawing::Line:
                painter.setPen(QPen(d.colour, d.lineWidth));
                painter.drawLine(d.rect.topLeft(), d.rect.topRight());
                break;
            case Drawing::Box:
                painter.setPen(QPen(d.colour, d.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(d.rect, d.radius, d.radius);
                break;
            }
            painter.restore();
        }
        // Starts out invalid, so the first run sets the pen in any case; after that the pen is set
        // only when the colour changes.
        QColor currentColour;
        for (const Run& r : m_runs) {
            if (r.colour != currentColour || !currentColour.isValid()) {
                painter.setPen(r.colour);
                currentColour = r.colour;
            }
            painter.drawGlyphRun(r.baseline, r.glyphs);
        }
        return painter.end();
    }

    // The document in the standard faces, sized to the content.
    QByteArray write(double pageWidth, const QString& title) const
    {
        // Needs a column made with the standard faces: runs laid out with the machine's fonts hold
        // glyphs and leave their text empty. paint() needs the opposite kind. Ask writable()
        // before calling this.
        RollPdfWriter pdf(pageWidth, m_height + 2 * kMarginPt);
        const QPointF margin(kMarginPt, kMarginPt);
        for (const Drawing& d : m_drawings) {
            switch (d.kind) {
            case Drawing::Picture:
                pdf.image(d.rect.translated(margin), d.image);
                break;
            case Drawing::Line:
                pdf.line(d.rect.topLeft() + margin, d.rect.topRight() + margin, d.lineWidth, d.colour);
                break;
            case Drawing::Box:
                pdf.roundedRect(d.rect.translated(margin), d.radius, d.lineWidth, d.colour);
                break;
            }
        }
        for (const Run& r : m_runs) {
            // Only weight and size go to the writer, the same two values advance() measured with;
            // the family name plays no part here.
            const QFont& f = m_fontList[r.font];
            pdf.text(r.baseline + margin, r.text, f.bold(), f.pixelSize(), r.colour);
        }
        return pdf.finish(title);
    }

private:
    // One record for the three kinds. A line uses just the top edge of its rectangle, a picture
    // has no use for colour, line width or radius, and a box gives its rectangle in column
    // coordinates like the others.
    struct Drawing {
        enum Kind { Picture, Line, Box } kind;
        QRectF rect;
        QImage image;
        QColor colour;
        double lineWidth;
        double radius;
    };
    // One finished line of text. The baseline is in column coordinates without the margin, and
    // font is an index into the column's font lists. Either text or glyphs is filled, depending on
    // the faces.
    struct Run {
        QPointF baseline;
        int font;
        QString text;       // standard faces
        QGlyphRun glyphs;   // machine faces
        QColor colour;
    };

    // Glyphs straight from the font's character map: receipt texts need no shaping, and the
    // same glyphs serve the measure and the drawing.
    QGlyphRun glyphRun(int font, const QString& text, double* width = nullptr) const
    {
        // For machine faces only, as m_rawFonts stays empty with the standard ones.
        const QRawFont& raw = m_rawFonts[font];
        const QList<quint32> indexes = raw.glyphIndexesForString(text);
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(indexes);
        QList<QPointF> positions;
        positions.reserve(advances.size());
        // Each glyph starts at the sum of the advances before it: advances of 5, 7 and 6 give
        // positions 0, 5 and 12 and a width of 18.
        double x = 0;
        for (const QPointF& a : advances) {
            positions.append(QPointF(x, 0));
            x += a.x();
        }
        if (width)
            *width = x;
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        return run;
    }
    // Measures with the same widths the text is later drawn with, so that a line broken to fit
    // here also fits on the page. Mixing the two kinds would shift right-aligned figures and let
    // lines run over.
    double advance(int font, const QString& text) const
    {
        if (m_faces == ColumnFaces::standard) {
            const QFont& f = m_fontList[font];
            return RollPdfWriter::textWidth(text, f.bold(), f.pixelSize());
        }
        const QRawFont& raw = m_rawFonts[font];
        double x = 0;
        for (const QPointF& a : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text)))
            x += a.x();
        return x;
    }

    // Gives the index of an equal font or registers a new one. Family, size and weight are all
    // part of the comparison, so each combination gets its metrics looked up once per column.
    int fontIndex(const QFont& font)
    {
        for (qsizetype i = 0; i < m_fontList.size(); ++i)
            if (m_fontList[i] == font)
                return int(i);
        m_fontList.append(font);
        if (m_faces == ColumnFaces::machine) {
            const QFontMetricsF metrics(font);
            m_ascents.append(metrics.ascent());
            m_lineSpacings.append(metrics.lineSpacing());
            m_rawFonts.append(QRawFont::fromFont(font));
        } else {
            m_ascents.append(RollPdfWriter::ascent(font.pixelSize()));
            m_lineSpacings.append(RollPdfWriter::lineSpacing(font.pixelSize()));
        }
        return int(m_fontList.size() - 1);
    }

    // Places the text's lines in the box; gives the height they take. `overflow` lets a single
    // line run past the box (centred on it) instead of breaking.
    double place(const QString& text, int font, double x, double width, Qt::Alignment align, double top, const QColor& colour,
                 bool overflow)
    {
        // Line breaks the user typed come first, then each typed line is wrapped on its own, so
        // two typed lines are not joined even if both would fit on one.
        QStringList lines;
        if (overflow) {
            lines << text;
        } else {
            for (const QString& typed : typedLines(text))
                lines += breakLines(typed, font, width);
        }
        // One lacking character marks the whole column, and nothing clears the mark. The layout
        // still runs to its end; the caller decides afterwards whether to keep it.
        if (m_faces == ColumnFaces::standard
            && !std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) { return RollPdfWriter::canWrite(line); }))
            m_unwritable = true;
        const double step = m_lineSpacings[font];
        for (qsizetype i = 0; i < lines.size(); ++i) {
            double used = 0;
            Run run{QPointF(), font, {}, {}, colour};
            if (m_faces == ColumnFaces::machine) {
                run.glyphs = glyphRun(font, lines[i], &used);
            } else {
                used = advance(font, lines[i]);
                run.text = lines[i];
            }
            // Just the horizontal part of the alignment counts, and left is the default. For an
            // overflowing line, width minus used is negative, which moves its start to the left of
            // the box and keeps it centred.
            double left = x;
            if (align & Qt::AlignHCenter)
                left += (width - used) / 2;
            else if (align & Qt::AlignRight)
                left += width - used;
            // Text is drawn from its baseline, not its top. With a top of 100, an ascent of 9 and
            // a step of 12, three lines get baselines at 109, 121 and 133, and the method returns
            // 36.
            run.baseline = QPointF(left, top + m_ascents[font] + step * double(i));
            m_runs.push_back(std::move(run));
        }
        return step * double(lines.size());
    }

    // Greedy breaking at blanks in one pass: every word is measured once, and a word wider than
    // the box is cut where its characters, each measured once, fill the line.
    QStringList breakLines(const QString& text, int font, double width) const
    {
        // Text that fits as a whole skips the word loop and costs a single measurement.
        if (advance(font, text) <= width)
            return {text};
        const double blank = advance(font, QStringLiteral(" "));
        QStringList lines;
        QString line;
        double lineWidth = 0;
        for (const QString& word : text.split(QLatin1Char(' '))) {
            const double wordWidth = advance(font, word);
            // With a width of 60, a blank of 3 and words of 30, 25 and 40, the second word joins
            // the first (30 + 3 + 25 = 58), while the third would reach 101 and starts a new line.
            // The first word on a line needs no blank before it.
            if (line.isEmpty() ? wordWidth <= width : lineWidth + blank + wordWidth <= width) {
                if (!line.isEmpty()) {
                    line += QLatin1Char(' ');
                    lineWidth += blank;
                }
                line += word;
                lineWidth += wordWidth;
                continue;
            }
            if (!line.isEmpty())
                lines << line;
            line = word;
            lineWidth = wordWidth;
            if (wordWidth <= width)
                continue;
            // Even alone on a line the word is too wide, so it is cut. Thirteen characters of 10
            // each in a width of 60 give pieces of 6, 6 and 1. The last piece stays in line with
            // its width, so the next word can still join it.
            line.clear();
            lineWidth = 0;
            for (qsizetype i = 0; i < word.size();) {
                // Characters beyond the basic plane take two QChars. Both move together, as a cut
                // between them would leave two invalid halves.
                const qsizetype n = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
                const QString character = word.mid(i, n);
                const double w = advance(font, character);
                // The test for an empty line matters when one character is wider than the box:
                // without it a blank line would be put out before that character.
                if (!line.isEmpty() && lineWidth + w > width) {
                    lines << line;
                    line.clear();
                    lineWidth = 0;
                }
                line += character;
                lineWidth += w;
                i += n;
            }
        }
        // Blanks alone that are too wide for the box leave nothing in line; the result then is one
        // empty line, so the text still takes up height.
        if (!line.isEmpty() || lines.isEmpty())
            lines << line;
        return lines;
    }

    double m_width;
    // A reference, not a copy: the fonts passed to the constructor must outlive the column.
    const ReceiptPdfFonts& m_fonts;
    ColumnFaces m_faces;
    bool m_unwritable = false;
    // The height used so far, which is also the top of the next item placed.
    double m_height = 0;
    // Drawings and runs are kept apart because all drawings are put out before the first text,
    // whatever order the layout added them in.
    std::vector<Drawing> m_drawings;
    std::vector<Run> m_runs;
    // The font lists grow together in fontIndex(), and one index serves them all; m_rawFonts is
    // filled for machine faces only. Entries must not be removed or reordered, since the recorded
    // runs refer to them by index.
    QList<QFont> m_fontList;
    QList<double> m_ascents;
    QList<double> m_lineSpacings;
    QList<QRawFont> m_rawFonts;
};

} // namespace receipt_pdf_impl

const ReceiptPdfFonts& ReceiptPdfFonts::machine()
{
    // Chosen on the first call and kept for the life of the process, so a Roboto registered later
    // is not noticed. Regular and bold share the family, and makeFont() adds the weight.
    static const ReceiptPdfFonts fonts = [] {
        const bool roboto = QFontDatabase::families().contains(QStringLiteral("Roboto"));
        const QString family = roboto ? QStringLiteral("Roboto") : QStringLiteral("Helvetica");
        return ReceiptPdfFonts{family, family};
    }();
    return fonts;
}

double receiptPageWidthPoints(ReceiptPaperSize paper)
{
    // The smaller paper counts as 57 mm. The pages are about 161.6 and 226.8 points wide, which
    // leaves columns of about 133.2 and 198.4 points between the margins.
    return (paper == ReceiptPaperSize::mm58 ? 57 : 80) * receipt_pdf_impl::kPointsPerMm;
}

namespace receipt_pdf_impl {

// Describes the receipt in the order it appears on paper, for either kind of faces. Fonts are
// taken from the column by size and weight, so no family is named here. Absent optional parts add
// no height and leave no gap.
void layoutReceipt(PdfColumn& c, const ReceiptPrintRequest& request, const QImage& logo)
{
    using namespace receipt_text;
    const bool id = isIndonesian(request.localizations);
    const OrderModel& order = request.order;
    const QFont f9 = c.font(9, false);
    const QFont f9b = c.font(9, true);

    if (!logo.isNull()) {
        c.picture(50, logo);
        c.space(8);
    }
    c.text(request.storeName, c.font(16, true));
    if (request.companyName && !request.companyName->isEmpty())
        c.text(*request.companyName, f9);
    if (request.storeAddress && !request.storeAddress->isEmpty())
        c.text(*request.storeAddress, f9);
    if (request.npwp && !request.npwp->isEmpty())
        c.text(QStringLiteral("NPWP: ") + *request.npwp, f9);
    c.rule(QLatin1Char('='));
    c.space(4);

    auto label = [&](const QString& text, const QString& value) { c.pair(text + QLatin1Char(':'), value, f9, f9); };
    label(QStringLiteral("Trx"), shortTransaction(order));
    label(pick(id, "Tanggal", "Date"), formatDate(order.createdAt()));
    if (request.cashierName)
        label(pick(id, "Kasir", "Cashier"), *request.cashierName);
    label(pick(id, "Tipe", "Type"), orderTypeText(order.orderType() == QLatin1String("dine_in"), request.isLaundry, id));
    if (order.table())
        label(pick(id, "Meja", "Table"), order.table()->name());
    c.rule(QLatin1Char('-'));

    // The quantity and amount columns widen to their longest text (names wrap instead), so that
    // no figure breaks over two lines; a gap keeps the quantity apart from its neighbours.
    QStringList quantities;
    QStringList amounts;
    double qtyW = receipt_pdf_impl::kQtyWidthPt;
    double widestAmount = 0;
    // A first pass over the items, because the column widths must be known before the heading row
    // is placed. The formatted figures are kept by position, and the second loop prints the very
    // strings that were measured here.
    for (const OrderItemModel& item : order.items()) {
        quantities << formatQuantity(item.quantity());
        amounts << formatPrice(item.price() * item.quantity());
        qtyW = qMax(qtyW, c.textWidth(quantities.last(), f9) + 6);
        widestAmount = qMax(widestAmount, c.textWidth(amounts.last(), f9));
    }
    const double rest = c.width() - qtyW;
    // On 80 mm paper with a quantity column of 25, rest is about 173.4. Amounts up to 50 wide get
    // the usual three eighths, about 65; one of 80 widens the column to 80.5 and leaves about 92.9
    // for names. The cap of three quarters keeps at least a quarter of rest for the names.
    const double amountW = qMin(qMax(rest * 3 / 8, widestAmount + 0.5), rest * 0.75);
    const double nameW = rest - amountW;
    auto itemRow = [&](const QString& name, const QString& qty, const QString& amount, const QFont& font, double pad) {
        c.row({{name, 0, nameW, Qt::AlignLeft | Qt::AlignTop, font},
               {qty, nameW, qtyW, Qt::AlignHCenter | Qt::AlignTop, font},
               {amount, nameW + qtyW, amountW, Qt::AlignRight | Qt::AlignTop, font}},
              pad);
    };
    itemRow(QStringLiteral("Item"), pick(id, "Jml", "Qty"), pick(id, "Harga", "Amt"), f9b, 0);
    c.rule(QLatin1Char('-'));
    for (qsizetype i = 0; i < order.items().size(); ++i) {
        const OrderItemModel& item = order.items()[i];
        QString name = item.product() ? item.product()->name() : QStringLiteral("Unknown");
        // A name of exactly 16 characters is printed whole; one of 17 or more becomes its first 16
        // and three dots. The shortened name can still wrap in its column.
        if (name.size() > 16)
            name = name.left(16) + QStringLiteral("...");
        itemRow(name, quantities[i], amounts[i], f9, 2);
    }
    c.rule(QLatin1Char('-'));

    auto total = [&](const QString& text, double amount) { c.pair(text, formatPrice(amount), f9, f9); };
    total(QStringLiteral("Subtotal"), order.subtotal());
    // Discounts are positive in the order and negated for print, so a discount of 5000 is
    // formatted as -5000. Discounts, taxes and fees that are zero leave their line out.
    if (order.membershipDiscount() > 0)
        total(QStringLiteral("Diskon Member"), -order.membershipDiscount());
    if (order.promotionDiscount() > 0)
        total(QStringLiteral("Diskon Promo"), -order.promotionDiscount());
    if (order.taxPpn() > 0)
        total(QStringLiteral("PPN"), order.taxPpn());
    if (order.taxPb1() > 0)
        total(QStringLiteral("PB1"), order.taxPb1());
    if (order.serviceFee() > 0)
        total(pick(id, "Biaya Layanan", "Service Fee"), order.serviceFee());
    // Rounding can go up or down, so the test is for a value other than zero, where the lines
    // above ask for a positive one.
    if (request.roundingAdjustment != 0)
        total(pick(id, "Pembulatan", "Rounding Adjustment"), request.roundingAdjustment);
    c.rule(QLatin1Char('='));
    c.pair(QStringLiteral("TOTAL"), formatPrice(order.totalAmount()), c.font(12, true), c.font(12, true));
    if (!order.payments().isEmpty()) {
        c.rule(QLatin1Char('-'));
        for (const order::OrderPayment& payment : order.payments())
            total(payment.paymentMethod() ? payment.paymentMethod()->name() : QStringLiteral("Payment"), payment.amount());
    }
    // Cash and change are printed together or not at all: with no cash amount given, or with no
    // change due, both lines are left out.
    const double change = request.cashReceived ? changeGiven(order, *request.cashReceived) : 0;
    if (request.cashReceived && change > 0) {
        total(pick(id, "Tunai", "Cash"), *request.cashReceived);
        c.pair(pick(id, "Kembali", "Change"), formatPrice(change), c.font(10, true), c.font(10, true));
    }
    c.space(8);
    c.rule(QLatin1Char('='));
    c.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), c.font(10, false));
    c.space(4);
    c.text(QString::fromLatin1(kPoweredBy), c.font(8, true));
    c.text(QString::fromLatin1(kWebsiteHost), c.font(7, false));
    c.rule(QLatin1Char('='));
    c.space(20);
}


void layoutKioskTicket(PdfColumn& c, const KioskTicketRequest& request)
{
    using namespace receipt_text;
    const bool id = isIndonesian(request.localizations);

    c.text(pick(id, "TIKET PESANAN", "ORDER TICKET"), c.font(16, true));
    c.space(8);
    // The number the customer is called by stays on one line: on 57 mm paper eight wide letters
    // at 24 points would leave the last one on a line of its own.
    const QString number = kioskNumber(request.transactionId);
    // If a number is 150 wide at size 24 and shrinks evenly, 22 still gives 137.5 on a column of
    // 133.2, and 21 gives 131.25 and is taken. At 12 the loop ends whatever the width, and text()
    // may then break the number after all.
    int numberSize = 24;
    while (numberSize > 12 && c.textWidth(number, c.font(numberSize, true)) > c.width())
        --numberSize;
    c.text(number, c.font(numberSize, true));
    c.space(8);

    const QString status = request.isPaid ? pick(id, "Pembayaran Berhasil", "Payment Successful")
                                          : pick(id, "MOHON BAYAR DI KASIR", "PLEASE PAY AT CASHIER");
    const QColor border = request.isPaid ? QColor(76, 175, 80) : QColor(Qt::black);
    // The status in a box: 2-point edge, 8 points inside it.
    const double boxTop = c.height();
    c.space(10);
    c.textIn(10, c.width() - 20, status, c.font(14, true), Qt::AlignHCenter);
    c.space(10);
    // Added after the text because the status may wrap and its height is unknown before. The
    // rectangle is set in by 1, half the pen's width, so the edge stays within the band: for text
    // 20 high the band is 40, and the outline is 38 high.
    c.box(QRectF(1, boxTop + 1, c.width() - 2, c.height() - boxTop - 2), 4, 2, border);
    c.space(12);

    c.text(request.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), c.font(10, false));
    c.text(orderTypeText(request.isDineIn, request.isLaundry, id).toUpper(), c.font(12, true));
    // The floor is printed only as an addition in brackets after the table; a request with a floor
    // but no table shows neither.
    if (request.tableName) {
        c.space(4);
        QString table = pick(id, "Nama / Nomor Meja", "Table Name / Number") + QStringLiteral(": ") + *request.tableName;
        if (request.floorName)
            table += QStringLiteral(" (") + *request.floorName + QLatin1Char(')');
        c.text(table, c.font(10, false));
    }
    const double w = c.width();
    auto divider = [&] { c.divider(9, Qt::gray, 0.5); };
    divider();
    const QFont bold10 = c.font(10, true);
    const QFont plain10 = c.font(10, false);
    for (const CartItem& item : request.items) {
        const QString qty = formatQuantity(item.quantity()) + QStringLiteral("x ");
        QString name = item.product().name();
        if (item.selectedUnit())
            name += QStringLiteral(" (") + item.selectedUnit()->unitName() + QLatin1Char(')');
        // Measured anew for each item, so a name begins right after its own quantity and its
        // wrapped lines stay aligned under it. The extra point keeps the quantity from being
        // broken by a rounding difference.
        const double qtyW = c.textWidth(qty, bold10);
        c.row({{qty, 0, qtyW + 1, Qt::AlignLeft | Qt::AlignTop, bold10},
               {name, qtyW + 1, w - qtyW - 1, Qt::AlignLeft | Qt::AlignTop, plain10}});
    }
    divider();
    c.pair(QStringLiteral("TOTAL"), formatPrice(request.total), c.font(12, true), c.font(12, true));
    c.space(16);
    c.text(pick(id, "Tunjukkan tiket ini ke kasir", "Show this ticket to the cashier"), plain10);
    c.space(8);
    c.text(pick(id, "Terima kasih atas kunjungan Anda!", "Thank you for visiting!"), bold10);
    c.space(4);
    c.text(QString::fromLatin1(kPoweredBy), c.font(8, false), Qt::AlignHCenter, QColor(117, 117, 117));
}

} // namespace receipt_pdf_impl

// Lays the receipt out with the given machine fonts and paints it. The column is narrower than the
// page by both margins, while paint() needs the full page width. Returns false when painting
// cannot begin or end properly on the device.
bool paintReceiptPdf(QPagedPaintDevice& device, const ReceiptPrintRequest& request, ReceiptPaperSize paper,
                     const QImage& logo, const ReceiptPdfFonts& fonts)
{
    const double pageWidth = receiptPageWidthPoints(paper);
    receipt_pdf_impl::PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, fonts);
    receipt_pdf_impl::layoutReceipt(c, request, logo);
    return c.paint(device, pageWidth);
}

bool paintKioskTicketPdf(QPagedPaintDevice& device, const KioskTicketRequest& request, ReceiptPaperSize paper,
                         const ReceiptPdfFonts& fonts)
{
    const double pageWidth = receiptPageWidthPoints(paper);
    receipt_pdf_impl::PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, fonts);
    receipt_pdf_impl::layoutKioskTicket(c, request);
    return c.paint(device, pageWidth);
}

QByteArray receiptPdf(const ReceiptPrintRequest& request, ReceiptPaperSize paper, const QImage& logo, const QString& title)
{
    const double pageWidth = receiptPageWidthPoints(paper);
    // Declared before the column, which keeps a reference to it, so it is destroyed after the
    // column.
    const ReceiptPdfFonts standard{QStringLiteral("Helvetica"), QStringLiteral("Helvetica")};
    receipt_pdf_impl::PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, standard, receipt_pdf_impl::ColumnFaces::standard);
    receipt_pdf_impl::layoutReceipt(c, request, logo);
    // A single character missing from the standard faces sends the whole receipt to the machine's
    // fonts. This column is then dropped, as its line breaks and positions rest on the other
    // widths.
    if (c.writable())
        return c.write(pageWidth, title);
    // A name in another script: the machine's fonts have its letters.
    return renderPdf(title, [&](QPagedPaintDevice& device) { return paintReceiptPdf(device, request, paper, logo); });
}

QByteArray kioskTicketPdf(const KioskTicketRequest& request, ReceiptPaperSize paper, const QString& title)
{
    const double pageWidth = receiptPageWidthPoints(paper);
    const ReceiptPdfFonts standard{QStringLiteral("Helvetica"), QStringLiteral("Helvetica")};
    receipt_pdf_impl::PdfColumn c(pageWidth - 2 * receipt_pdf_impl::kMarginPt, standard, receipt_pdf_impl::ColumnFaces::standard);
    receipt_pdf_impl::layoutKioskTicket(c, request);
    if (c.writable())
        return c.write(pageWidth, title);
    // Starts from the request again: paintKioskTicketPdf() builds a new column, so the number's
    // size and the line breaks are worked out anew for the machine's fonts.
    return renderPdf(title, [&](QPagedPaintDevice& device) { return paintKioskTicketPdf(device, request, paper); });
}
