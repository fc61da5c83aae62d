#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "features/printer/models/printer_config.h"

class QImage;

// What we know of the printer model: its name and the numbers of its code tables.
struct EscPosProfile {
    QString name;
    QMap<QString, int> codeTables;

    // The profile every receipt uses; built once per run.
    static const EscPosProfile& defaultProfile();
};

enum class PosAlign { left, center, right };

struct PosStyles {
    bool bold = false;
    PosAlign align = PosAlign::left;
    int height = 1;  // 1-8 times
    int width = 1;   // 1-8 times
    std::optional<QString> codeTable;  // a name of the profile's tables, e.g. "CP1252"
};

// One column of a row on the 12-unit grid.
struct PosColumn {
    QString text;
    int width = 12;
    PosStyles styles{};
    // At least this many characters wide (in the column's own size), whatever its grid width: an
    // amount stays on one line and the columns without a minimum give up the room.
    int minChars = 0;
};

// ESC/POS command bytes for a roll printer whose font A is 12 dots wide: 58 mm paper has 384
// dots (32 characters), 80 mm 576 dots (48). Style commands go out only when the style changes.
class EscPosBuilder {
public:
    explicit EscPosBuilder(ReceiptPaperSize paper, const EscPosProfile& profile = EscPosProfile::defaultProfile());

    int charsPerLine() const { return m_chars; }
    int dotsPerLine() const { return m_dots; }

    void reset();
    // The text on its own line(s): one per line it was typed in, each broken at blanks where it
    // is wider than the paper at its size.
    void text(const QString& text, const PosStyles& styles = {}, int linesAfter = 0);
    void row(const QList<PosColumn>& columns);
    void hr(char ch = '-');
    void feed(int lines);
    // A column-format bit image (24-dot double density): pixels darker than mid-grey print.
    void image(const QImage& picture, PosAlign align = PosAlign::center);
    // Pin 5 when asked for 5, pin 2 for anything else.
    void drawerPulse(int pin);
    void cut();

    const QByteArray& bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

    // Latin-1 (printed from the CP1252 table), after typographic quotes, dashes, the
    // non-breaking space and the bullet are replaced; any other character outside Latin-1 prints
    // as "?". Texts come from staff and the server, so control characters (which a printer would
    // obey as commands) print as "?" and line breaks and tabs as blanks.
    static QByteArray encode(const QString& text);
    // The picture over white paper: transparent parts print as paper, not as black.
    static QImage flattenOnWhite(const QImage& picture);
    static QByteArray drawerPulseBytes(int pin);

private:
    static constexpr char ESC = 0x1B;
    static constexpr char GS = 0x1D;
    static constexpr char LF = 0x0A;
    static constexpr int kFontDots = 12;

    void setStyles(const PosStyles& styles);
    void setAlign(PosAlign align);
    void selectLatinTable(const QByteArray& bytes);

    const EscPosProfile& m_profile;
    int m_dots;
    int m_chars;
    QByteArray m_out;
    bool m_bold = false;
    PosAlign m_align = PosAlign::left;
    int m_size = 0;  // GS ! value
    int m_codeTable = 0;
};
