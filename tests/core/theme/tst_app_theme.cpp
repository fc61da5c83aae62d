/*
 * Checks the application theme by its results: palette colours, text styles, and pixels read from
 * rendered widgets. The theme is applied once to the application before the first test, and the
 * widget tests depend on that, since they create ordinary widgets and set no style themselves.
 * Exact colours are compared, so sample points are chosen away from rounded corners and text.
 */
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/theme/app_theme.h"

// Lets the type be stored in a QVariant, which is how test data columns hold their values.
Q_DECLARE_METATYPE(AppTextStyle)

class TestAppTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void palette();
    void typography_data();
    void typography();
    void fonts();
    void raisedButtonIsDrawnInBrandColour();
    void inputFieldHasRoundedGreyBorder();
    void textStyleAppliesToLabel();
    void comboArrowLivesInTheAppCache();
};

void TestAppTheme::initTestCase()
{
    // Must come before apply(): the theme keeps its arrow image in the cache folder, and test mode
    // moves that folder away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    AppTheme::apply(*qApp);
}

// Not a fixed name in the shared temp folder, where another account could plant or swap it.
void TestAppTheme::comboArrowLivesInTheAppCache()
{
    // Takes the path from between the brackets of url(...) in the live style sheet: "down-arrow {
    // image: url(/a/b.png)" gives /a/b.png. The spacing has to match exactly, and the capture ends
    // at the first closing bracket.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(down-arrow \{ image: url\(([^)]*)\))")).match(qApp->styleSheet());
    QVERIFY(m.hasMatch());
    const QString file = m.captured(1);
    QCOMPARE(QFileInfo(file).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QVERIFY(QFileInfo(file).absolutePath() != QDir::tempPath());
    // An image that is missing or cannot be decoded has width 0, so this proves that the file
    // exists and is readable.
    QVERIFY(QImage(file).width() > 0);
}

void TestAppTheme::palette()
{
    const QPalette p = AppTheme::lightTheme().palette;
    QCOMPARE(p.color(QPalette::Window), QColor(0xF9, 0xFA, 0xFB));
    QCOMPARE(p.color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(p.color(QPalette::Text), QColor(0x11, 0x18, 0x27));
    QCOMPARE(p.color(QPalette::Highlight), QColor(0x2B, 0xB3, 0x90));
    QCOMPARE(p.color(QPalette::PlaceholderText), QColor(0x9C, 0xA3, 0xAF));
    // The lines above read the theme as returned; this one shows that apply() also installed it on
    // the application.
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor(0xF9, 0xFA, 0xFB));
}

void TestAppTheme::typography_data()
{
    QTest::addColumn<AppTextStyle>("style");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QColor>("color");
    const QColor dark(0x11, 0x18, 0x27);
    const QColor grey(0x6B, 0x72, 0x80);
    QTest::newRow("displayLarge") << AppTypography::displayLarge() << 32 << 700 << dark;
    QTest::newRow("displayMedium") << AppTypography::displayMedium() << 24 << 700 << dark;
    QTest::newRow("bodyLarge") << AppTypography::bodyLarge() << 16 << 400 << dark;
    QTest::newRow("bodyMedium") << AppTypography::bodyMedium() << 14 << 400 << grey;
    QTest::newRow("bodySmall") << AppTypography::bodySmall() << 12 << 400 << grey;
    QTest::newRow("button") << AppTypography::button() << 14 << 600 << QColor(Qt::white);
}

void TestAppTheme::typography()
{
    QFETCH(AppTextStyle, style);
    // QTEST compares with the named column of the current row. pixelSize() is -1 for a font set in
    // points, so the styles have to be sized in pixels.
    QTEST(style.font.pixelSize(), "size");
    // Cast because the column holds an int and the comparison needs the same type on both sides.
    QTEST(int(style.font.weight()), "weight");
    QTEST(style.color, "color");
    QCOMPARE(style.font.family(), AppTheme::fontFamily());
}

void TestAppTheme::fonts()
{
    // The outcome depends on the fonts installed: with Inter present it must be chosen, otherwise
    // any family name that is not empty will do.
    if (QFontDatabase::hasFamily(QStringLiteral("Inter")))
        QCOMPARE(AppTheme::fontFamily(), QStringLiteral("Inter"));
    else
        QVERIFY(!AppTheme::fontFamily().isEmpty());
    QCOMPARE(AppTypography::bodyLarge().font.family(), AppTheme::fontFamily());
    // Without Outfit, the brand font falls back to the ordinary one. With it installed, no claim
    // is made here.
    if (!QFontDatabase::hasFamily(QStringLiteral("Outfit")))
        QCOMPARE(AppTheme::brandFontFamily(), AppTheme::fontFamily());
}

void TestAppTheme::raisedButtonIsDrawnInBrandColour()
{
    QPushButton button(QStringLiteral("Simpan"));
    // The button is never shown, so it gets its natural size by hand before it is rendered.
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    // Corner pixels are rounded off; the middle left edge between corners is plain background.
    QCOMPARE(QColor(image.pixel(4, image.height() / 2)), QColor(0x2B, 0xB3, 0x90));
    // 12 px of vertical padding around 14 px text.
    QVERIFY2(button.sizeHint().height() >= 12 * 2 + 14, qPrintable(QString::number(button.sizeHint().height())));

    // Restyles the same button after it has already been drawn, so the change has to take effect
    // on an existing widget.
    AppTheme::markTextButton(&button);
    const QImage flat = button.grab().toImage();
    // fromRgba keeps the alpha value, so a transparent pixel also counts as different from the
    // solid brand colour.
    QVERIFY(QColor::fromRgba(flat.pixel(4, flat.height() / 2)) != QColor(0x2B, 0xB3, 0x90));
}

void TestAppTheme::inputFieldHasRoundedGreyBorder()
{
    QLineEdit field;
    field.resize(200, field.sizeHint().height());
    const QImage image = field.grab().toImage();
    const int midY = image.height() / 2;
    // The outermost pixel at half height is the straight part of the border, clear of the rounded
    // corners; five pixels in is already the white field.
    QCOMPARE(QColor(image.pixel(0, midY)), QColor(0xE5, 0xE7, 0xEB));
    QCOMPARE(QColor(image.pixel(5, midY)), QColor(Qt::white));
    // 16 px of padding above and below make at least 32, before the text line is counted.
    QVERIFY(field.sizeHint().height() >= 16 * 2);
}

void TestAppTheme::textStyleAppliesToLabel()
{
    QLabel label(QStringLiteral("Judul"));
    AppTypography::displayMedium().applyTo(&label);
    QCOMPARE(label.font().pixelSize(), 24);
    QCOMPARE(label.font().weight(), QFont::Bold);
    // The text colour must end up in the palette's WindowText role, the one a label draws with.
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0x11, 0x18, 0x27));
}

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
