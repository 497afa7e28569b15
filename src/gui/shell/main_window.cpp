/*
 * Builds and runs the application's top-level window: a fixed-width sidebar of navigation buttons
 * beside a stack with one page per view index, filled with placeholders until real views are
 * installed. The constructor's order matters. The sidebar and stack come first, then the
 * placeholders and the change subscription. Then the orderly close, which later steps register
 * with, the start-up view, the cloud sync wiring and the appearance, and last the update wiring,
 * which reads the sync wiring and the update button. Navigation goes through switch_view and
 * show_operations_section, which change the shown page and restyle the buttons. Views reach the
 * window through hooks given to install_view and through signals connected by name.
 */
#include "gui/shell/main_window.h"

#include "core/cloud/cloud_sync_manager.h"
#include "core/shell/app_config.h"
#include "core/shell/app_version.h"
#include "core/shell/paths.h"
#include "core/updater/install.h"
#include "gui/shell/appearance.h"
#include "gui/shell/icon_font.h"
#include "gui/shell/orderly_close.h"
#include "gui/shell/sync_wiring.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantorelle {

namespace {

// Icon sizes in device independent pixels; NAV_ICON_SIZE is also used when _restyle_navigation
// redraws the top-level icons, so both places agree.
constexpr int NAV_ICON_SIZE = 20;
constexpr int SECTION_ICON_SIZE = 16;
constexpr int FOOTER_ICON_SIZE = 18;
constexpr int LOGO_ICON_SIZE = 28;
// The sidebar is fixed at this width, which is why navigation buttons ignore their horizontal size
// hint.
constexpr int DEFAULT_SIDEBAR_WIDTH = 240;

// Each button keeps its glyph name under this property so its icon can be redrawn in another
// colour when it becomes active or inactive.
constexpr const char GLYPH_PROPERTY[] = "glyph";
// Section buttons keep their section key under this property; section_button and
// _restyle_section_buttons match on it.
constexpr const char SECTION_PROPERTY[] = "section";

// Built once; the trailing spaces push the expand arrow, appended in _update_operations_label,
// away from the text.
const QString& _operations_label()
{
    static const QString label = QStringLiteral("  Logistyka") + QString(14, QLatin1Char(' '));
    return label;
}

// Qt does not re-evaluate style sheet selectors on a dynamic property change by itself, so
// unpolishing and polishing again makes rules keyed on "active" take effect.
void _restyle(QWidget* widget)
{
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

// A file beside the application is preferred; only when it is absent does the icon come from the
// embedded resource.
QIcon _window_icon()
{
    const QString on_disk = paths::resource_path(QStringLiteral("assets/app_icon.png"));
    if (QFileInfo::exists(on_disk)) {
        return QIcon(on_disk);
    }
    return QIcon(QStringLiteral(":/vantorelle/assets/app_icon.png"));
}

// A page standing in for a view that is not part of this build yet.
QWidget* _placeholder(const QString& title)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("viewPlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    auto* heading = new QLabel(title, page);
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
    layout->addWidget(heading);
    layout->addStretch(1);
    return page;
}

// Signatures are normalised first so spacing differences still match; indexOfSignal gives -1 for a
// signal the object lacks.
bool _has_signal(const QObject* object, const char* signature)
{
    return object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

} // namespace

// The order here matches the section buttons built in _build_sidebar, which look up their key by
// the same index.
const QStringList& MainWindow::OPERATIONS_SECTIONS()
{
    static const QStringList sections{QStringLiteral("warehouse"), QStringLiteral("orders"), QStringLiteral("kitchen")};
    return sections;
}

// Delegates with a default UpdateSetup, so both constructors build the window the same way.
MainWindow::MainWindow(QWidget* parent) : MainWindow(UpdateSetup{}, parent) {}

MainWindow::MainWindow(UpdateSetup update_setup, QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vantorelle 2026"));
    setWindowIcon(_window_icon());

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_sidebar());
    // The stack is created after the sidebar, so nothing in _build_sidebar may touch m_stack.
    m_stack = new QStackedWidget(central);
    // The window needs only the room of the view it shows: a wide view
    // hidden in the stack must not keep a small screen from fitting it.
    connect(m_stack, &QStackedWidget::currentChanged, this, [this] { _size_stack_to_current_view(); });
    layout->addWidget(m_stack, 1);
    setCentralWidget(central);

    // Placeholders fill all VIEW_COUNT indices, so install_view always finds a page to replace and
    // switch_view never selects a missing one.
    _create_views();
    _subscribe_local_changes();
    // Must exist before _set_up_cloud_sync and _set_up_updates, which both register components and
    // hooks with it.
    m_orderly_close = new OrderlyClose(this);
    // Runs before the sync wiring exists; switch_view tolerates the null m_sync_wiring at this
    // point.
    _open_startup_view();
    _set_up_cloud_sync();
    // The sidebar must already exist: this sizes its navigation buttons through m_sidebar's style
    // sheet.
    apply_appearance();
    // Last, because it reads m_sync_wiring and hands m_update_button to the update wiring.
    _set_up_updates(std::move(update_setup));
}

// ---- update wiring ------------------------------------------------------------

void MainWindow::_set_up_updates(UpdateSetup setup)
{
    // The synchronisation as the update side sees it: a run going on keeps
    // the update from being offered, and the pause holds the periodic timer
    // and every request until the update ends.
    if (m_sync_wiring != nullptr) {
        // Without a sync wiring, m_update_sync keeps empty functions: sync_active then reports
        // false, and pause or resume skip the hold and release.
        SyncWiring* sync = m_sync_wiring;
        m_update_sync = {.is_active =
                             [sync] {
                                 const CloudSyncManager* manager = sync->manager();
                                 return manager != nullptr && manager->active();
                             },
                         .hold = [sync] { sync->set_update_paused(true); },
                         .release = [sync] { sync->set_update_paused(false); }};
    }
    // The update wiring receives the sidebar's update button, which starts hidden.
    m_update_wiring = new UpdateWiring(*this, m_update_button, std::move(setup));
    m_update_wiring->connect_settings_view([this](bool supported) { set_updates_supported(supported); },
                                           [this](const QString& text) {
                                               // Looked up on each call, so the status text reaches
                                               // whichever settings view is installed at that time,
                                               // or nowhere before one is.
                                               if (const auto& show = m_hooks[VIEW_SETTINGS].set_update_status) {
                                                   show(text, false);
                                               }
                                           });
    // Only a present controller is registered, so a build without one closes without waiting for
    // it.
    if (updater::UpdateController* controller = m_update_wiring->controller()) {
        m_orderly_close->add_component(
            controller, [controller] { return controller->active(); }, [controller] { controller->shutdown(); });
    }
    m_orderly_close->add_before_hide([this] { m_update_wiring->close_progress_dialog(); });
    m_orderly_close->add_before_close([this] { m_update_wiring->discard_remembered_plan(); });
}

bool MainWindow::sync_active() const
{
    // An empty is_active counts as no synchronisation running.
    return m_update_sync.is_active && m_update_sync.is_active();
}

bool MainWindow::waiting_for_shutdown() const
{
    return m_orderly_close->waiting();
}

void MainWindow::pause_sync_for_update()
{
    // Repeated pauses are ignored, so the remembered button state is never overwritten with the
    // disabled state set here.
    if (m_sync_paused_for_update) {
        return;
    }
    m_sync_paused_for_update = true;
    if (m_update_sync.hold) {
        m_update_sync.hold();
    }
    // Remembered before disabling, so resume restores the state the button had, not a blanket
    // enabled.
    m_sync_button_was_enabled = m_sync_button->isEnabled();
    m_sync_button->setEnabled(false);
}

void MainWindow::resume_sync_after_update()
{
    if (!m_sync_paused_for_update) {
        return;
    }
    m_sync_paused_for_update = false;
    // The earlier state first: a configuration read during the pause then
    // has the last word when the wiring resumes.
    m_sync_button->setEnabled(m_sync_button_was_enabled);
    if (m_update_sync.release) {
        m_update_sync.release();
    }
}

void MainWindow::handle_update_restart(const std::optional<QString>& success_marker,
                                       const std::optional<QString>& rollback_log)
{
    if (success_marker) {
        // Copied so the lambda owns its value after the caller's optional is gone.
        const std::optional<QString> marker = success_marker;
        // The marker is written only after the window has run for UPDATE_CONFIRMATION_DELAY_MS; if
        // the window is destroyed first, the timer bound to this never fires.
        QTimer::singleShot(UPDATE_CONFIRMATION_DELAY_MS, this, [marker] {
            try {
                updater::acknowledge_success(marker);
            } catch (...) {
                // Without the marker the install helper restores the previous version.
            }
        });
    }
    if (rollback_log) {
        const QString log_path = *rollback_log;
        // A zero delay shows the warning once the event loop runs, not inside the caller.
        QTimer::singleShot(0, this, [this, log_path] {
            QMessageBox::warning(this, QStringLiteral("Przywrócono poprzednią wersję"),
                                 QStringLiteral("Nowa wersja nie uruchomiła się poprawnie, dlatego Vantorelle "
                                                "automatycznie przywrócił poprzednią aplikację.\n\n"
                                                "Log aktualizacji: %1")
                                     .arg(log_path));
        });
    }
}

MainWindow::~MainWindow()
{
    // Still set only when the window is destroyed without the before-close hook having run, which
    // clears it; so unsubscribing happens at most once.
    if (m_unsubscribe) {
        m_unsubscribe();
    }
}

QWidget* MainWindow::_build_sidebar()
{
    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setAttribute(Qt::WA_StyledBackground, true);
    // Fixed width: labels and nav content adapt to it, never the reverse.
    m_sidebar->setFixedWidth(DEFAULT_SIDEBAR_WIDTH);
    auto* layout = new QVBoxLayout(m_sidebar);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(12);

    // Logo row.
    auto* logo_row = new QHBoxLayout;
    auto* leaf = new QLabel(m_sidebar);
    leaf->setPixmap(icon_font::pixmap(QStringLiteral("leaf"), QColor(QStringLiteral("#059669")), LOGO_ICON_SIZE,
                                      m_sidebar->devicePixelRatioF()));
    leaf->setFixedSize(LOGO_ICON_SIZE, LOGO_ICON_SIZE);
    auto* logo = new QLabel(QStringLiteral("Vantorelle"), m_sidebar);
    logo->setObjectName(QStringLiteral("sidebarLogo"));
    logo_row->addWidget(leaf);
    logo_row->addWidget(logo);
    logo_row->addStretch(1);
    layout->addLayout(logo_row);

    auto* separator = new QWidget(m_sidebar);
    separator->setObjectName(QStringLiteral("sidebarSeparator"));
    separator->setAttribute(Qt::WA_StyledBackground, true);
    separator->setFixedHeight(1);
    layout->addWidget(separator);

    // Navigation.
    m_nav_scroll = new QScrollArea(m_sidebar);
    m_nav_scroll->setObjectName(QStringLiteral("sidebarNavScroll"));
    m_nav_scroll->setWidgetResizable(true);
    m_nav_scroll->setFrameShape(QFrame::NoFrame);
    m_nav_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_nav_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("sidebarNavContainer"));
    auto* nav = new QVBoxLayout(container);
    // Every entry, "Logistyka" expanded with its sections, stays in view
    // on a 1366×768 screen.
    nav->setContentsMargins(0, 8, 4, 0);
    nav->setSpacing(6);

