#include "gui/planner/census_people_spin_box.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

namespace vantorelle {

namespace {

const QRegularExpression& digits_run()
{
    static const QRegularExpression re(QStringLiteral("\\d+"));
    return re;
}

} // namespace

CensusPeopleSpinBox::CensusPeopleSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, 1000);
    lineEdit()->setPlaceholderText(QStringLiteral("0 os."));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QString CensusPeopleSpinBox::textFromValue(int value) const
{
    if (value == minimum())
        return QString();
    return QStringLiteral("%1 os").arg(value);
}

int CensusPeopleSpinBox::valueFromText(const QString& text) const
{
    const QRegularExpressionMatch match = digits_run().match(text);
    if (!match.hasMatch())
        return minimum();
    bool ok = false;
    const qlonglong value = match.captured(0).toLongLong(&ok);
    // A run too long for a number is as good as "a lot": the range bounds it.
    if (!ok || value > maximum())
        return maximum();
    return static_cast<int>(value);
}

QValidator::State CensusPeopleSpinBox::validate(QString&, int&) const
{
    // Anything may be typed; what it means is decided by valueFromText and
    // the range.
    return QValidator::Acceptable;
}

void CensusPeopleSpinBox::fixup(QString& text) const
{
    text = textFromValue(qBound(minimum(), valueFromText(text), maximum()));
}

void CensusPeopleSpinBox::focusInEvent(QFocusEvent* event)
{
    QSpinBox::focusInEvent(event);
    // On the next turn, so that the click placing the cursor does not undo it.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

} // namespace vantorelle
