/*
 * Lists diets grouped by ward as folder headers followed by diet rows, and routes their buttons to
 * actions that write through the member MenuService. load_diets reads all diets for the mode,
 * groups them by ward into m_groups and rebuilds the header and row widgets. Each action changes
 * data with run_write, which turns the two known error types into text for a warning, and then
 * calls _rebuild to read everything again. Order changes are made to m_groups in memory and saved
 * as one flat list of diet ids. m_groups and the widget lists are replaced as a whole on every
 * build.
 */
#include "gui/diets/diet_manager_view.h"

#include "core/database/connection.h"
#include "core/services/service_error.h"
#include "gui/diets/diet_create_dialog.h"
#include "gui/diets/diet_edit_dialog.h"
#include "gui/diets/diet_palette.h"
#include "gui/diets/diet_row.h"
#include "gui/diets/ward_header.h"
#include "gui/shell/icon_font.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantorelle {

namespace {

// Characters whose full case folding is longer than one character (the
// one-to-one foldings come from QString::toCaseFolded).
const QHash<char32_t, QString>& full_foldings()
{
    // The function-local static is built once, on the first call; later calls return the same
    // table.
    static const QHash<char32_t, QString> table = {
        {0x00DF, QStringLiteral("ss")},
        {0x1E9E, QStringLiteral("ss")},
        {0x0130, QStringLiteral("i\u0307")},
        {0x0149, QStringLiteral("\u02BCn")},
        {0x01F0, QStringLiteral("j\u030C")},
        {0x0390, QStringLiteral("\u03B9\u0308\u0301")},
        {0x03B0, QStringLiteral("\u03C5\u0308\u0301")},
        {0x0587, QStringLiteral("\u0565\u0582")},
        {0x1E96, QStringLiteral("h\u0331")},
        {0x1E97, QStringLiteral("t\u0308")},
        {0x1E98, QStringLiteral("w\u030A")},
        {0x1E99, QStringLiteral("y\u030A")},
        {0x1E9A, QStringLiteral("a\u02BE")},
        {0xFB00, QStringLiteral("ff")},
        {0xFB01, QStringLiteral("fi")},
        {0xFB02, QStringLiteral("fl")},
        {0xFB03, QStringLiteral("ffi")},
        {0xFB04, QStringLiteral("ffl")},
        {0xFB05, QStringLiteral("st")},
        {0xFB06, QStringLiteral("st")},
    };
    return table;
}

// Writing failed: the service refused the data or the database failed.
template <typename Action>
bool run_write(Action&& action, QString* error_text)
{
    // Only the two error types below are caught; any other exception leaves this function.
    // error_text must point to a string whenever the action can throw one of them.
    try {
        std::forward<Action>(action)();
        return true;
    } catch (const ServiceError& error) {
        *error_text = error.message();
    } catch (const db::DatabaseError& error) {
        *error_text = error.message();
    }
    // Reached only after one of the catches has filled error_text.
    return false;
}

} // namespace

QString DietManagerView::_ward_key(const QString& name)
{
    // Works per code point, not per UTF-16 unit, so a character outside the basic plane is looked
    // up and folded whole. A table hit adds its multi-character folding; anything else gets the
    // one-to-one folding.
    QString folded;
    const auto& table = full_foldings();
    for (char32_t code : name.toUcs4()) {
        const auto found = table.constFind(code);
        if (found != table.constEnd()) {
            folded += found.value();
        } else {
            folded += QString::fromUcs4(&code, 1).toCaseFolded();
        }
    }
    return folded;
}

DietManagerView::DietManagerView(bool individual_mode, QWidget* parent)
    : QWidget(parent)
    , m_individual(individual_mode)
{
    setObjectName(individual_mode ? QStringLiteral("individualDietManagerView")
                                  : QStringLiteral("dietManagerView"));
    // _build_ui must run first, because load_diets inserts into m_list_layout, which is created
    // there.
    _build_ui();
    // A database that cannot be read now leaves an empty list and a message,
    // never a view that fails to open.
    _rebuild();
}