    struct NavEntry {
        QString label;
        QString glyph;
    };
    // The order must match the VIEW_* indices: the button at position i switches to view i, and
    // _restyle_navigation compares positions with the current index.
    const NavEntry entries[VIEW_COUNT] = {
        {QStringLiteral("  Pulpit"), QStringLiteral("chart-pie")},
        {QStringLiteral("  Baza Produktów"), QStringLiteral("box")},
        {QStringLiteral("  Oddziały i Diety"), QStringLiteral("hospital")},
        {QStringLiteral("  Diety indywidualne"), QStringLiteral("user-tag")},
        {QStringLiteral("  Planer Jadłospisów"), QStringLiteral("calendar-alt")},
        {_operations_label(), QStringLiteral("truck-loading")},
        {QStringLiteral("  Ustawienia"), QStringLiteral("cog")},
    };
    for (int index = 0; index < VIEW_COUNT; ++index) {
        QPushButton* button = _make_nav_button(entries[index].label, entries[index].glyph, NAV_ICON_SIZE);
        button->setProperty("class", QStringLiteral("sidebarBtn"));
        m_nav_buttons.append(button);
        nav->addWidget(button);
        // The operations entry toggles its submenu instead of switching directly; its sections
        // follow it in the layout.
        if (index == VIEW_OPERATIONS) {
            m_operations_button = button;
            connect(button, &QPushButton::clicked, this, &MainWindow::toggle_operations_menu);

            m_operations_submenu = new QWidget(container);
            m_operations_submenu->setObjectName(QStringLiteral("operationsSubmenu"));
            auto* sub = new QVBoxLayout(m_operations_submenu);
            sub->setContentsMargins(12, 0, 0, 0);
            sub->setSpacing(4);
            const NavEntry sections[] = {
                {QStringLiteral("  Magazyn"), QStringLiteral("warehouse")},
                {QStringLiteral("  Zamówienia"), QStringLiteral("clipboard-list")},
                {QStringLiteral("  Kuchnia"), QStringLiteral("utensils")},
            };
            // Each section's key comes from OPERATIONS_SECTIONS at the same position as its label
            // and glyph here.
            for (int s = 0; s < 3; ++s) {
                const QString key = OPERATIONS_SECTIONS().at(s);
                QPushButton* section = _make_nav_button(sections[s].label, sections[s].glyph, SECTION_ICON_SIZE);
                section->setProperty("class", QStringLiteral("sidebarSubBtn"));
                section->setProperty(SECTION_PROPERTY, key);
                // The key is captured by value, so each button keeps its own section after the
                // loop ends.
                connect(section, &QPushButton::clicked, this, [this, key] { show_operations_section(key); });
                m_section_buttons.append(section);
                sub->addWidget(section);
            }
            // Starts collapsed, matching m_operations_expanded's initial false.
            m_operations_submenu->setVisible(false);
            nav->addWidget(m_operations_submenu);
        } else {
            // Index captured by value, so each button switches to its own view.
            connect(button, &QPushButton::clicked, this, [this, index] { switch_view(index); });
        }
    }
    nav->addStretch(1);
    m_nav_scroll->setWidget(container);
    // Both made transparent so the sidebar's styled background shows behind the navigation.
    m_nav_scroll->viewport()->setAutoFillBackground(false);
    container->setAutoFillBackground(false);
    layout->addWidget(m_nav_scroll, 1);
    // Needs m_operations_button, set in the loop above, to add the collapsed arrow.
    _update_operations_label();

