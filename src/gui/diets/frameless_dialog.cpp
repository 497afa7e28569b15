/*
 * Builds a modal, frameless dialog whose translucent window holds one white rounded card: a title
 * bar with icon plate, title, subtitle and close button, a divider, a scrolling body and a
 * right-aligned footer. Subclasses fill the body and footer through the protected make_* helpers,
 * which parent their widgets to the card and style them from the accent given at construction.
 * eventFilter watches the title bar and turns a left-button press, move and release into dragging
 * the window through m_drag_offset. showEvent fits the size to the screen, centres the dialog on
 * its parent's window and, on Windows, switches off the native shadow.
 */
#include "gui/diets/frameless_dialog.h"

#include "gui/shell/fitting_scroll_area.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/screen_fit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <QLibrary>
#endif

namespace vantorelle {

namespace {

// Space around the card inside the translucent window.
constexpr int CARD_MARGIN = 6;

} // namespace

FramelessDialog::FramelessDialog(const diet_palette::Accent& accent, const QString& icon_name,
                                 const QString& icon_color, const QString& title, const QString& subtitle,
                                 int width, QWidget* parent)
    : QDialog(parent)
    , m_accent(accent)
{
    namespace pal = diet_palette;
    // With no native frame there is no system title bar to drag, so moving is done by the title
    // bar's event filter; the translucent background lets the CARD_MARGIN strip around the rounded
    // card stay see-through.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setWindowTitle(title);
    // The requested width is only a starting point; showEvent narrows it when the screen has less
    // room.
    setFixedWidth(width);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(CARD_MARGIN, CARD_MARGIN, CARD_MARGIN, CARD_MARGIN);
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("dietDialogCard"));
    // The QLineEdit rules cascade from the card to every line edit inside it, so make_line_edit
    // sets no style of its own. On focus the border grows from 1 to 2 px and the padding shrinks
    // from 7/10 to 6/9 px, so the text does not shift. The readOnly property selector is what
    // greys read-only edits.
    m_card->setStyleSheet(
        QStringLiteral("QFrame#dietDialogCard { background: white; border: 1px solid %1; border-radius: 16px; }"
                       "QLineEdit { background: white; color: %2; border: 1px solid %1; border-radius: 8px;"
                       " padding: 7px 10px; font-size: 13px; }"
                       "QLineEdit:focus { border: 2px solid %3; padding: 6px 9px; }"
                       "QLineEdit[readOnly=\"true\"] { background: %4; color: %5; }")
            .arg(pal::BORDER, pal::TEXT, m_accent.accent, pal::BG_LIGHT, pal::MUTED));
    outer->addWidget(m_card);

    auto* card_layout = new QVBoxLayout(m_card);
    card_layout->setContentsMargins(20, 18, 20, 18);
    card_layout->setSpacing(14);