DietManagerView::~DietManagerView() = default;

void DietManagerView::_build_ui()
{
    namespace pal = diet_palette;
    const pal::Accent accent = pal::accent_for(m_individual);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(32, 28, 32, 28);
    root->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(icon_font::pixmap(m_individual ? QStringLiteral("user-tag") : QStringLiteral("hospital"),
                                      QColor(accent.accent), 28, devicePixelRatioF()));
    header->addWidget(icon);
    m_title = new QLabel(m_individual ? QStringLiteral("Diety indywidualne") : QStringLiteral("Oddziały i Diety"), this);
    m_title->setObjectName(QStringLiteral("dietManagerTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: %1;").arg(pal::TEXT));
    header->addWidget(m_title);
    m_subtitle = new QLabel(QStringLiteral("  ·  %1").arg(m_individual
                                                               ? QStringLiteral("Oddziały i diety dla pojedynczych pacjentów")
                                                               : QStringLiteral("Zarządzaj oddziałami i typami diet")),
                            this);
    m_subtitle->setObjectName(QStringLiteral("dietManagerSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 14px; color: %1; padding-top: 6px;").arg(pal::MUTED));
    // On a narrow window the subtitle takes a second line instead of
    // widening the view.
    m_subtitle->setWordWrap(true);
    header->addWidget(m_subtitle);
    header->addStretch(1);
    m_add_ward = new QPushButton(QStringLiteral("  Dodaj nowy oddział"), this);
    m_add_ward->setObjectName(QStringLiteral("dietAddWard"));
    m_add_ward->setCursor(Qt::PointingHandCursor);
    m_add_ward->setIcon(icon_font::icon(QStringLiteral("plus"), Qt::white, 14));
    m_add_ward->setStyleSheet(QStringLiteral("QPushButton#dietAddWard { background: %1; color: white; border: none;"
                                             " border-radius: 8px; padding: 10px 18px; font-weight: bold;"
                                             " font-size: 13px; }"
                                             "QPushButton#dietAddWard:hover { background: %2; }")
                                  .arg(accent.accent, accent.hover));
    // The lambda calls create_diet with its default empty name.
    connect(m_add_ward, &QPushButton::clicked, this, [this] { create_diet(); });
    header->addWidget(m_add_ward);
    root->addLayout(header);

    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(pal::BORDER));
    root->addWidget(separator);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dietManagerScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#dietManagerScroll { background: transparent; }"));
    // Created without a parent; setWidget below makes the scroll area its owner.
    m_list = new QWidget();
    m_list->setObjectName(QStringLiteral("dietManagerList"));
    m_list->setStyleSheet(QStringLiteral("QWidget#dietManagerList { background: transparent; }"));
    m_list_layout = new QVBoxLayout(m_list);
    m_list_layout->setContentsMargins(0, 0, 6, 0);
    m_list_layout->setSpacing(8);
    // This stretch stays the last item of the list layout for the view's whole life. load_diets
    // inserts every widget before it and keeps it when pruning, so the list stays packed at the
    // top.
    m_list_layout->addStretch(1);
    m_scroll->setWidget(m_list);
    root->addWidget(m_scroll, 1);
}

void DietManagerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reloads on every show, so changes made while the view was hidden appear. Together with the
    // constructor, the catalogue is read twice before the first display.
    reload();
}

void DietManagerView::reload()
{
    _rebuild();
}

QStringList DietManagerView::ward_order() const
{
    QStringList wards;
    for (const WardGroup& group : m_groups) {
        // Wards come in m_groups order, which is the order in which load_diets first met them.
        wards << group.first;
    }
    return wards;
}

WardHeader* DietManagerView::ward_header(const QString& ward_name) const
{
    // The comparison is exact, not by _ward_key. The first match is returned.
    for (WardHeader* header : m_headers) {
        if (header->ward_name() == ward_name) {
            return header;
        }
    }
    return nullptr;
}

