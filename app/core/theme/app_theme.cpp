/*
 * Turns the app's fixed colours and typefaces into a palette, font and style sheet, and dims the
 * window behind an open modal dialog. The helpers at the top feed the builders, whose results
 * lightTheme() collects and apply() installs. apply() also adds one application-wide event filter,
 * which keeps an entry for each dialog it has dimmed a window for and uses it to return the focus.
 * The mark functions set dynamic properties that the style sheet's selectors test, so names must
 * agree on both sides.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>

#include <utility>
#include <QSaveFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QStandardPaths>
#include <QFontDatabase>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

// Keeps the alpha byte, which QColor's own QRgb constructor would ignore.
QColor rgb(QRgb value)
{
    return QColor::fromRgba(value);
}

// HexRgb leaves the alpha byte out: 0xFF2BB390 becomes "#2BB390".
QString css(QRgb value)
{
    return rgb(value).name(QColor::HexRgb).toUpper();
}

// Sized in pixels, not points, to match the px sizes in the style sheet. The family is whatever
// fontFamily() found.
QFont interFont(int pixelSize, QFont::Weight weight)
{
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

AppTextStyle style(int pixelSize, QFont::Weight weight, QRgb color)
{
    return {interFont(pixelSize, weight), rgb(color)};
}

// A plain chevron for combo boxes, drawn once into a file the style sheet can name. The file lives
// in the app's own cache folder: a fixed name in the shared temp folder can be planted or swapped
// by another account on the machine.
QString comboArrowFile()
{
    static const QString path = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return QString();
        // The drawing is reused for as long as a file of this name exists, so a change of its
        // colour or shape needs a new name to reach machines that have one.
        const QString file = QDir(folder).filePath(QStringLiteral("quorvel-combo-arrow-v1.png"));
        // Drawn once per machine: encoding a PNG at every start costs the first frame a few ms.
        // The file is only ever replaced whole (below), so one that exists is complete.
        if (QFileInfo(file).size() > 0)
            return file;
        // Four times the 12 by 12 pixels the style sheet shows, which leaves detail for dense
        // screens; the 5-pixel pen comes out 1.25 pixels wide.
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(rgb(AppColors::textSecondary), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(10, 18), QPointF(24, 32), QPointF(38, 18)}));
        // The painter has to let go of the image before it is saved.
        p.end();
        // Written whole under a temporary name and renamed, so parallel runs never read half a file.
        QSaveFile out(file);
        // Without commit() QSaveFile discards its temporary file, so a failed open or encode
        // leaves the real name untouched and the next start tries again.
        if (out.open(QIODevice::WriteOnly) && image.save(&out, "PNG"))
            out.commit();
        return file;
    }();
    return path;
}

// Fills a template by plain text replacement. A new %name in the rules needs its own replace call
// at the end, or it stays in the sheet as written.
QString buildStyleSheet()
{
    const QString family = AppTheme::fontFamily();
    // Focus rules that thicken the border take the same pixel off the side padding, so the text
    // does not shift: a text edit goes from 1 + 15 to 2 + 14, a combo box from 1 + 12 to 2 + 11.
    // Change the two together.
    QString s = QStringLiteral(R"(
QPushButton {
    background-color: %primary;
    color: #FFFFFF;
    border: none;
    border-radius: 8px;
    padding: 12px 24px;
    font-family: "%family";
    font-size: 14px;
    font-weight: 600;
}
QPushButton:hover { background-color: %primaryDark; }
QPushButton:pressed { background-color: %primaryDark; }
QPushButton[buttonRole="secondary"] {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
}
QPushButton[buttonRole="secondary"]:hover, QPushButton[buttonRole="secondary"]:pressed {
    background-color: %scaffold;
}
QPushButton[buttonRole="danger"] { background-color: %error; color: #FFFFFF; }
QPushButton[buttonRole="danger"]:hover, QPushButton[buttonRole="danger"]:pressed { background-color: %errorDark; }
QPushButton:flat, QPushButton[textButton="true"] {
    background-color: transparent;
    color: %primary;
    border: none;
    padding: 8px 12px;
}
QPushButton:flat:hover, QPushButton[textButton="true"]:hover { background-color: %scaffold; }
QPushButton[fieldButton="true"] {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    padding: 0px 12px;
    min-height: 34px;
    text-align: left;
    font-weight: 400;
}
QPushButton[fieldButton="true"]:hover { border-color: %primary; }
QPushButton[fieldButton="true"]:focus { border: 2px solid %primary; padding: 0px 11px; outline: none; }
QPushButton:disabled, QPushButton[buttonRole="danger"]:disabled { background-color: %border; color: %hint; }
QPushButton[buttonRole="secondary"]:disabled, QPushButton[fieldButton="true"]:disabled {
    background-color: #FFFFFF;
    color: %hint;
}
QPushButton:flat:disabled, QPushButton[textButton="true"]:disabled { background-color: transparent; color: %hint; }
QLineEdit {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    border-radius: 8px;
    padding: 6px 15px;
    min-height: 30px;
}
QLineEdit:focus {
    border: 2px solid %primary;
    padding: 5px 14px;
}
QTextEdit, QPlainTextEdit {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    border-radius: 8px;
    padding: 15px;
}
QTextEdit:focus, QPlainTextEdit:focus {
    border: 2px solid %primary;
    padding: 14px;
}
QComboBox, QAbstractSpinBox, QDateEdit, QTimeEdit {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    border-radius: 8px;
    padding: 4px 12px;
    min-height: 26px;
}
QComboBox:focus, QAbstractSpinBox:focus {
    border: 2px solid %primary;
    padding: 3px 11px;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 28px;
    border: none;
}
QComboBox::down-arrow { image: url(%arrow); width: 12px; height: 12px; }
QComboBox QAbstractItemView {
    background-color: #FFFFFF;
    color: %text;
    border: 1px solid %border;
    selection-background-color: %tint;
    selection-color: %text;
    outline: none;
}
QFrame[popupPanel="true"] {
    background-color: #FFFFFF;
    border: 1px solid %border;
    border-radius: 12px;
}
QFrame[popupPanel="true"] QListView, QFrame[popupPanel="true"] QListWidget {
    background-color: #FFFFFF;
    color: %text;
    border: none;
    outline: none;
}
QFrame[popupPanel="true"] QListView::item, QFrame[popupPanel="true"] QListWidget::item {
    padding: 8px 10px;
    border-radius: 8px;
}
QFrame[popupPanel="true"] QListView::item:hover, QFrame[popupPanel="true"] QListWidget::item:hover {
    background-color: %scaffold;
}
QFrame[popupPanel="true"] QListView::item:selected, QFrame[popupPanel="true"] QListWidget::item:selected {
    background-color: %tint;
    color: %text;
}
QWidget[pageHeader="true"] {
    background-color: #FFFFFF;
    border-bottom: 1px solid %border;
}
QWidget[pageHeader="true"] QLabel#pageTitle {
    color: %text;
    font-size: 18px;
    font-weight: 700;
}
QWidget[pageHeader="true"] QToolButton {
    background-color: transparent;
    border: none;
    border-radius: 20px;
}
QWidget[pageHeader="true"] QToolButton:hover, QWidget[pageHeader="true"] QToolButton:focus {
    background-color: %scaffold;
}
QLineEdit[frame="false"] {
    background-color: transparent;
    border: none;
    padding: 0px 4px;
}
QLabel[fieldLabel="true"] {
    color: %secondaryText;
    font-size: 14px;
    font-weight: 400;
}
QToolBar, QWidget#AppBar {
    background-color: #FFFFFF;
    color: %text;
    border: none;
}
)");
    // Line edits: 15 + the 1-pixel border gives the 16 of the design across; up and down only 6, the
    // height coming from min-height, so a field squeezed to 36 px (the filter rows) still has a
    // whole line for its text. Focus keeps the size.
    s.replace(QLatin1String("%primaryDark"), css(AppColors::primaryDark));
    // Longer names go first, as with %primaryDark above: replacing %error before this would turn
    // "%errorDark" into "#EF4444Dark".
    s.replace(QLatin1String("%errorDark"), QStringLiteral("#DC2626"));
    s.replace(QLatin1String("%error"), css(AppColors::error));
    s.replace(QLatin1String("%scaffold"), QStringLiteral("#F3F4F6"));
    s.replace(QLatin1String("%tint"), QStringLiteral("#E6F6F1"));
    s.replace(QLatin1String("%arrow"), comboArrowFile());
    s.replace(QLatin1String("%primary"), css(AppColors::primary));
    s.replace(QLatin1String("%border"), css(AppColors::border));
    s.replace(QLatin1String("%hint"), css(AppColors::hint));
    s.replace(QLatin1String("%secondaryText"), css(AppColors::textSecondary));
    s.replace(QLatin1String("%text"), css(AppColors::textPrimary));
    // Comes last, so the family name, which depends on the machine, is not itself searched for
    // placeholders.
    s.replace(QLatin1String("%family"), family);
    return s;
}

QPalette buildPalette()
{
    QPalette p;
    const QColor text = rgb(AppColors::textPrimary);
    p.setColor(QPalette::Window, rgb(AppColors::scaffoldBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, rgb(AppColors::surface));
    p.setColor(QPalette::AlternateBase, rgb(AppColors::scaffoldBackground));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, rgb(AppColors::surface));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, rgb(AppColors::primary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, rgb(AppColors::hint));
    p.setColor(QPalette::Link, rgb(AppColors::primary));
    p.setColor(QPalette::LinkVisited, rgb(AppColors::primaryDark));
    p.setColor(QPalette::BrightText, rgb(AppColors::error));
    p.setColor(QPalette::ToolTipBase, text);
    p.setColor(QPalette::ToolTipText, Qt::white);
    // Has to follow the calls above: they set each role for all colour groups, Disabled included,
    // and would overwrite this grey.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, rgb(AppColors::hint));
    return p;
}

} // namespace

// Looked up once and kept, so a font added after the first call is not noticed. The application
// object must exist by then.
QString AppTheme::fontFamily()
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Inter"))
        ? QStringLiteral("Inter")
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family;
}

QString AppTheme::brandFontFamily()
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Outfit"))
        ? QStringLiteral("Outfit")
        : fontFamily();
    return family;
}

AppThemeData AppTheme::lightTheme()
{
    return {buildPalette(), interFont(14, QFont::Normal), buildStyleSheet()};
}

namespace {

// The dimmed layer behind an open dialog: the page stays visible but clearly out of play.
class DialogScrim final : public QWidget {
public:
    // As a child of the window, the scrim moves and dies with it. Mouse events pass through, since
    // blocking the page is left to the dialog's modality. A child added to a visible window stays
    // hidden until show() is called.
    explicit DialogScrim(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("dialogBackdrop"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Alpha 110 of 255 lets a little over half of the page show through.
        p.fillRect(rect(), QColor(17, 24, 39, 110));
    }
};

// Every modal dialog, however it was opened: a scrim over the window below it while it is open,
// and the keyboard focus back on the control that opened it (or the page's first field) after.
class DialogBackdropFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Sees the events of the application's objects, so the cheap type tests come first. It returns
    // false on every path, so each event still reaches its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // No layout sizes the scrim, so it follows its window here.
        if (type == QEvent::Resize) {
            if (m_open.isEmpty())
                return false;
            if (auto* window = qobject_cast<QWidget*>(watched))
                for (const Entry& e : std::as_const(m_open))
                    if (e.scrim && e.scrim->parentWidget() == window)
                        e.scrim->setGeometry(window->rect());
            return false;
        }
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        if (type == QEvent::Show)
            opened(dialog);
        else
            closed(dialog);
        return false;
    }

private:
    // What closed() needs to undo one dialog's opening. The pointers are guarded because any of
    // these widgets can be destroyed while the dialog is open.
    struct Entry {
        QPointer<QWidget> scrim;
        QPointer<QWidget> focus;
        QPointer<QWidget> window;
    };

    // Skips dialogs without a parent, non-modal ones and those already in the table. The parent's
    // top-level window is dimmed, so a dialog opened from another dialog dims that one, not the
    // main window.
    void opened(QDialog* dialog)
    {
        QWidget* parent = dialog->parentWidget();
        if (!parent || m_open.contains(dialog) || (!dialog->isModal() && dialog->windowModality() == Qt::NonModal))
            return;
        QWidget* window = parent->window();
        if (!window || !window->isVisible())
            return;
        Entry entry;
        entry.window = window;
        QWidget* focus = QApplication::focusWidget();
        // If the focus is already outside this window, its own focusWidget() still names the child
        // that last had it.
        entry.focus = focus && focus->window() == window ? focus : window->focusWidget();
        entry.scrim = new DialogScrim(window);
        m_open.insert(dialog, entry);
        // Covers a dialog deleted without a Hide event; after a normal close the entry is gone and
        // closed() returns at once.
        connect(dialog, &QObject::destroyed, this, [this, dialog] { closed(dialog); });
    }

    // Uses the pointer only as a key: when called from destroyed, the QDialog part of the object
    // no longer exists.
    void closed(QDialog* dialog)
    {
        const auto it = m_open.find(dialog);
        if (it == m_open.end())
            return;
        // Copied because erase() invalidates the iterator. The entry must be gone before the loop
        // below looks for other dialogs over this window.
        const Entry entry = it.value();
        m_open.erase(it);
        // The pointer is null, and the delete does nothing, if the window has already destroyed
        // its scrim.
        delete entry.scrim.data();
        QWidget* window = entry.window;
        if (!window || !window->isVisible())
            return;
        // Another dialog still open over the same window keeps the focus for itself.
        for (const Entry& e : std::as_const(m_open))
            if (e.window == window)
                return;
        QWidget* target = entry.focus;
        // The earlier control may have been deleted, hidden or disabled meanwhile. The first
        // visible, editable line edit then takes its place, and failing that the window itself.
        if (!target || !target->isVisible() || !target->isEnabled()) {
            target = nullptr;
            for (QLineEdit* edit : window->findChildren<QLineEdit*>())
                if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
                    target = edit;
                    break;
                }
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        else
            window->setFocus(Qt::OtherFocusReason);
    }

    // Holds only the dialogs that are dimming a window now; closed() removes each on Hide or
    // destruction.
    QHash<QDialog*, Entry> m_open;
};

} // namespace

void AppTheme::applyPalette(QApplication& app)
{
    app.setPalette(buildPalette());
}

void AppTheme::apply(QApplication& app)
{
    const AppThemeData theme = lightTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    // The property records that the filter is in place, so a second call renews the theme without
    // adding another filter, which would lay two scrims for each dialog.
    if (!app.property("dialogBackdrops").toBool()) {
        app.setProperty("dialogBackdrops", true);
        app.installEventFilter(new DialogBackdropFilter(&app));
    }
}

namespace {

// Property selectors of the style sheet are matched at polish time.
void setStyleProperty(QWidget* widget, const char* name)
{
    // On a widget already polished, the property alone does not change the look; unpolish and
    // polish make the style match its rules again.
    widget->setProperty(name, true);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// Lower case and without alpha: AppColors::primary gives "#2bb390".
QString AppTheme::colorName(QRgb rgb)
{
    return QColor(rgb).name();
}

void AppTheme::markTextButton(QWidget* button)
{
    setStyleProperty(button, "textButton");
}

// Shares the buttonRole property with markDangerButton(), so a button has one role at a time and
// the last call wins.
void AppTheme::markSecondaryButton(QWidget* button)
{
    button->setProperty("buttonRole", QStringLiteral("secondary"));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void AppTheme::markDangerButton(QWidget* button)
{
    button->setProperty("buttonRole", QStringLiteral("danger"));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void AppTheme::markFieldButton(QWidget* button)
{
    setStyleProperty(button, "fieldButton");
}

void AppTheme::markFieldLabel(QWidget* label)
{
    setStyleProperty(label, "fieldLabel");
}

void AppTheme::markPopup(QWidget* popup)
{
    setStyleProperty(popup, "popupPanel");
}

// Starts from the widget's present palette to keep its other roles. setColor() covers the disabled
// group too, so this text does not take the theme's disabled grey.
void AppTextStyle::applyTo(QWidget* widget) const
{
    widget->setFont(font);
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

AppTextStyle AppTypography::displayLarge()
{
    return style(32, QFont::Bold, AppColors::textPrimary);
}

AppTextStyle AppTypography::displayMedium()
{
    return style(24, QFont::Bold, AppColors::textPrimary);
}

AppTextStyle AppTypography::bodyLarge()
{
    return style(16, QFont::Normal, AppColors::textPrimary);
}

AppTextStyle AppTypography::bodyMedium()
{
    return style(14, QFont::Normal, AppColors::textSecondary);
}

AppTextStyle AppTypography::bodySmall()
{
    return style(12, QFont::Normal, AppColors::textSecondary);
}

// White for use on a filled button, in the 14 pixels and weight 600 that the style sheet gives
// QPushButton.
AppTextStyle AppTypography::button()
{
    return style(14, QFont::DemiBold, AppColors::surface);
}