    // Title bar: icon plate, title and subtitle, close button.
    m_title_bar = new QWidget(m_card);
    m_title_bar->setObjectName(QStringLiteral("dietDialogTitleBar"));
    m_title_bar->setCursor(Qt::SizeAllCursor);
    // Routes the title bar's mouse events to eventFilter, which implements the drag.
    m_title_bar->installEventFilter(this);
    auto* bar = new QHBoxLayout(m_title_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    auto* plate = new QLabel(m_title_bar);
    plate->setObjectName(QStringLiteral("dietDialogIconPlate"));
    plate->setFixedSize(44, 44);
    plate->setAlignment(Qt::AlignCenter);
    // Rendered at the device pixel ratio so the icon stays sharp on high-density screens.
    plate->setPixmap(icon_font::pixmap(icon_name, QColor(icon_color), 20, devicePixelRatioF()));
    // A 22 px radius on the 44 px plate makes it a circle.
    plate->setStyleSheet(QStringLiteral("QLabel#dietDialogIconPlate { background: %1; border-radius: 22px; }")
                             .arg(m_accent.soft));
    bar->addWidget(plate);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, m_title_bar);
    m_title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(pal::TEXT));
    m_subtitle = new QLabel(subtitle, m_title_bar);
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(pal::HINT));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Stretch 1 gives the text column all spare width, which pushes the close button to the right
    // edge.
    bar->addLayout(texts, 1);
    m_close = new QPushButton(m_title_bar);
    m_close->setObjectName(QStringLiteral("dietDialogClose"));
    m_close->setFixedSize(32, 32);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(icon_font::icon(QStringLiteral("times"), QColor(pal::MUTED), 14));
    m_close->setToolTip(QStringLiteral("Zamknij"));
    m_close->setStyleSheet(QStringLiteral("QPushButton#dietDialogClose { background: transparent; border: none;"
                                          " border-radius: 16px; }"
                                          "QPushButton#dietDialogClose:hover { background: %1; }")
                               .arg(pal::BG_LIGHT));
    // The close button rejects the dialog, exactly like the footer's cancel button.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // AlignTop keeps the button level with the title when the subtitle wraps onto several lines.
    bar->addWidget(m_close, 0, Qt::AlignTop);
    card_layout->addWidget(m_title_bar);

    auto* line = new QFrame(m_card);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(pal::BORDER_SOFT));
    card_layout->addWidget(line);

    // The fields scroll where the screen is lower than the dialog.
    auto* body_scroll = new FittingScrollArea(m_card);
    body_scroll->setObjectName(QStringLiteral("dietDialogBody"));
    body_scroll->setStyleSheet(QStringLiteral("QScrollArea#dietDialogBody { background: transparent; border: none; }"
                                              "QWidget#dietDialogBodyContent { background: transparent; }"));
    // Without auto-fill the viewport paints nothing, so the white card shows through behind the
    // fields.
    body_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget makes the scroll area its owner.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dietDialogBodyContent"));
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    body_scroll->setWidget(body);
    // Stretch 1 gives the body any extra height, so the footer stays at the bottom of the card.
    card_layout->addWidget(body_scroll, 1);

    m_footer = new QHBoxLayout();
    m_footer->setSpacing(10);
    // The stretch comes first, so buttons added later by make_cancel_button and make_save_button
    // line up at the right, in call order.
    m_footer->addStretch(1);
    card_layout->addSpacing(6);
    card_layout->addLayout(m_footer);
}

QLabel* FramelessDialog::make_caption(const QString& text) const
{
    // Parented to the card for ownership only; the caller still has to add it to a layout such as
    // body().
    auto* label = new QLabel(text, m_card);
    label->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold; color: %1; background: transparent;")
                             .arg(diet_palette::HINT));
    label->setWordWrap(true);
    return label;
}

QFrame* FramelessDialog::make_norms_panel() const
{
    // No layout is set here; the caller supplies one to place the targets.
    auto* panel = new QFrame(m_card);
    panel->setObjectName(QStringLiteral("dietNormsPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#dietNormsPanel { background: %1; border: 1px solid %2;"
                                        " border-radius: 12px; }")
                             .arg(diet_palette::BG_PANEL, diet_palette::BORDER_SOFT));
    return panel;
}

QLabel* FramelessDialog::make_field_label(const QString& text) const
{
    auto* label = new QLabel(text, m_card);
    label->setStyleSheet(
        QStringLiteral("font-size: 12px; font-weight: bold; color: %1; background: transparent;")
            .arg(diet_palette::SECONDARY));
    return label;
}

QLineEdit* FramelessDialog::make_line_edit(const QString& placeholder, bool read_only) const
{
    auto* edit = new QLineEdit(m_card);
    edit->setPlaceholderText(placeholder);
    edit->setReadOnly(read_only);
    edit->setMinimumHeight(34);
    // Read-only edits also refuse focus, so Tab skips them.
    if (read_only) {
        edit->setFocusPolicy(Qt::NoFocus);
    }
    return edit;
}