DietRow* DietManagerView::diet_row(qint64 diet_id) const
{
    for (DietRow* row : m_rows) {
        if (row->diet().id == diet_id) {
            return row;
        }
    }
    return nullptr;
}

void DietManagerView::_clear_list()
{
    // The list is rebuilt from the handler of one of its own buttons: the
    // old widgets leave the list at once and are deleted later.
    auto discard = [](QWidget* widget) {
        widget->hide();
        // Taking the parent away also removes the widget from m_list_layout. The spacing items
        // between wards are not widgets, so they stay behind until load_diets prunes them.
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    for (WardHeader* header : std::as_const(m_headers)) {
        discard(header);
    }
    for (DietRow* row : std::as_const(m_rows)) {
        discard(row);
    }
    if (m_empty != nullptr) {
        discard(m_empty);
    }
    // The lists are emptied so the accessors no longer hand out widgets that are pending deletion.
    m_headers.clear();
    m_rows.clear();
    m_empty = nullptr;
}

void DietManagerView::load_diets()
{
    // A failing read throws out of load_diets before _clear_list runs, so the previous list stays
    // on screen; _rebuild catches the exception.
    const QList<DietType> diets = m_service.get_all_diets(m_individual);
    QList<WardGroup> groups;
    // Wards are grouped in order of first appearance. A diet whose ward reappears later joins that
    // ward's first group: diets of wards A, B, A give A with two diets, then B.
    for (const DietType& diet : diets) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&diet](const WardGroup& group) { return group.first == diet.ward_name; });
        if (it == groups.end()) {
            groups.append({diet.ward_name, {diet}});
        } else {
            it->second.append(diet);
        }
    }
    m_groups = groups;

    _clear_list();
    // Every widget goes before the closing stretch.
    int position = 0;
    if (m_groups.isEmpty()) {
        m_empty = new QLabel(m_individual ? QStringLiteral("Brak diet indywidualnych — dodaj oddział i pierwszą dietę")
                                          : QStringLiteral("Brak oddziałów — dodaj oddział wraz z jego pierwszą dietą"),
                             m_list);
        m_empty->setObjectName(QStringLiteral("dietManagerEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        m_empty->setStyleSheet(
            QStringLiteral("font-size: 14px; font-style: italic; color: %1; padding: 40px;").arg(diet_palette::HINT));
        m_list_layout->insertWidget(position++, m_empty);
    }
    for (qsizetype w = 0; w < m_groups.size(); ++w) {
        const WardGroup& group = m_groups.at(w);
        // The expressions w > 0 and w + 1 < size tell the header whether the ward has a neighbour
        // above and below.
        auto* header = new WardHeader(group.first, static_cast<int>(group.second.size()), m_individual, w > 0,
                                      w + 1 < m_groups.size(), m_list);
        // The add signal passes the header's ward name, so the new diet goes into that ward.
        connect(header, &WardHeader::add_requested, this, [this](const QString& ward) { create_diet(ward); });
        connect(header, &WardHeader::rename_requested, this, &DietManagerView::rename_ward);
        connect(header, &WardHeader::move_requested, this, &DietManagerView::move_ward);
        if (w > 0) {
            // Spacing goes between wards only, never before the first one.
            m_list_layout->insertSpacing(position++, 8);
        }
        m_list_layout->insertWidget(position++, header);
        m_headers << header;
        for (qsizetype d = 0; d < group.second.size(); ++d) {
            // The flags are computed within the ward, so a diet never gets an arrow past its
            // ward's ends. This matches move_diet, which swaps only inside one group.
            auto* row = new DietRow(group.second.at(d), m_individual, d > 0, d + 1 < group.second.size(), m_list);
            connect(row, &DietRow::move_requested, this, &DietManagerView::move_diet);
            connect(row, &DietRow::edit_requested, this, &DietManagerView::edit_diet);
            connect(row, &DietRow::delete_requested, this, &DietManagerView::delete_diet);
            m_list_layout->insertWidget(position++, row);
            m_rows << row;
        }
    }
    // Spacers of an earlier build: everything after the new widgets but the
    // closing stretch.
    while (m_list_layout->count() > position + 1) {
        // Example: an earlier build with three wards left two spacers. A new build with one ward
        // and one diet puts header and row at 0 and 1, so position is 2. The old spacers sit at 2
        // and 3 and the stretch at 4. Two takeAt(2) calls leave count 3 = position + 1.
        QLayoutItem* item = m_list_layout->takeAt(position);
        delete item;
    }
}