    // Update and synchronisation.
    m_update_button = new QPushButton(QStringLiteral("  Dostępna aktualizacja"), m_sidebar);
    m_update_button->setProperty("class", QStringLiteral("updateBtn"));
    m_update_button->setIcon(icon_font::icon(QStringLiteral("arrow-circle-down"), Qt::white, FOOTER_ICON_SIZE));
    m_update_button->setIconSize(QSize(FOOTER_ICON_SIZE, FOOTER_ICON_SIZE));
    m_update_button->setCursor(Qt::PointingHandCursor);
    // Hidden at start; the update wiring receives this button at its construction.
    m_update_button->setVisible(false);
    layout->addWidget(m_update_button);

    m_sync_button = new QPushButton(QStringLiteral("  Synchronizuj"), m_sidebar);
    m_sync_button->setProperty("class", QStringLiteral("sidebarBtn"));
    // Set like the navigation buttons so its icon can be redrawn by glyph name.
    m_sync_button->setProperty(GLYPH_PROPERTY, QStringLiteral("sync"));
    m_sync_button->setIcon(icon_font::icon(QStringLiteral("sync"), nav_icon_color(), FOOTER_ICON_SIZE));
    m_sync_button->setIconSize(QSize(FOOTER_ICON_SIZE, FOOTER_ICON_SIZE));
    m_sync_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_sync_button);

    m_sync_status_label = new QLabel(m_sidebar);
    // Shares the version label's object name, so both take the same style sheet rules.
    m_sync_status_label->setObjectName(QStringLiteral("sidebarVersion"));
    m_sync_status_label->setWordWrap(true);
    layout->addWidget(m_sync_status_label);

    m_version_label = new QLabel(QStringLiteral("v") + QString::fromUtf8(APP_VERSION), m_sidebar);
    m_version_label->setObjectName(QStringLiteral("sidebarVersion"));
    layout->addWidget(m_version_label);

    return m_sidebar;
}

