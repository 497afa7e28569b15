/*
 * Implements the grid's custom-painted input widgets: a gram-per-person cell, a free-text
 * correction cell, icon buttons, chips and check boxes. Each paints its own rounded box, border
 * and hover or focus look with QPainter. The line edits and the chip then let the base class draw
 * the text on top. The two line edits hold back edited() while the program sets their text, so
 * only user changes report an edit, and the gram cell also keeps a tooltip showing the total for
 * its headcount.
 */
#include "gui/planner/grid_cells.h"

#include "gui/planner/grid_helpers.h"
#include "gui/planner/planner_theme.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace vantorelle {

namespace {

// One validator for every gram cell of the process (a line edit does not own
// its validator; thousands of cells share this one).
const QValidator* gram_validator()
{
    // The QPointer goes null if the validator is ever deleted, and the next call then makes a new
    // one. Parenting it to the application keeps it alive until the application object is
    // destroyed.
    static QPointer<QRegularExpressionValidator> validator;
    if (validator.isNull()) {
        // Allows up to five digits, then optionally a dot or comma with at most one digit: "250",
        // "12,5" and "7." pass, while "123456" and "1.25" do not.
        validator = new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("^\\d{0,5}([.,]\\d?)?$")), QCoreApplication::instance());
    }
    return validator.data();
}

} // namespace

GramCell::GramCell(int headcount, bool individual, QWidget* parent)
    : QLineEdit(parent), m_headcount(headcount), m_individual(individual)
{
    setObjectName(QStringLiteral("gramCell"));
    setProperty("individual", individual);
    setValidator(gram_validator());
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("·"));
    setFixedHeight(28);
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    setTextMargins(4, 0, 4, 0);
    // Every text change, whether typed or set by the program, reaches on_text_changed, which
    // refreshes the tooltip.
    connect(this, &QLineEdit::textChanged, this, &GramCell::on_text_changed);
}

void GramCell::on_text_changed()
{
    refresh_tooltip();
    // m_silent is true only while set_value() runs, so a value put in by the program is not
    // reported as an edit.
    if (!m_silent)
        emit edited();
}

double GramCell::value() const
{
    QString t = text().trimmed();
    // Comma and dot both serve as the decimal point: "12,5" reads as 12.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Text the validator lets through that is still not a number, such as "." alone, reads as 0.
    return ok ? v : 0.0;
}

void GramCell::set_value(double value)
{
    // A changed text refreshes the tooltip through on_text_changed(); an
    // unchanged one already has the right tooltip.
    m_silent = true;
    // Zero shows as an empty cell, so the placeholder appears instead of 0.
    setText(value == 0 ? QString() : _num(value));
    m_silent = false;
}

void GramCell::refresh_tooltip()
{
    const double v = value();
    // For 12.5 g per person and a headcount of 20, the total passed to _fmt_grams is 250.
    if (v > 0) {
        setToolTip(QStringLiteral("%1 g/os × %2 os. = %3 g łącznie")
                       .arg(_num(v))
                       .arg(m_headcount)
                       .arg(_fmt_grams(v * m_headcount)));
    } else if (!toolTip().isEmpty()) {
        setToolTip(QString());
    }
}

void GramCell::paintEvent(QPaintEvent* event)
{
    using namespace planner_theme;
    {
        // The painter lives inside this block, so its painting ends before QLineEdit::paintEvent
        // opens its own painter on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = hasFocus();
        const bool hovered = underMouse();
        QColor fill = m_individual ? QColor(QStringLiteral("#f5f3ff")) : QColor(Qt::transparent);
        QColor border = Qt::transparent;
        // Focus wins over hover; an unfocused, unhovered ward cell has no fill and no border.
        if (focused) {
            fill = QColor(SURFACE);
            border = m_individual ? QColor(QStringLiteral("#7c3aed")) : QColor(ACCENT);
        } else if (hovered) {
            fill = m_individual ? QColor(QStringLiteral("#ede9fe")) : QColor(SURFACE);
            border = QColor(LINE);
        }
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(border.alpha() == 0 ? Qt::NoPen : QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6, 6);
    }
    QLineEdit::paintEvent(event);
}

void GramCell::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    // The box depends on underMouse(), so entering or leaving has to repaint it.
    update();
}

void GramCell::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    update();
}

void GramCell::focusInEvent(QFocusEvent* event)
{
    planner_theme::set_ink(this, m_individual ? QStringLiteral("#6d28d9") : planner_theme::ACCENT_DARK);
    QLineEdit::focusInEvent(event);
}

void GramCell::focusOutEvent(QFocusEvent* event)
{
    planner_theme::set_ink(this, QString());
    QLineEdit::focusOutEvent(event);
}

GridIconButton::GridIconButton(const QIcon& icon, const QColor& hover, QWidget* parent)
    : QPushButton(parent), m_hover(hover)
{
    setIcon(icon);
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button does not take keyboard focus, so a cell being edited keeps it.
    setFocusPolicy(Qt::NoFocus);
}

void GridIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Replaces the button's whole look: a hover box when enabled, then the icon.
    if (isEnabled() && underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hover);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    // The icon is never larger than the button, and it is centred.
    const QSize size = iconSize().boundedTo(this->size());
    // Requested at the widget's device pixel ratio, so the icon stays sharp on high-density
    // screens.
    const QPixmap pixmap = icon().pixmap(size, devicePixelRatioF());
    const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(QRect(at, size), pixmap);
}