void DietManagerView::_rebuild()
{
    try {
        load_diets();
    } catch (const std::exception& error) {
        // The warning replaces the exception, so it never reaches the Qt event loop. The view
        // keeps whatever list it had.
        QMessageBox::warning(this, QStringLiteral("Błąd"), error_message(error));
    }
}

void DietManagerView::_save_order()
{
    // Flattens the groups ward by ward, so one id list carries both the ward order and each ward's
    // diet order. For example, A(1, 2) and B(3) give 1, 2, 3; after swapping the wards it is 3, 1,
    // 2.
    QList<qint64> ids;
    for (const WardGroup& group : std::as_const(m_groups)) {
        for (const DietType& diet : group.second) {
            ids << diet.id;
        }
    }
    QString error_text;
    if (!run_write([&] { m_service.set_diet_order(ids); }, &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), error_text);
    }
    // Rebuilds even after a failed write. m_groups is then read again from the service, which
    // drops the unsaved swap.
    _rebuild();
}

void DietManagerView::move_ward(const QString& ward_name, int delta)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).first == ward_name) {
            index = i;
            break;
        }
    }
    // index stays -1 for an unknown ward, and the check below rejects it. Example: with three
    // wards, moving the last one down gives target 3, which is out of range, so nothing is saved.
    const qsizetype target = index + delta;
    if (index < 0 || target < 0 || target >= m_groups.size()) {
        return;
    }
    m_groups.swapItemsAt(index, target);
    _save_order();
}

void DietManagerView::move_diet(qint64 diet_id, int delta)
{
    for (WardGroup& group : m_groups) {
        QList<DietType>& diets = group.second;
        for (qsizetype i = 0; i < diets.size(); ++i) {
            if (diets.at(i).id != diet_id) {
                continue;
            }
            // DietRow sends -1 for up and +1 for down. A move past either end of the ward returns
            // without saving.
            const qsizetype target = i + delta;
            if (target < 0 || target >= diets.size()) {
                return;
            }
            diets.swapItemsAt(i, target);
            _save_order();
            return;
        }
    }
}

const DietType* DietManagerView::_find_diet(qint64 diet_id) const
{
    for (const WardGroup& group : m_groups) {
        for (const DietType& diet : group.second) {
            if (diet.id == diet_id) {
                // Points into m_groups and is valid only until the next load_diets replaces it.
                return &diet;
            }
        }
    }
    return nullptr;
}

void DietManagerView::create_diet(const QString& ward_name)
{
    DietCreateDialog dialog(m_individual, ward_name, this);
    // exec runs a nested event loop and returns only when the modal dialog closes.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const DietFormData data = dialog.get_data();
    QString error_text;
    // On failure a fixed message is shown, not error_text.
    if (!run_write([&] { m_service.add_diet_type(data.ward_name, data.diet_name, data.norms, m_individual); },
                   &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"),
                             QStringLiteral("Nie udało się zapisać diety. Sprawdź wprowadzone dane."));
        return;
    }
    // The rebuild comes before the success message, so the new diet is already listed behind it.
    _rebuild();
    QMessageBox::information(this, QStringLiteral("Sukces"), QStringLiteral("Dieta została dodana pomyślnie!"));
}