QPushButton* MainWindow::_make_nav_button(const QString& label, const QString& glyph, int icon_size)
{
    // No parent yet; the layout it is added to reparents it.
    auto* button = new QPushButton(label);
    button->setProperty(GLYPH_PROPERTY, glyph);
    // Starts inactive so style rules keyed on "active" match from the first paint.
    button->setProperty("active", false);
    button->setIcon(icon_font::icon(glyph, nav_icon_color(), icon_size));
    button->setIconSize(QSize(icon_size, icon_size));
    button->setCursor(Qt::PointingHandCursor);
    // The sidebar's width is fixed: a long label must never widen the
    // navigation beyond the visible area (it has no horizontal scroll bar).
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

void MainWindow::_create_views()
{
    // One title per view index, in the same order as the VIEW_* constants.
    const QString titles[VIEW_COUNT] = {
        QStringLiteral("Pulpit"),
        QStringLiteral("Baza Produktów"),
        QStringLiteral("Oddziały i Diety"),
        QStringLiteral("Diety indywidualne"),
        QStringLiteral("Planer Jadłospisów"),
        QStringLiteral("Logistyka"),
        QStringLiteral("Ustawienia"),
    };
    for (const QString& title : titles) {
        m_stack->addWidget(_placeholder(title));
    }
}

// Handles four cases in order. A null view or an index outside 0..VIEW_COUNT-1 is ignored. A view
// already at this index only gets its hooks replaced. A view at another index is refused.
// Otherwise the view replaces the old page and receives the window's current state.
void MainWindow::install_view(int index, QWidget* view, ViewHooks hooks)
{
    if (view == nullptr || index < 0 || index >= VIEW_COUNT) {
        return;
    }
    const int present = m_stack->indexOf(view);
    if (present == index) {
        m_hooks[static_cast<std::size_t>(index)] = std::move(hooks);
        return;
    }
    if (present >= 0) {
        return; // one widget serves one view
    }
    // The old page and shown index are read before inserting, because inserting shifts later pages
    // one place up.
    QWidget* old = m_stack->widget(index);
    const int current = m_stack->currentIndex();
    m_stack->insertWidget(index, view);
    if (old != nullptr) {
        m_stack->removeWidget(old);
        // Deleted later, not at once, since it may still be handling events.
        old->deleteLater();
    }
    // Inserting and removing can change which page is current; restoring the remembered index
    // keeps the same view number on screen, which shows the new view when it replaced the shown
    // one. An empty stack gives -1, mapped to 0.
    m_stack->setCurrentIndex(current < 0 ? 0 : current);
    // The new page has not yet had its own size policy recorded or hidden.
    _size_stack_to_current_view();
    m_hooks[static_cast<std::size_t>(index)] = std::move(hooks);
    // The window applied the appearance before this view existed: its
    // tables and combo boxes take the preferences now.
    appearance::apply_to_widgets(view);
    _connect_view_signals(view);
    // A settings view installed after set_updates_supported was called still learns the remembered
    // value.
    if (index == VIEW_SETTINGS && m_hooks[VIEW_SETTINGS].set_update_support) {
        m_hooks[VIEW_SETTINGS].set_update_support(m_updates_supported);
    }
    if (index == VIEW_SETTINGS && m_sync_wiring != nullptr) {
        m_sync_wiring->attach_settings_view(view);
    }
    // The operations view may arrive after the start-up view chose its
    // section ("kitchen" as start-up view): it opens on that section.
    if (index == VIEW_OPERATIONS && m_hooks[static_cast<std::size_t>(index)].show_section) {
        // m_active_section defaults to "orders" and is changed by the start-up view or section
        // clicks, so a late view opens on the chosen section.
        m_hooks[static_cast<std::size_t>(index)].show_section(m_active_section);
    }
}

void MainWindow::_connect_view_signals(QWidget* view)
{
    // Every view announces what it needs through these signals; a view
    // without one of them simply never asks.
    if (_has_signal(view, "request_date_selection(QString)")) {
        // Old-style string connections are used because the view is known only as a QWidget;
        // checking first avoids connecting to a signal it lacks.
        connect(view, SIGNAL(request_date_selection(QString)), this, SLOT(go_to_date_in_planner(QString)));
    }
    if (_has_signal(view, "request_navigation(int)")) {
        connect(view, SIGNAL(request_navigation(int)), this, SLOT(switch_view(int)));
    }
    if (_has_signal(view, "section_changed(QString)")) {
        connect(view, SIGNAL(section_changed(QString)), this, SLOT(_on_operations_section_changed(QString)));
    }
    if (_has_signal(view, "appearance_changed()")) {
        connect(view, SIGNAL(appearance_changed()), this, SLOT(apply_appearance()));
    }
    if (_has_signal(view, "application_preferences_changed()")) {
        connect(view, SIGNAL(application_preferences_changed()), this, SLOT(apply_application_preferences()));
    }
    if (_has_signal(view, "update_check_requested()")) {
        connect(view, SIGNAL(update_check_requested()), this, SLOT(request_update_check()));
    }
}

int MainWindow::current_view_index() const
{
    return m_stack->currentIndex();
}

QWidget* MainWindow::view_widget(int index) const
{
    return m_stack->widget(index);
}

QPushButton* MainWindow::section_button(const QString& section) const
{
    // Linear search over the three section buttons; an unknown key gives nullptr.
    for (QPushButton* button : m_section_buttons) {
        if (button->property(SECTION_PROPERTY).toString() == section) {
            return button;
        }
    }
    return nullptr;
}

void MainWindow::_subscribe_local_changes()
{
    // Services publish on whatever thread committed; the listener only hands
    // the scope over to the interface thread.
    m_unsubscribe = change_notifications::subscribe_local_changes(this, [this](const QString& scope) {
        // Queued to this object's thread; the scope is copied into the lambda so it outlives the
        // publisher's call.
        QMetaObject::invokeMethod(this, [this, scope] { emit local_data_changed(scope); }, Qt::QueuedConnection);
    });
}

void MainWindow::_set_up_cloud_sync()
{
    // The hooks let the sync wiring refresh the shown view after a run and open the settings view.
    m_sync_wiring = new SyncWiring(new CloudSyncManager, m_sync_button, m_sync_status_label,
                                   {.refresh_current_view = [this] { refresh_current_view(); },
                                    .open_settings = [this] { switch_view(VIEW_SETTINGS); }},
                                   this);
    // Local changes, already on the interface thread, are forwarded to the sync wiring.
    connect(this, &MainWindow::local_data_changed, m_sync_wiring, &SyncWiring::on_local_change);
    CloudSyncManager* manager = m_sync_wiring->manager();
    // The close waits while the manager reports itself active, then asks it to shut down.
    m_orderly_close->add_component(
        manager, [manager] { return manager->active(); }, [manager] { manager->shutdown(); });
    // Unsubscribed before the window closes, and nulled so the destructor does not unsubscribe
    // again.
    m_orderly_close->add_before_close([this] {
        if (m_unsubscribe) {
            m_unsubscribe();
            m_unsubscribe = nullptr;
        }
    });
    // Set up only after its connections and close registration are in place.
    m_sync_wiring->set_up();
}

CloudSyncManager* MainWindow::sync_manager() const
{
    return m_sync_wiring != nullptr ? m_sync_wiring->manager() : nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window open; OrderlyClose decides when a later close may proceed.
    if (!m_orderly_close->handle_close_request()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::_open_startup_view()
{
    // A missing preference converts to an empty string, which falls through to the dashboard.
    const QString view = app_config::get_application_preferences().value(QStringLiteral("startup_view")).toString();
    if (view == QLatin1String("planner")) {
        switch_view(VIEW_PLANNER);
    } else if (OPERATIONS_SECTIONS().contains(view)) {
        show_operations_section(view);
    } else {
        switch_view(VIEW_DASHBOARD);
    }
}

void MainWindow::switch_view(int index)
{
    if (index < 0 || index >= VIEW_COUNT) {
        return;
    }
    m_stack->setCurrentIndex(index);
    // Null during the start-up view chosen in the constructor, before the sync wiring exists.
    if (m_sync_wiring != nullptr) {
        m_sync_wiring->on_view_switched();
    }
    _restyle_navigation();
    _restyle_section_buttons();
}

void MainWindow::_size_stack_to_current_view()
{
    // Each page's own policy is stored once on the page under this property, so repeated calls
    // never store the Ignored policy as its own.
    static constexpr char OWN_POLICY[] = "vantorelleOwnSizePolicy";
    QWidget* current = m_stack->currentWidget();
    for (int index = 0; index < m_stack->count(); ++index) {
        QWidget* page = m_stack->widget(index);
        if (!page->property(OWN_POLICY).isValid()) {
            page->setProperty(OWN_POLICY, QVariant::fromValue(page->sizePolicy()));
        }
        // Only the current page keeps its own policy; the hidden pages get Ignored in both
        // directions so their size hints do not widen the stack. With a wide products view hidden
        // and the dashboard shown, only the dashboard's hint counts.
        page->setSizePolicy(page == current ? page->property(OWN_POLICY).value<QSizePolicy>()
                                            : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    m_stack->updateGeometry();
}

void MainWindow::_restyle_navigation()
{
    const int current = current_view_index();
    // Positions equal view indices because _build_sidebar appended one button per view in index
    // order.
    for (int position = 0; position < m_nav_buttons.size(); ++position) {
        QPushButton* button = m_nav_buttons.at(position);
        const bool active = position == current;
        button->setProperty("active", active);
        // The icon colour is baked into its pixmaps, so a style sheet cannot change it; the icon
        // is redrawn for each state.
        button->setIcon(icon_font::icon(button->property(GLYPH_PROPERTY).toString(),
                                        active ? nav_icon_active_color() : nav_icon_color(), NAV_ICON_SIZE));
        _restyle(button);
    }
}

void MainWindow::_restyle_section_buttons()
{
    const bool on_operations = current_view_index() == VIEW_OPERATIONS;
    for (QPushButton* button : m_section_buttons) {
        // A section is shown active only while the operations view itself is on screen.
        const bool active = on_operations && button->property(SECTION_PROPERTY).toString() == m_active_section;
        button->setProperty("active", active);
        button->setIcon(icon_font::icon(button->property(GLYPH_PROPERTY).toString(),
                                        active ? nav_icon_active_color() : nav_icon_color(), SECTION_ICON_SIZE));
        _restyle(button);
    }
}

void MainWindow::_update_operations_label()
{
    // Up arrow when the submenu is open, down arrow when closed.
    const QString arrow = m_operations_expanded ? QStringLiteral("▴") : QStringLiteral("▾");
    m_operations_button->setText(_operations_label() + arrow);
}

void MainWindow::_set_operations_expanded(bool expanded)
{
    m_operations_expanded = expanded;
    m_operations_submenu->setVisible(expanded);
    _update_operations_label();
    // Deferred so the submenu's visibility change has reached the layouts before scrolling.
    QTimer::singleShot(0, this, [this] {
        // The shown or hidden submenu must have resized the navigation first.
        if (QLayout* nav_layout = m_nav_scroll->widget()->layout()) {
            // Activating the layout and sending pending layout requests make the container's new
            // height known, so ensureWidgetVisible scrolls to real positions.
            nav_layout->activate();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* target = m_operations_expanded ? m_operations_submenu : static_cast<QWidget*>(m_operations_button);
        // With the submenu open, it is scrolled into view with an 8-pixel vertical margin; when
        // closed, the operations button is.
        m_nav_scroll->ensureWidgetVisible(target, 0, 8);
        // Resets any horizontal shift ensureWidgetVisible may have made, since the horizontal bar
        // is never shown.
        m_nav_scroll->horizontalScrollBar()->setValue(0);
    });
}

void MainWindow::toggle_operations_menu()
{
    // From another view, a click opens operations on the remembered section and expands it; only
    // on the operations view does a click collapse or expand.
    if (current_view_index() != VIEW_OPERATIONS) {
        show_operations_section(m_active_section);
        return;
    }
    _set_operations_expanded(!m_operations_expanded);
}

void MainWindow::show_operations_section(const QString& section)
{
    // An unknown key falls back to "orders".
    const QString key = OPERATIONS_SECTIONS().contains(section) ? section : QStringLiteral("orders");
    _set_operations_expanded(true);
    // Set before switch_view, which restyles the section buttons against m_active_section.
    m_active_section = key;
    if (const auto& show = m_hooks[VIEW_OPERATIONS].show_section) {
        show(key);
    }
    switch_view(VIEW_OPERATIONS);
}

// Reached from the operations view's section_changed signal; it updates the highlight only and
// does not call show_section back.
void MainWindow::_on_operations_section_changed(const QString& section)
{
    if (!OPERATIONS_SECTIONS().contains(section)) {
        return;
    }
    // An unknown key was rejected above, so m_active_section always holds one of the three keys.
    m_active_section = section;
    _restyle_section_buttons();
}

void MainWindow::go_to_date_in_planner(const QString& date_text)
{
    // The planner is shown even when the date text does not parse.
    switch_view(VIEW_PLANNER);
    // Only the yyyy-MM-dd form is accepted, after surrounding whitespace is trimmed.
    const QDate date = QDate::fromString(date_text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        return;
    }
    if (const auto& open = m_hooks[VIEW_PLANNER].open_date) {
        open(date);
    }
}

void MainWindow::refresh_current_view()
{
    const int index = current_view_index();
    if (index < 0 || index >= VIEW_COUNT) {
        return;
    }
    const auto& reload = m_hooks[static_cast<std::size_t>(index)].reload;
    if (!reload) {
        return;
    }
    // Exceptions from a view's reload are swallowed so a sync refresh cannot break the window.
    try {
        reload();
    } catch (...) {
        // A view that cannot read its data keeps what it shows; the next
        // refresh tries again.
    }
}

void MainWindow::apply_appearance()
{
    // qobject_cast gives null if the running application object is not a QApplication.
    appearance::apply_runtime(qobject_cast<QApplication*>(QCoreApplication::instance()), this);
    _size_navigation_buttons();
}

void MainWindow::_size_navigation_buttons()
{
    // The density's height is the whole button's; a style sheet's
    // min-height counts the contents only, the padding comes on top of it.
    const appearance::DensityRow density =
        appearance::density_row(app_config::get_appearance().value(QStringLiteral("density")).toString());
    // The first token of nav_padding is its vertical padding: "10px 12px" gives "10px", chopped to
    // "10", then 10. A token that does not parse gives 0.
    const int padding_y = density.nav_padding.section(QLatin1Char(' '), 0, 0).chopped(2).toInt();
    // With a density height of 44 and padding 10, the contents get 44 - 2 × 10 = 24; a negative
    // result is clamped to 0.
    const int contents = std::max(density.nav_min_height - 2 * padding_y, 0);
    // Replaces the sidebar's whole style sheet each time; it targets only top-level buttons of
    // class sidebarBtn, not section buttons.
    m_sidebar->setStyleSheet(QStringLiteral("QPushButton[class=\"sidebarBtn\"] { min-height: %1px; }").arg(contents));
}

void MainWindow::apply_application_preferences()
{
    // The automatic update preference starts or stops the update check
    // timer; no check runs at this moment.
    m_update_wiring->apply_preferences();
}

void MainWindow::request_update_check()
{
    // Without an update controller the wiring says that updates are
    // unavailable in this build.
    m_update_wiring->request_check();
}

void MainWindow::set_updates_supported(bool supported)
{
    // Remembered so a settings view installed later is told the same value in install_view.
    m_updates_supported = supported;
    if (const auto& tell = m_hooks[VIEW_SETTINGS].set_update_support) {
        tell(supported);
    }
}

} // namespace vantorelle
