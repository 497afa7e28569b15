#include "gui/shell/caption_fit.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>

#include <algorithm>

namespace vantorelle::caption_fit {

namespace {

QString _shown_text(const QLabel* label)
{
    const QString text = label->text();
    return label->font().capitalization() == QFont::AllUppercase ? text.toUpper() : text;
}

void _update_minimum_height(QLabel* label)
{
    if (label->wordWrap() || label->textFormat() == Qt::RichText) {
        return; // several lines: the layout measures them itself
    }
    const QFontMetrics metrics(label->font());
    // Style sheet padding, borders and margins come on top of the line; the
    // label's size hint includes its minimum height, so that goes first.
    label->setMinimumHeight(0);
    const int chrome = std::max(label->sizeHint().height() - metrics.height(), 0);
    label->setMinimumHeight(ink_line_height(label->font(), _shown_text(label)) + chrome);
}

// Measures a label again once the style sheet has given it its font.
class AccentKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                _update_minimum_height(label);
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

QString tallest_letters()
{
    return QStringLiteral("ŻÓŁĆŚŹĄĘ");
}

int ink_line_height(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QRect ink = metrics.tightBoundingRect(tallest_letters());
    if (!text.isEmpty()) {
        ink = ink.united(metrics.tightBoundingRect(text));
    }
    // How far the ink reaches beyond the line's ascent and descent; the
    // text is centred, so the line grows by the larger one on both sides.
    const int above = std::max(-(metrics.ascent() + ink.top()), 0);
    const int below = std::max(ink.bottom() - metrics.descent(), 0);
    return metrics.height() + 2 * (std::max(above, below) + 1);
}

void keep_accents(QLabel* label)
{
    if (label == nullptr) {
        return;
    }
    static AccentKeeper keeper;
    label->installEventFilter(&keeper);
    _update_minimum_height(label);
}

} // namespace vantorelle::caption_fit