void DietManagerView::rename_ward(const QString& ward_name)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("Zmień nazwę oddziału"),
                                                 QStringLiteral("Nowa nazwa oddziału:"), QLineEdit::Normal, ward_name,
                                                 &ok);
    // simplified trims and collapses inner whitespace: "  Ward   A " becomes "Ward A", and an
    // answer of spaces only becomes empty.
    const QString new_name = answer.simplified();
    if (!ok || new_name.isEmpty() || new_name == ward_name) {
        return;
    }
    QString error_text;
    QStringList wards;
    // The ward list is read fresh from the service rather than from m_groups. The read goes
    // through run_write so a read error becomes a warning.
    if (!run_write(
            [&] {
                for (const DietType& diet : m_service.get_all_diets(m_individual)) {
                    if (!wards.contains(diet.ward_name)) {
                        wards << diet.ward_name;
                    }
                }
            },
            &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), error_text);
        return;
    }
    const QString key = _ward_key(new_name);
    for (const QString& other : std::as_const(wards)) {
        // The ward being renamed is skipped by exact name. So a change of letter case only, such
        // as "chirurgia" to "Chirurgia", passes, while a name folding to another ward's key is
        // refused.
        if (other != ward_name && _ward_key(other) == key) {
            QMessageBox::warning(this, QStringLiteral("Oddział już istnieje"),
                                 QStringLiteral("Taki oddział już istnieje. Dodaj dietę bezpośrednio w jego folderze."));
            return;
        }
    }
    if (!run_write([&] { m_service.rename_ward(ward_name, new_name, m_individual); }, &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), error_text);
        return;
    }
    _rebuild();
}

void DietManagerView::edit_diet(qint64 diet_id)
{
    const DietType* found = _find_diet(diet_id);
    if (found == nullptr) {
        return;
    }
    // The copy outlives any later load_diets, which replaces m_groups, the storage that found
    // points into.
    const DietType diet = *found;
    DietEditDialog dialog(diet, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const DietFormData data = dialog.get_data();
    if (data.ward_name.isEmpty() || data.diet_name.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), QStringLiteral("Nazwa oddziału i diety nie mogą być puste."));
        return;
    }
    std::optional<DietType> updated;
    QString error_text;
    if (!run_write(
            [&] { updated = m_service.update_diet_type(diet.id, diet.ward_name, data.diet_name, data.norms, m_individual); },
            &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), QStringLiteral("Sprawdź poprawność danych numerycznych."));
        return;
    }
    _rebuild();
    // An empty result after a successful write means the service found no diet with that id.
    if (!updated.has_value()) {
        // Removed meanwhile (for example by a synchronisation).
        QMessageBox::warning(this, QStringLiteral("Błąd"), QStringLiteral("Nie znaleziono zapisanej diety."));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Sukces"), QStringLiteral("Dieta zaktualizowana!"));
}

void DietManagerView::delete_diet(qint64 diet_id)
{
    const DietType* found = _find_diet(diet_id);
    if (found == nullptr) {
        return;
    }
    const DietType diet = *found;
    const QString text = QStringLiteral("Czy na pewno chcesz usunąć dietę:\n\n   %1 — %2?\n\n"
                                        "Uwaga: Wszystkie powiązane plany jadłospisów również zostaną usunięte!")
                             .arg(diet.ward_name, diet.diet_name);
    // No is the default button, so pressing Enter does not delete.
    const auto answer = QMessageBox::question(this, QStringLiteral("Potwierdź usunięcie"), text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    QString error_text;
    if (!run_write([&] { m_service.delete_diet_type(diet.id); }, &error_text)) {
        QMessageBox::warning(this, QStringLiteral("Błąd"), error_text);
        return;
    }
    _rebuild();
    QMessageBox::information(this, QStringLiteral("Sukces"), QStringLiteral("Dieta została usunięta."));
}

// The same view with individual mode switched on.
IndividualDietManagerView::IndividualDietManagerView(QWidget* parent)
    : DietManagerView(true, parent)
{
}

} // namespace vantorelle