QPushButton* FramelessDialog::make_cancel_button()
{
    auto* button = new QPushButton(QStringLiteral("Anuluj"), m_card);
    button->setObjectName(QStringLiteral("dietDialogCancel"));
    button->setCursor(Qt::PointingHandCursor);
    // Taking focus does not make this button the dialog's default, so Enter keeps going to the
    // save button.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton#dietDialogCancel { background: %1; color: %2; border: none;"
                                         " border-radius: 8px; padding: 9px 18px; font-weight: bold; }"
                                         "QPushButton#dietDialogCancel:hover { background: %3; }")
                              .arg(diet_palette::BG_LIGHT, diet_palette::SECONDARY, diet_palette::BORDER));
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    m_footer->addWidget(button);
    return button;
}

QPushButton* FramelessDialog::make_save_button(const QString& text, const QString& icon_name)
{
    auto* button = new QPushButton(text, m_card);
    button->setObjectName(QStringLiteral("dietDialogSave"));
    button->setCursor(Qt::PointingHandCursor);
    // As the default button it is clicked by Enter. Unlike cancel it has no clicked connection
    // here, so the caller must connect it.
    button->setDefault(true);
    button->setIcon(icon_font::icon(icon_name, Qt::white, 14));
    button->setStyleSheet(QStringLiteral("QPushButton#dietDialogSave { background: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 9px 18px; font-weight: bold; }"
                                         "QPushButton#dietDialogSave:hover { background: %2; }")
                              .arg(m_accent.accent, m_accent.hover));
    m_footer->addWidget(button);
    return button;
}

bool FramelessDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Only title-bar events are handled; all others, and unhandled title-bar events, go to the
    // base filter.
    if (watched == m_title_bar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // The offset is the cursor's position relative to the frame's top-left. For
                // example, a press at (500,300) with the frame at (400,250) gives (100,50), so
                // later moves keep the grabbed point under the cursor.
                m_drag_offset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Moves only while a drag has begun and the left button is still held.
            if (m_drag_offset.has_value() && (mouse->buttons() & Qt::LeftButton)) {
                move(mouse->globalPosition().toPoint() - *m_drag_offset);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Any button release ends a drag that is under way; returning true keeps the release
            // from reaching the title bar.
            if (m_drag_offset.has_value()) {
                m_drag_offset.reset();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FramelessDialog::showEvent(QShowEvent* event)
{
    // The base handler runs first, so the sizing below works on the shown, laid-out dialog.
    QDialog::showEvent(event);
    // room is the usable size screen_fit derives from the screen's available geometry; when it is
    // empty, both screen limits below are skipped.
    const QSize room = screen_fit::room_in(screen_fit::available_geometry(this));
    if (!room.isEmpty() && width() > room.width()) {
        setFixedWidth(room.width());
    }
    // Recomputes the height from the content at the width now fixed.
    adjustSize();
    // Wrapped captions and labels need their height for the fixed width.
    if (layout() != nullptr && layout()->hasHeightForWidth()) {
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height()) {
            resize(width(), needed);
        }
    }
    // No taller than the screen: the fields scroll instead.
    if (!room.isEmpty() && height() > room.height()) {
        resize(width(), room.height());
    }
    // Centres on the parent's top-level window. For example, with that window's centre at
    // (800,450) and a 400x300 dialog (rect centre (199,149)), the dialog moves to (601,301).
    // Without a parent, placement is left to the window system.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - rect().center());
    }
    // Runs on every show, after the native window exists.
    _remove_native_shadow();
}

void FramelessDialog::_remove_native_shadow()
{
#ifdef Q_OS_WIN
    // DWMWA_NCRENDERING_POLICY (2) set to DWMNCRP_DISABLED (1): no non-client
    // rendering, hence no shadow. Loaded at run time; any failure is ignored.
    using SetAttribute = long(__stdcall*)(void*, unsigned long, const void*, unsigned long);
    // Static, so the lookup happens once per process; it yields null when the library or the
    // function cannot be found.
    static const auto set_attribute =
        reinterpret_cast<SetAttribute>(QLibrary::resolve(QStringLiteral("dwmapi"), "DwmSetWindowAttribute"));
    if (set_attribute != nullptr) {
        const int disabled = 1;
        // winId() supplies the native window handle the call needs.
        set_attribute(reinterpret_cast<void*>(winId()), 2, &disabled, sizeof(disabled));
    }
#endif
}

} // namespace vantorelle
