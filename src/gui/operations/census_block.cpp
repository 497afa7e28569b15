/*
 * Builds a styled card for a census: an upper-cased title, a patient total and a wrapped line of
 * per-ward counts. set_overview recomputes both texts from a CensusOverview through the static
 * total_text and details_text, so the block keeps no census data of its own.
 */
#include "gui/operations/census_block.h"

#include "core/shell/polish_plural.h"

#include "gui/shell/caption_fit.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace vantorelle::operations {

namespace {
// The caregivers entry of an overview; its count is shown from the total.
const QString CAREGIVERS_ENTRY = QStringLiteral("Wykupione pracownicy");
} // namespace

CensusBlock::CensusBlock(const QString& title, const QString& tone, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("kitchenCensusBlock"));
    // A dynamic property that stylesheet selectors can match to colour the block.
    setProperty("tone", tone);
    setAttribute(Qt::WA_StyledBackground, true);
    // The vertical Maximum policy keeps the block from growing taller than its size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(3);

    m_title = new QLabel(title.toUpper(), this);
    m_title->setObjectName(QStringLiteral("kitchenCensusTitle"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("kitchenCensusValue"));
    caption_fit::keep_accents(m_title);
    caption_fit::keep_accents(m_total);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("kitchenCensusDetails"));
    m_details->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_total);
    layout->addWidget(m_details);

    // Starts from an empty overview, so the labels show text even before the first real update.
    set_overview(CensusOverview{});
}

CensusBlock::~CensusBlock() = default;

void CensusBlock::set_overview(const CensusOverview& overview)
{
    m_total->setText(total_text(overview));
    m_details->setText(details_text(overview));
}

QString CensusBlock::total_text(const CensusOverview& overview)
{
    return polish_plural::count_text(overview.patient_total, QStringLiteral("pacjent"), QStringLiteral("pacjentów"), QStringLiteral("pacjentów"));
}

QString CensusBlock::details_text(const CensusOverview& overview)
{
    QStringList parts;
    for (const CensusWardEntry& entry : overview.entries) {
        // The caregivers entry is skipped here and reported from caregivers_total after the loop
        // instead.
        if (entry.name == CAREGIVERS_ENTRY) {
            continue;
        }
        // Blank or whitespace-only names get the fallback label; other names keep their original
        // spacing.
        const QString name = entry.name.trimmed().isEmpty() ? QStringLiteral("Bez oddziału") : entry.name;
        parts << QStringLiteral("%1: %2 os.").arg(name, QString::number(entry.count));
    }
    if (overview.caregivers_total != 0) {
        parts << QStringLiteral("Wykupione pracownicy: %1 os.").arg(overview.caregivers_total);
    }
    // Shown only when no ward entries remain and caregivers_total is 0.
    if (parts.isEmpty()) {
        return QStringLiteral("Brak wpisanej obsady oddziałów");
    }
    // For example, entries A 3 and B 2 with one caregiver give "A: 3 os.  •  B: 2 os.  •
    // Wykupione pracownicy: 1 os.".
    return parts.join(QStringLiteral("  •  "));
}

} // namespace vantorelle::operations