namespace {

// The look of a line edit drawn by the grid: a rounded box with a border.
void paint_box(QWidget* widget, const QColor& fill, const QColor& border)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(border.alpha() == 0 ? Qt::NoPen : QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

QFont font_px(int pixels, int weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

CorrectionCell::CorrectionCell(double computed_grams, QWidget* parent) : QLineEdit(parent)
{
    using namespace planner_theme;
    setObjectName(QStringLiteral("correctionCell"));
    setMaxLength(40);
    setPlaceholderText(QStringLiteral("np. 3 l"));
    setAlignment(Qt::AlignCenter);
    setFixedHeight(32);
    setFrame(false);
    setAttribute(Qt::WA_Hover);
    setTextMargins(4, 0, 4, 0);
    // Built once and shared by every correction cell.
    static const QFont font = font_px(12, QFont::DemiBold);
    setFont(font);
    QPalette pal = palette();
    // A transparent base lets the rounded box painted first show through QLineEdit's own painting.
    pal.setColor(QPalette::Base, QColor(Qt::transparent));
    setPalette(pal);
    set_ink(this, ACCENT_DARK);
    // Sets the tooltip only; the text stays empty.
    set_computed(computed_grams);
    connect(this, &QLineEdit::textChanged, this, &CorrectionCell::on_text_changed);
}

void CorrectionCell::on_text_changed()
{
    if (!m_silent)
        emit edited();
}

void CorrectionCell::paintEvent(QPaintEvent* event)
{
    using namespace planner_theme;
    // The border follows focus first, then hover, then the resting state, while the fill is always
    // SURFACE.
    const QColor border = hasFocus() ? QColor(ACCENT) : (underMouse() ? QColor(ACCENT_LINE) : QColor(LINE));
    paint_box(this, QColor(SURFACE), border);
    QLineEdit::paintEvent(event);
}

void CorrectionCell::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    update();
}

void CorrectionCell::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    update();
}

QString CorrectionCell::value() const
{
    // Free text, such as a quantity with a unit; only outer whitespace is removed.
    return text().trimmed();
}

void CorrectionCell::set_value(const QString& text)
{
    m_silent = true;
    setText(text);
    m_silent = false;
}

void CorrectionCell::set_computed(double grams)
{
    m_computed = grams;
    // The computed grams appear in the tooltip only when positive; zero or less gets the general
    // hint.
    if (grams > 0) {
        setToolTip(QStringLiteral("Planer wylicza %1 g.\nWpisz ile realnie wydać z magazynu w pełnych opakowaniach "
                                  "(np. 3 l).")
                       .arg(_fmt_grams(grams)));
    } else {
        setToolTip(QStringLiteral("Wpisz ile realnie wydać z magazynu (np. 3 l, 2 op., 1,5 kg)."));
    }
}

GridChip::GridChip(const QString& text, const QString& fg, const QString& bg, const QString& border, QWidget* parent)
    : QLabel(text, parent), m_bg(bg), m_border(border)
{
    static const QFont font = font_px(11, QFont::DemiBold);
    setFont(font);
    planner_theme::set_ink(this, fg);
    setContentsMargins(10, 2, 10, 2);
}

void GridChip::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(m_bg);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Rounds the ends with a radius of at most 9 px: a 20 px chip has a 19 px box and radius
        // 9, and a 16 px chip has a 15 px box and radius 7.5.
        const qreal radius = std::min<qreal>(9, box.height() / 2);
        painter.drawRoundedRect(box, radius, radius);
    }
    QLabel::paintEvent(event);
}

GridCheckBox::GridCheckBox(bool individual, QWidget* parent) : QCheckBox(parent), m_individual(individual)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

bool GridCheckBox::hitButton(const QPoint& pos) const
{
    // The whole widget is clickable, not just the painted box.
    return rect().contains(pos);
}

void GridCheckBox::paintEvent(QPaintEvent*)
{
    using namespace planner_theme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_individual ? QColor(QStringLiteral("#7c3aed")) : QColor(ACCENT);
    const QColor hover = m_individual ? QColor(QStringLiteral("#c4b5fd")) : QColor(ACCENT_LINE);
    // 16 px inside a 2 px border, centred.
    const QRectF box(QPointF((width() - 20) / 2.0 + 1, (height() - 20) / 2.0 + 1), QSizeF(18, 18));
    // In a 30 px wide widget the box starts at x = 6 and spans 18 px, and the 2 px pen reaches
    // from 5 to 25.
    if (isChecked()) {
        painter.setPen(QPen(accent, 2));
        painter.setBrush(accent);
    } else {
        painter.setPen(QPen(underMouse() && isEnabled() ? hover : QColor(LINE), 2));
        painter.setBrush(QColor(SURFACE));
    }
    painter.drawRoundedRect(box, 4, 4);
    if (isChecked()) {
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = box.center();
        // A tick of two strokes around the box centre, 8 px wide and 6 px tall.
        const QPointF points[] = {c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)};
        painter.drawPolyline(points, 3);
    }
}

} // namespace vantorelle
