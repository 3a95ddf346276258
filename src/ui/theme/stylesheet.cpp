/*
 * Builds the application's Qt style sheet by replacing placeholders in four fixed text templates
 * with the values of the theme active at that moment. `style_sheet` joins the sections made by
 * `style_sheet_sections`, which takes one table of names and texts from `make_tokens` and runs
 * `fill` over each template with it. The table is a snapshot of the shared palette and of heights
 * measured from the application font, so the palette must be activated and the interface face
 * installed first, and the sheet must be built again after either changes. A placeholder that the
 * table does not know ends the build with a RuntimeError instead of reaching Qt. The order of the
 * sections is part of the design, because on equal selector weight the later rule wins.
 */
#include "ui/theme/stylesheet.hpp"

#include <QHash>
#include <QRegularExpression>
#include <functional>

#include "ui/theme/indicators.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::theme {
namespace {

// The rules are written as templates: "$NAME" is a palette colour ("#rrggbb"), a length
// ("12px") or an image ("url(...)"); "lighter($NAME,N)" and "darker($NAME,N)" are the toolkit's
// colour operations. Keeping the rules as plain text makes them read like the sheet they become.

// Section 1: base controls, then widgets addressed by object name.
const char* const BASE_AND_NAMED = R"qss(
/* Base controls and named widgets */
QMainWindow::separator { background: $BORDER; width: 1px; height: 1px; }
QMainWindow, QDialog { background: $BACKGROUND; }
QMenuBar { background: $SURFACE; border-bottom: 1px solid $BORDER; }
QMenuBar::item { padding: $SPACE_SM $SPACE_MD; background: transparent; }
QMenuBar::item:selected { background: $SURFACE_ALT; border-radius: $RADIUS_SM; }
QMenu { background: $SURFACE; border: 1px solid $BORDER; padding: $SPACE_XS; }
QMenu::item { padding: $SPACE_SM $SPACE_XL $SPACE_SM $SPACE_MD; border-radius: $RADIUS_SM; }
QMenu::item:selected { background: $ACCENT_SOFT; }
QSplitter::handle { background: $BACKGROUND; }
QSplitter::handle:horizontal { width: 5px; }
QSplitter::handle:vertical { height: 5px; }
QTreeView, QTableView { background: $SURFACE; alternate-background-color: $SURFACE_ALT; gridline-color: $BORDER; selection-background-color: $ACCENT_SOFT; selection-color: $TEXT; }
QTableView { border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QTableView::item { border: 0; padding: $SPACE_SM; }
QTableView::item:hover { background: lighter($SURFACE_ALT,108); }
QHeaderView::section { background: $SURFACE; color: $TEXT_MUTED; border: 0; border-bottom: 1px solid $BORDER; padding: $SPACE_SM; font-weight: 600; }
QDockWidget { titlebar-close-icon: none; }
QDockWidget::title { background: $SURFACE; color: $TEXT_MUTED; padding: $SPACE_SM $SPACE_MD; text-align: left; }
QStatusBar { background: $SURFACE; border-top: 1px solid $BORDER; }
QStatusBar QLabel { color: $TEXT_MUTED; }
QGroupBox { border: 1px solid $BORDER; margin-top: $SPACE_SM; padding-top: $SPACE_SM; }
QGroupBox::title { color: $TEXT_MUTED; left: 8px; padding: 0 $SPACE_XS; }

QLineEdit, QComboBox, QDateEdit, QDoubleSpinBox, QSpinBox { background: $SURFACE; color: $TEXT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; padding: $SPACE_SM; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QDoubleSpinBox:focus, QSpinBox:focus { border-color: $ACCENT; }
/* A framed combo box or pop-up date field otherwise gets the toolkit's own drop-down button, whose dark edge belongs to no palette. */
QComboBox::drop-down, QDateEdit::drop-down { border: 0; width: 20px; }
QComboBox::down-arrow { image: $ARROW_DOWN; width: 14px; height: 14px; }
QComboBox QAbstractItemView { background: $SURFACE; color: $TEXT; selection-background-color: $ACCENT; selection-color: $BACKGROUND; }
QAbstractSpinBox { padding-right: 22px; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { background: $SURFACE_ALT; border: 0; border-left: 1px solid $BORDER; subcontrol-origin: border; width: 20px; }
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover { background: $ACCENT_SOFT; }
QAbstractSpinBox::up-button:pressed, QAbstractSpinBox::down-button:pressed { background: $ACCENT; }
QAbstractSpinBox::up-button { subcontrol-position: top right; border-top-right-radius: $RADIUS_SM; margin: 1px 1px 0 0; }
QAbstractSpinBox::down-button { subcontrol-position: bottom right; border-top: 1px solid $BORDER; border-bottom-right-radius: $RADIUS_SM; margin: 0 1px 1px 0; }
QAbstractSpinBox::up-arrow { image: $ARROW_UP; width: 14px; height: 14px; }
QAbstractSpinBox::down-arrow { image: $ARROW_DOWN; width: 14px; height: 14px; }
QPushButton { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $TEXT; padding: $SPACE_SM $SPACE_MD; }
QPushButton:hover { background: lighter($SURFACE_ALT,112); border-color: $TEXT_MUTED; }
QPushButton:pressed { background: $ACCENT_SOFT; }
QPushButton:disabled { color: darker($TEXT_MUTED,125); background: $SURFACE; }

QTreeWidget#mainNavigation { background: $BACKGROUND; border: 0; outline: 0; padding: $SPACE_MD $SPACE_SM; }
QTreeWidget#mainNavigation::item { border: 0; border-radius: $RADIUS_MD; margin: $SPACE_HAIR $SPACE_XS; padding: $SPACE_SM; }
QTreeWidget#mainNavigation::item:hover { background: $SURFACE; }
QTreeWidget#mainNavigation::item:selected { background: $ACCENT_SOFT; border-left: 3px solid $ACCENT; color: $TEXT; }
QWidget#navigationShell { background: $BACKGROUND; }
QToolButton#navigationToggle { background: $ACCENT_SOFT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $ACCENT; font-size: $FONT_LEAD; padding: 0; }
QToolButton#navigationToggle:hover { background: $SURFACE_ALT; border-color: $ACCENT; color: $TEXT; }
QToolBar#mainToolbar { background: $SURFACE; border: 0; border-bottom: 1px solid $BORDER; padding: $SPACE_SM $SPACE_MD; spacing: 10px; }
QToolBar#mainToolbar::separator { background: $BORDER; margin: $SPACE_XS $SPACE_SM; width: 1px; }
QToolBar#mainToolbar QToolButton { background: transparent; border: 0; border-radius: $RADIUS_MD; color: $TEXT; padding: $SPACE_SM $SPACE_MD; }
QToolBar#mainToolbar QToolButton:hover { background: $SURFACE_ALT; }
QToolBar#mainToolbar QToolButton:pressed { background: $ACCENT_SOFT; }
QToolBar#mainToolbar QToolButton:disabled { color: $TEXT_MUTED; }
QLabel#appBrand { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; letter-spacing: 2px; }
QLabel#toolbarSection { color: $TEXT_MUTED; font-weight: 600; }
QLineEdit#globalSearch { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_MD; padding: $SPACE_SM $SPACE_MD; }
QLineEdit#globalSearch:focus { border-color: $ACCENT; }

QFrame#sectionRule { color: $BORDER; }
QLabel#pageContext, QLabel#metricLabel { color: $TEXT_MUTED; font-size: $FONT_CAPTION; font-weight: 600; }
QLabel#pageTitle { color: $TEXT; }
QWidget#metricStrip { background: $SURFACE; border-top: 1px solid $BORDER; border-bottom: 1px solid $BORDER; }
QWidget#metricCell[divided="true"] { border-left: 1px solid $BORDER; }
QWidget#workflowRail { background: $SURFACE; border-top: 1px solid $BORDER; border-bottom: 1px solid $BORDER; }
QWidget#workflowStep[state="active"] { background: $ACCENT_SOFT; }
QLabel#workflowNumber { border: 1px solid $BORDER; border-radius: $RADIUS_LG; min-width: $badge; max-width: $badge; min-height: $badge; max-height: $badge; }
QWidget#workflowStep[state="done"] QLabel#workflowNumber { border-color: $GOOD; color: $GOOD; }
QWidget#workflowStep[state="active"] QLabel#workflowNumber { background: $ACCENT; border-color: $ACCENT; color: $BACKGROUND; }
QLabel#workflowTitle { color: $TEXT; font-weight: 600; }
QToolButton#starRatingButton { border: 0; background: transparent; color: #d39b27; font-size: $FONT_TITLE; padding: $SPACE_HAIR; }
QLabel#commandStatus { background: $SURFACE; border-left: 3px solid $ACCENT; color: $TEXT; padding: $SPACE_SM $SPACE_MD; }
QTabWidget#workspaceTabs::pane { border: 0; border-top: 1px solid $BORDER; }
QTabWidget#workspaceTabs QTabBar::tab { background: transparent; border: 0; color: $TEXT_MUTED; padding: $SPACE_SM $SPACE_MD; }
QTabWidget#workspaceTabs QTabBar::tab:hover { background: $SURFACE; color: $TEXT; }
QTabWidget#workspaceTabs QTabBar::tab:selected { background: $ACCENT_SOFT; border-bottom: 2px solid $ACCENT; color: $TEXT; }

QScrollArea#dashboardScroll, QWidget#dashboardBody { background: $BACKGROUND; border: 0; }
QFrame#dashboardTask { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame#dashboardTask[state="attention"] { border-top: 2px solid $WARNING; }
QFrame#dashboardTask[state="complete"] { border-top: 2px solid $GOOD; }
QLabel#dashboardTaskCount { color: $TEXT; font-size: $FONT_HEADLINE; font-weight: 600; }
QFrame#dashboardTask[state="attention"] QLabel#dashboardTaskCount { color: $WARNING; }
QFrame#dashboardTask[state="complete"] QLabel#dashboardTaskCount { color: $GOOD; }
QLabel#dashboardHeading { color: $TEXT; font-size: $FONT_LABEL; font-weight: 600; }
QLabel#dashboardArchiveState { color: $TEXT_MUTED; background: $SURFACE; border-left: 3px solid $ACCENT; padding: $SPACE_MD; }
QFrame#activityHeatmap, QFrame#sessionSelection { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QLabel#activityHeatmapTitle, QLabel#sessionSelectionTitle { color: $TEXT; font-size: $FONT_BODY; font-weight: 600; }
QComboBox#activityYearSelector, QComboBox#activityModeSelector { color: $TEXT; }
QFrame#sessionDossierPanel, QFrame#equipmentCard { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QLabel#sessionDossierValue, QLabel#equipmentCardDetail { color: $TEXT; }

QFrame#nightAssessmentStatus { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QPushButton#nightAssessmentAction { background: $ACCENT_SOFT; border: 1px solid $ACCENT; border-radius: $RADIUS_SM; color: $TEXT; font-weight: 600; min-height: $control; padding: $SPACE_HAIR $SPACE_MD; }
QPushButton#nightAssessmentAction:hover { background: $ACCENT; }
QPushButton#nightAssessmentAction:disabled { background: $SURFACE; border-color: $BORDER; color: $TEXT_MUTED; }
QPushButton#nightConfigurationAction { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $TEXT; min-height: $control; padding: $SPACE_HAIR $SPACE_MD; }
QPushButton#nightConfigurationAction:hover { background: $SURFACE; border-color: $ACCENT; }
QPushButton#nightConfigurationAction:disabled { color: $TEXT_MUTED; }
QFrame#nightFrameDetail { background: $SURFACE; border: 1px solid $BORDER; border-left: 3px solid $ACCENT; border-radius: $RADIUS_MD; }
QLabel#nightFrameContext, QLabel#nightFrameFactLabel { color: $TEXT_MUTED; font-size: $FONT_CAPTION; font-weight: 600; }
QLabel#nightFrameReason { background: $SURFACE_ALT; border: 0; border-radius: $RADIUS_SM; color: $TEXT_MUTED; padding: $SPACE_SM; }
QToolButton#nightFrameClose { background: transparent; border: 0; color: $TEXT_MUTED; font-size: $FONT_TITLE; min-width: 24px; }
QToolButton#nightFrameClose:hover { color: $TEXT; }
QScrollArea#nightWindowScroll { background: transparent; border: 0; }
QFrame#nightWindowCard { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QLabel#nightWindowLine { background: $ACCENT_SOFT; border: 1px solid $ACCENT; border-radius: $RADIUS_MD; color: $TEXT; font-weight: 600; padding: $SPACE_HAIR $SPACE_SM; }
QLabel#nightWindowLine[line="Ha"] { color: #d98a98; border-color: #c87584; }
QLabel#nightWindowLine[line="SII"] { color: #d39aa3; border-color: #bd8790; }
QLabel#nightWindowLine[line="OIII"] { color: #83c4c8; border-color: #70aeb2; }
QLabel#nightWindowLine[line="Hb"] { color: #93aed4; border-color: #839fc6; }
QLabel#nightWindowBand, QLabel#nightWindowComparison, QLabel#nightWindowVerdict { color: $TEXT_MUTED; font-size: $FONT_CAPTION; }
QLabel#nightWindowMode { background: $SURFACE_ALT; border: 0; border-radius: $RADIUS_MD; color: $TEXT_MUTED; font-size: $FONT_CAPTION; padding: $SPACE_HAIR $SPACE_SM; }
QLabel#nightWindowTime { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; }
QProgressBar#nightWindowProgress { background: $BACKGROUND; border: 0; border-radius: $RADIUS_SM; min-height: 6px; max-height: 6px; }
QProgressBar#nightWindowProgress::chunk { background: $GOOD; border-radius: $RADIUS_SM; }

QLabel#analysisConfigTitle { color: $TEXT; font-size: $FONT_TITLE; font-weight: 600; }
QLabel#analysisIntervalHint { color: $TEXT_MUTED; font-size: $FONT_CAPTION; }
QLabel#analysisIntervalNextDay { background: $ACCENT_SOFT; border-radius: $RADIUS_MD; color: $ACCENT; font-size: $FONT_CAPTION; padding: $SPACE_HAIR $SPACE_SM; }
QTimeEdit#analysisIntervalStart, QTimeEdit#analysisIntervalEnd, QTimeEdit#backupTimeOfDay { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $TEXT; padding: $SPACE_XS $SPACE_SM; }
QTimeEdit#analysisIntervalStart:focus, QTimeEdit#analysisIntervalEnd:focus, QTimeEdit#backupTimeOfDay:focus { border-color: $ACCENT; }
QFrame#analysisConfigGeneral, QFrame#analysisLineCard { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame#settingsProfilePanel { background: transparent; border: 0; }
QListWidget#analysisProfileList { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; outline: 0; padding: $SPACE_XS; }
QListWidget#analysisProfileList::item { border-radius: $RADIUS_SM; padding: $SPACE_SM; }
QListWidget#analysisProfileList::item:hover { background: $SURFACE_ALT; }
QListWidget#analysisProfileList::item:selected { background: $ACCENT_SOFT; color: $TEXT; }
QFrame#settingsProfileDetail { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QLabel#settingsProfileRules { background: $BACKGROUND; border-left: 3px solid $ACCENT; color: $TEXT; padding: $SPACE_SM $SPACE_MD; }

QFrame#projectHeaderShell { background: $SURFACE; border-bottom: 1px solid $BORDER; }
QScrollArea#projectOverviewScroll, QScrollArea#projectNightsScroll, QScrollArea#projectFramesScroll, QScrollArea#projectFieldScroll, QScrollArea#projectAnalysisScroll, QWidget#projectDashboard, QWidget#projectTabBody { background: $BACKGROUND; border: 0; }
QTabWidget#projectTabs::pane { border: 0; border-top: 1px solid $BORDER; background: $BACKGROUND; }
QTabWidget#projectTabs QTabBar { background: $SURFACE; }
QTabWidget#projectTabs QTabBar::tab { background: $SURFACE; border: 0; color: $TEXT_MUTED; padding: $SPACE_SM $SPACE_LG; }
QTabWidget#projectTabs QTabBar::tab:hover { background: $SURFACE_ALT; color: $TEXT; }
QTabWidget#projectTabs QTabBar::tab:selected { background: $SURFACE; border-bottom: 2px solid $ACCENT; color: $TEXT; }
QFrame#projectPanel { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QFrame#projectHero, QFrame#projectOverviewPanel, QFrame#projectAnalysisPanel { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QWidget#projectHeroVisual { background: $SURFACE; border: 0; }
QWidget#projectHeroSummary { background: $SURFACE_ALT; border: 0; border-left: 1px solid $BORDER; }
QLabel#projectHeroCaption, QLabel#projectHeroEyebrow, QLabel#projectHeroFactLabel, QLabel#projectContextLabel { color: $TEXT_MUTED; font-size: $FONT_CAPTION; font-weight: 600; }
QLabel#projectHeroValue { color: $TEXT; font-size: $FONT_DISPLAY; font-weight: 600; }
QLabel#projectHeroFactValue, QLabel#projectContextValue { color: $TEXT; font-weight: 600; }
QFrame#projectHeroDivider { color: $BORDER; }
QProgressBar#projectIntegrationProgress { background: $BORDER; border: 0; border-radius: $RADIUS_SM; }
QProgressBar#projectIntegrationProgress::chunk { background: $ACCENT; border-radius: $RADIUS_SM; }
QSplitter#projectHeroSplit::handle, QSplitter#projectOverviewLower::handle { background: transparent; width: 6px; }
QLabel#projectAnalysisSubheading { color: $TEXT; font-size: $FONT_LABEL; font-weight: 600; padding-top: $SPACE_SM; }
QFrame#projectAnalysisFocus { background: $ACCENT_SOFT; border-left: 3px solid $ACCENT; border-radius: $RADIUS_SM; }
QFrame#projectAnalysisMetric { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QLabel#projectAnalysisMetricLabel, QLabel#projectAnalysisFilterContext, QLabel#projectAnalysisFilterCounts { color: $TEXT_MUTED; font-size: $FONT_CAPTION; }
QFrame#projectAnalysisFilterRow, QFrame#projectAnalysisNightRow, QFrame#projectCaptureGoalRow, QFrame#projectQualityCauseRow, QFrame#projectReadinessRow { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QLabel#projectAnalysisFilterName, QPushButton#projectAnalysisFilterName, QLabel#projectCaptureGoalName, QLabel#projectAnalysisFilterIntegration { color: $TEXT; font-weight: 600; }
QPushButton#projectAnalysisFilterName { background: transparent; border: 0; padding: 0; text-align: left; }
QPushButton#projectAnalysisFilterName:hover { color: $ACCENT; }
QProgressBar#projectCaptureGoalProgress { background: $BORDER; border: 0; border-radius: $RADIUS_SM; }
QProgressBar#projectCaptureGoalProgress::chunk { background: $GOOD; border-radius: $RADIUS_SM; }
QProgressBar#projectQualityCauseProgress { background: $BORDER; border: 0; border-radius: $RADIUS_SM; }
QProgressBar#projectQualityCauseProgress::chunk { background: $WARNING; border-radius: $RADIUS_SM; }
QFrame#projectTimelineRow { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QPushButton#projectTimelineDate { background: transparent; border: 0; color: $TEXT; font-weight: 600; padding: $SPACE_HAIR $SPACE_XS; text-align: left; }
QPushButton#projectTimelineDate:hover { color: $ACCENT; }
QFrame#plannerProjectContext { background: $ACCENT_SOFT; border: 1px solid $BORDER; border-left: 3px solid $ACCENT; border-radius: $RADIUS_SM; }

QFrame#stackingSafety { background: $ACCENT_SOFT; border-left: 3px solid $ACCENT; border-radius: $RADIUS_SM; }
QLabel#stackingWarning { color: $WARNING; }
QFrame#stackingSummaryPanel, QFrame#stackingOutputPanel { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QLabel#stackingOutputStatus { background: $ACCENT_SOFT; border-left: 3px solid $ACCENT; color: $TEXT; padding: $SPACE_SM $SPACE_MD; }
QFrame#stackingSummaryPanel QWidget#metricStrip, QFrame#stackingSummaryPanel QWidget#metricCell { background: transparent; border: 0; }
QTreeWidget#stackingSelectionTree { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_SM; outline: 0; }
QTreeWidget#stackingSelectionTree::item { padding: $SPACE_XS; }
QSplitter#stackingPlanSplitter::handle { background: transparent; width: 7px; }
QFrame#framingFacts { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QLabel#framingFactSource, QLabel#framingNotes { color: $TEXT_MUTED; font-size: $FONT_CAPTION; }
QWidget#fieldPreview { background: $SURFACE; border-radius: $RADIUS_SM; }
)qss";

// Section 2: looks selected by style properties.
const char* const ROLE_BASED = R"qss(
/* Role-based rules */
QPushButton[component="primary-action"] { background: $ACCENT; color: $BACKGROUND; font-weight: 600; border: 0; padding: $SPACE_SM $SPACE_MD; }
QPushButton[component="primary-action"]:hover { background: lighter($ACCENT,110); }
QPushButton[component="primary-action"]:disabled { background: $SURFACE_ALT; color: $TEXT_MUTED; }
QPushButton[tone="danger"] { color: $DANGER; border-color: $DANGER; font-weight: 600; }
QPushButton[tone="danger"]:disabled { color: darker($TEXT_MUTED,125); border-color: $BORDER; }
QToolButton[component="quiet-action"], QPushButton[component="quiet-action"] { background: transparent; border: 1px solid $BORDER; color: $TEXT_MUTED; padding: $SPACE_XS $SPACE_SM; }
QToolButton[component="quiet-action"]:hover, QPushButton[component="quiet-action"]:hover { background: $SURFACE_ALT; color: $TEXT; }
QToolButton[component="quiet-action"]:disabled, QPushButton[component="quiet-action"]:disabled { background: transparent; border-style: dashed; color: $TEXT_DISABLED; }
QToolButton[component="preference-choice"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_MD; color: $TEXT; font-weight: 600; padding: $SPACE_SM $SPACE_MD; }
QToolButton[component="preference-choice"]:hover { background: lighter($SURFACE_ALT,112); border-color: $TEXT_MUTED; }
QToolButton[component="preference-choice"]:checked { background: $ACCENT_SOFT; border-color: $ACCENT; color: $ACCENT; }
QToolButton[component="interval-step"] { background: transparent; border: 0; color: $TEXT_MUTED; padding: $SPACE_XS $SPACE_SM; }
QToolButton[component="interval-step"]:hover { color: $ACCENT; }
QToolButton[component="planner-mode"] { background: transparent; border: 0; color: $TEXT_MUTED; min-height: $SPACE_XL; padding: $SPACE_HAIR $SPACE_MD; }
QToolButton[component="planner-mode"]:checked { background: $ACCENT; color: $BACKGROUND; font-weight: 700; }
QPushButton[component="planner-calendar-action"] { padding-left: $SPACE_MD; padding-right: $SPACE_MD; }
QPushButton[component="guide-dismiss"] { background: transparent; border: 1px solid transparent; color: $TEXT_MUTED; }
QPushButton[component="guide-dismiss"]:hover { border-color: $BORDER; color: $TEXT; }
QPushButton[component="guide-dismiss"]:focus { border-color: $ACCENT; }
QToolButton[component="catalog-nav-button"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $TEXT; font-size: $FONT_LEAD; min-height: $control_lead_compact; min-width: $control_lead_compact; padding: 0; }
QToolButton[component="catalog-nav-button"]:hover { border-color: $ACCENT; }
QPushButton[component="catalog-secondary-action"], QPushButton[component="catalog-action"], QToolButton[component="catalog-action"] { background: transparent; border: 1px solid transparent; border-radius: $RADIUS_SM; color: $TEXT; min-height: $control; padding: 0 $SPACE_SM; }
QPushButton[component="catalog-secondary-action"]:hover, QPushButton[component="catalog-action"]:hover, QToolButton[component="catalog-action"]:hover { background: $SURFACE_ALT; border-color: $BORDER; }
QToolButton[component="catalog-menu-button"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $TEXT; font-weight: 600; min-height: $control; padding: 0 $SPACE_SM; }
QToolButton[component="catalog-menu-button"]:hover { border-color: $ACCENT; }
QToolButton[component="catalog-menu-button"][variant="accent"] { background: $ACCENT_SOFT; color: $ACCENT; }
QToolButton[component="catalog-breadcrumb"] { background: transparent; border: 0; color: $TEXT; font-weight: 500; padding: 0 $SPACE_XS; }
QToolButton[component="catalog-breadcrumb"]:hover { background: $SURFACE_ALT; }
QToolButton[component="context-toggle"] { background: $ACCENT_SOFT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; color: $ACCENT; font-size: $FONT_LEAD; padding: 0; }
QToolButton[component="context-toggle"]:hover { background: $SURFACE_ALT; border-color: $ACCENT; color: $TEXT; }
QToolButton[component="status-pill"] { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_LG; color: $TEXT_MUTED; font-size: $FONT_LABEL; min-height: $pill; padding: 0 $SPACE_SM; }
QToolButton[component="status-pill"]:hover { border-color: $TEXT_MUTED; color: $TEXT; }
QToolButton[component="status-pill"]:checked { font-weight: 700; }
QToolButton[component="status-pill"][status="active"]:checked { background: transparent; border-color: $GOOD; color: $GOOD; }
QToolButton[component="status-pill"][status="inactive"]:checked { background: transparent; border-color: $TEXT_MUTED; color: $TEXT; }
QToolButton[component="status-pill"][status="completed"]:checked { background: transparent; border-color: $ACCENT; color: $ACCENT; }
QToolButton[component="profile-label"]:hover { border-color: $ACCENT; color: $TEXT; }
QToolButton[component="analysis-profile-pill"], QToolButton[component="catalog-filter-pill"], QToolButton[component="analysis-scope-pill"] { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_LG; color: $TEXT_MUTED; min-height: $pill; padding: 0 $SPACE_SM; }
QToolButton[component="analysis-profile-pill"]:hover, QToolButton[component="catalog-filter-pill"]:hover, QToolButton[component="analysis-scope-pill"]:hover { border-color: $TEXT_MUTED; color: $TEXT; }
QToolButton[component="analysis-profile-pill"]:checked, QToolButton[component="catalog-filter-pill"]:checked { border-color: $ACCENT; color: $ACCENT; font-weight: 700; }
QToolButton[component="details-toggle"] { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_LG; color: $TEXT_MUTED; min-height: $pill; padding: 0 $SPACE_MD; }
QToolButton[component="details-toggle"]:hover { border-color: $TEXT_MUTED; color: $TEXT; }
QToolButton[component="details-toggle"]:checked { background: $ACCENT_SOFT; border-color: $ACCENT; color: $ACCENT; font-weight: 700; }
QFrame[component="inspector-panel"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="inspector-panel"] QScrollArea, QFrame[component="inspector-panel"] QScrollArea > QWidget > QWidget { background: transparent; }
QToolButton[component="analysis-scope-pill"]:checked { border-color: $GOOD; color: $GOOD; }

QFrame[component="planner-window-card"], QFrame[component="planner-time-metric"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QFrame[card="true"], QWidget[card="true"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[card="quiet"], QWidget[card="quiet"] { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[card="plain"], QWidget[card="plain"] { background: $SURFACE; border: 0; border-radius: $RADIUS_MD; }
QFrame[component="safety-card"]:hover { border-color: $TEXT_MUTED; }
QFrame[component="task-card"]:hover { border-color: $ACCENT; }
QFrame[component="session-block"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="session-block"]:hover { border-color: $TEXT_MUTED; }
QFrame[component="session-block"][selected="true"] { border-color: $ACCENT; }
QFrame[component="session-block"][complete="false"] { border-left: 3px solid $DANGER; }
QWidget[component="night-capture-timeline"] { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QFrame[component="backup-hero"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_LG; }
QFrame[component="backup-hero"] QLabel { background: transparent; }
QWidget[component="backup-tab-page"] { background: transparent; }
QWidget[component="navigation-footer"] { background: $SURFACE; border-top: 1px solid $BORDER; }
QFrame[component="catalog-command-surface"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="catalog-path-bar"] { background: transparent; border: 0; border-bottom: 1px solid $BORDER; }
QFrame[component="catalog-toolbar"] { background: transparent; border: 0; }
QFrame[component="catalog-breadcrumb-host"] { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; min-height: $control; }
QFrame[component="catalog-sidebar"], QFrame[component="catalog-content"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QWidget[component="catalog-metrics"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="catalog-filters"] { background: transparent; border: 0; border-bottom: 1px solid $BORDER; }
QWidget[component="project-browser"], QWidget[component="browser-rail"] { background: $SURFACE; border-right: 1px solid $BORDER; }
QWidget[component="project-row"], QWidget[component="browser-row"] { background: transparent; }
QFrame[component="technique-pill"] { background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; }
QFrame[component="technique-pill"] QLabel { background: transparent; border: 0; font-size: $FONT_CAPTION; font-weight: 700; }
QFrame[component="inline-editor"], QFrame[component="filter-capture-card"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="inline-editor-row"], QFrame[component="capture-settings-row"] { background: $SURFACE_ALT; border: 0; border-radius: $RADIUS_SM; }
QFrame[component="night-card"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }
QFrame[component="night-card"]:hover { background: $SURFACE_ALT; }
QFrame[component="night-card"][selected="true"] { background: $ACCENT_SOFT; border-color: $ACCENT; }
QFrame[component="profile-selector"] { background: $SURFACE; border: 1px solid $BORDER; border-radius: $RADIUS_MD; }

QScrollArea[component="planner-scroll"], QWidget[component="planner-body"] { background: transparent; border: 0; }
QScrollArea[component="assistant-scroll"] { background: transparent; border: 0; }
QScrollArea[component="assistant-scroll"] > QWidget > QWidget { background: transparent; }
QScrollArea[component="session-detail-scroll"] { background: transparent; border: 0; }
QScrollArea[component="session-detail-scroll"] > QWidget > QWidget { background: transparent; }

QLabel[role="eyebrow"] { color: $TEXT_MUTED; font-size: $FONT_CAPTION; font-weight: 600; letter-spacing: 1px; }
QLabel[role="help"] { color: $TEXT_MUTED; background: $SURFACE_ALT; border: 1px solid $BORDER; border-radius: $RADIUS_SM; font-size: $FONT_CAPTION; font-weight: 700; }
QLabel[role="help"]:hover { color: $TEXT; border-color: $ACCENT; }
QLabel[role="muted"] { color: $TEXT_MUTED; }
QLabel[role="caption"] { color: $TEXT_MUTED; font-size: $FONT_CAPTION; }
QLabel[role="label"] { color: $TEXT_MUTED; font-size: $FONT_LABEL; font-weight: 600; }
QLabel[role="body"] { color: $TEXT; font-size: $FONT_BODY; }
QLabel[role="strong"] { color: $TEXT; font-size: $FONT_BODY; font-weight: 600; }
QLabel[role="lead"] { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; }
QLabel[role="title"] { color: $TEXT; font-size: $FONT_TITLE; font-weight: 600; }
QLabel[role="headline"] { color: $TEXT; font-size: $FONT_HEADLINE; font-weight: 600; }
QLabel[role="display"] { color: $TEXT; font-size: $FONT_DISPLAY; font-weight: 600; }
QLabel[tone="muted"] { color: $TEXT_MUTED; }
QLabel[tone="accent"] { color: $ACCENT; }
QLabel[tone="good"] { color: $GOOD; }
QLabel[tone="warning"] { color: $WARNING; }
QLabel[tone="danger"] { color: $DANGER; }
QLabel[role="blocker"] { color: $WARNING; font-size: $FONT_LABEL; }
QLabel[chip] { border: 1px solid $BORDER; border-radius: $RADIUS_SM; font-size: $FONT_CAPTION; font-weight: 600; padding: $SPACE_HAIR $SPACE_SM; }
QLabel[chip="neutral"] { color: $TEXT_MUTED; background: $SURFACE_ALT; }
QLabel[chip="good"] { color: $GOOD; border-color: $GOOD; }
QLabel[chip="warning"] { color: $WARNING; border-color: $WARNING; }
QLabel[chip="danger"] { color: $DANGER; border-color: $DANGER; }
QLabel[chip="accent"] { color: $ACCENT; border-color: $ACCENT; }
QLabel[techniqueTone="red"], QLabel[techniqueTone="ha"] { color: #d94f55; }
QLabel[techniqueTone="green"] { color: #319b63; }
QLabel[techniqueTone="blue"] { color: #3d7edb; }
QLabel[techniqueTone="s2"] { color: #c34b70; }
QLabel[techniqueTone="o3"] { color: #159d94; }
QLabel[techniqueTone="muted"] { color: $TEXT_MUTED; }
QLabel[component="session-block-target"], QLabel[component="session-block-time"] { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; }
QLabel[component="session-status"] { color: $DANGER; font-weight: 600; }
QLabel[component="session-status"][complete="true"] { color: $GOOD; }
QLabel[component="planner-window-span"] { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; }
QLabel[component="planner-cursor-time"] { color: $ACCENT; font-size: $FONT_LEAD; font-weight: 700; }
QLabel[component="catalog-breadcrumb-separator"] { color: $TEXT_MUTED; padding: 0 $SPACE_HAIR; }
QLabel[component="catalog-breadcrumb-current"] { color: $TEXT; font-weight: 600; padding: 0 $SPACE_XS; }
QLabel[component="catalog-context-title"] { color: $TEXT; font-size: $FONT_TITLE; font-weight: 600; }
QLabel[component="catalog-result"] { background: $SURFACE_ALT; border-radius: $RADIUS_SM; padding: $SPACE_XS $SPACE_SM; }
QLabel[component="calibration-pill"], QLabel[component="profile-label"], QToolButton[component="profile-label"] { background: transparent; border: 1px solid $BORDER; border-radius: $RADIUS_LG; color: $TEXT_MUTED; font-size: $FONT_CAPTION; padding: $SPACE_HAIR $SPACE_SM; }
QLabel[component="calibration-pill"][state="ok"] { border-color: $GOOD; color: $GOOD; }
QLabel[component="calibration-pill"][state="short"] { border-color: $WARNING; color: $WARNING; }
QLabel[component="calibration-pill"][state="missing"] { border-color: $DANGER; color: $DANGER; }
QLabel#taskGlyph { color: $ACCENT; font-size: $FONT_HEADLINE; min-width: $SPACE_XXL; }
QWidget#emptyState { background: transparent; }
QLabel#emptyStateTitle { color: $TEXT; font-size: $FONT_LEAD; font-weight: 600; }
QLabel#emptyStateBody { color: $TEXT_MUTED; font-size: $FONT_BODY; }
QLabel#emptyStateGlyph { color: $BORDER; font-size: $FONT_DISPLAY; }

QListWidget[component="settings-categories"] { background: transparent; border: 0; outline: 0; padding: 0; }
QListWidget[component="settings-categories"]::item { border-radius: $RADIUS_SM; color: $TEXT_MUTED; min-height: $control; padding: $SPACE_SM $SPACE_MD; }
QListWidget[component="settings-categories"]::item:hover { background: $SURFACE; color: $TEXT; }
QListWidget[component="settings-categories"]::item:selected { background: $ACCENT_SOFT; color: $TEXT; border-left: 3px solid $ACCENT; }
QAbstractItemView[component="browser-list"] { background: transparent; border: 0; outline: 0; }
QAbstractItemView[component="browser-list"]::item { border: 0; border-radius: $RADIUS_SM; padding: $SPACE_XS $SPACE_HAIR; margin: $SPACE_HAIR 0; }
QAbstractItemView[component="browser-list"]::item:hover { background: $SURFACE_ALT; }
QAbstractItemView[component="browser-list"]::item:selected { background: $ACCENT_SOFT; color: $TEXT; }
QAbstractItemView[component="browser-list"]:focus { outline: 0; }
QTreeWidget[component="browser-tree"] { background: transparent; border: 0; outline: 0; }
QTreeWidget[component="browser-tree"]::item { border: 0; border-radius: $RADIUS_SM; padding: $SPACE_XS $SPACE_HAIR; margin: $SPACE_HAIR 0; }
QTreeWidget[component="browser-tree"]::item:hover { background: $SURFACE_ALT; }
QTreeWidget[component="browser-tree"]::item:selected { background: $ACCENT_SOFT; color: $TEXT; }
QTreeWidget[component="catalog-tree"] { background: transparent; alternate-background-color: transparent; border: 0; outline: 0; }
QTreeWidget[component="catalog-tree"]::item { border: 0; min-height: $control; padding: $SPACE_HAIR $SPACE_XS; }
QTreeWidget[component="catalog-tree"]::item:hover { background: $SURFACE_ALT; }
QTreeWidget[component="catalog-tree"]::item:selected { background: $ACCENT_SOFT; color: $TEXT; }
QTableView[component="catalog-table"] { background: transparent; border: 0; border-radius: 0; }
QTableView[component="catalog-table"] QHeaderView::section { background: transparent; border: 0; border-bottom: 1px solid $BORDER; color: $TEXT_MUTED; font-size: $FONT_CAPTION; font-weight: 600; padding: $SPACE_SM; }
QTableView[component="catalog-table"]::item:selected { background: $ACCENT_SOFT; color: $TEXT; }
QCalendarWidget QAbstractItemView { background: $SURFACE; alternate-background-color: $SURFACE_ALT; selection-background-color: $ACCENT; selection-color: $BACKGROUND; border: 0; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: $SURFACE_ALT; border: 0; }
QCalendarWidget QToolButton#qt_calendar_monthbutton, QCalendarWidget QToolButton#qt_calendar_yearbutton, QCalendarWidget QToolButton#qt_calendar_prevmonth, QCalendarWidget QToolButton#qt_calendar_nextmonth { background: transparent; color: $TEXT; border: 0; padding: $SPACE_XS $SPACE_SM; }
QCalendarWidget QToolButton#qt_calendar_monthbutton:hover, QCalendarWidget QToolButton#qt_calendar_yearbutton:hover, QCalendarWidget QToolButton#qt_calendar_prevmonth:hover, QCalendarWidget QToolButton#qt_calendar_nextmonth:hover { background: $ACCENT_SOFT; }

QLineEdit[component="catalog-search"] { background: $BACKGROUND; border: 1px solid $BORDER; border-radius: $RADIUS_SM; min-height: $control; padding: 0 $SPACE_SM; }
QComboBox[component="catalog-scope"] { min-height: $control; padding: 0 $SPACE_SM; combobox-popup: 0; }

QProgressBar[component="planner-window-quality"] { min-height: $FONT_TITLE; }
QProgressBar[component="backup-progress"] { background: $SURFACE_ALT; border: 0; border-radius: $RADIUS_SM; min-height: $SPACE_LG; text-align: center; }
QProgressBar[component="backup-progress"]::chunk { background: $ACCENT; border-radius: $RADIUS_SM; }

QTabBar[component="backup-tabbar"] { background: transparent; }
QTabBar[component="backup-tabbar"]::tab { background: transparent; color: $TEXT_MUTED; border: 0; border-bottom: 2px solid transparent; padding: $SPACE_MD $SPACE_LG; margin-right: $SPACE_SM; font-size: $FONT_BODY; }
QTabBar[component="backup-tabbar"]::tab:hover { background: $SURFACE_ALT; color: $TEXT; }
QTabBar[component="backup-tabbar"]::tab:selected { color: $ACCENT; border-bottom-color: $ACCENT; font-weight: 600; }

QSplitter[component="catalog-workspace"]::handle { background: transparent; width: $SPACE_SM; }
QSplitter[component="project-workspace"]::handle, QSplitter[component="split-workspace"]::handle { background: $BORDER; width: 1px; }

QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; background: $SURFACE; border: 1px solid $TEXT_MUTED; }
QCheckBox::indicator { border-radius: $RADIUS_SM; }
QRadioButton::indicator { border-radius: $RADIUS_MD; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: $ACCENT; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: $ACCENT; border-color: $ACCENT; }
QCheckBox::indicator:checked { image: $CHECK_MARK; }
QRadioButton::indicator:checked { image: $RADIO_MARK; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: $SURFACE_ALT; border-color: $BORDER; }
)qss";

// Section 3: keyboard focus, after everything it must outweigh.
const char* const FOCUS = R"qss(
/* Keyboard focus */
QPushButton:focus, QToolButton:focus, QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid $ACCENT; }
QCheckBox:focus, QRadioButton:focus, QTabBar::tab:focus, QAbstractItemView:focus { outline: $FOCUS_WIDTH solid $ACCENT; }
QTableView:focus { outline: 0; border: 1px solid $ACCENT; }
QTreeWidget#mainNavigation:focus { outline: 0; }
QTreeWidget[component="catalog-tree"]:focus, QTableView[component="catalog-table"]:focus { border: 0; outline: 0; }
QToolButton[component="catalog-breadcrumb"]:focus { background: $SURFACE_ALT; border: 0; outline: 0; }
)qss";

// Section 4: scroll bars and tool tips, last in the sheet.
const char* const SCROLL_AND_TIPS = R"qss(
/* Scroll bars and tool tips */
QScrollBar:vertical { background: transparent; width: 10px; margin: $SPACE_HAIR; }
QScrollBar::handle:vertical { background: $BORDER; border-radius: $RADIUS_SM; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: darker($TEXT_MUTED,135); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: $SPACE_HAIR; }
QScrollBar::handle:horizontal { background: $BORDER; border-radius: $RADIUS_SM; min-width: 28px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }
QToolTip { background: $SURFACE_ALT; color: $TEXT; border: 1px solid $BORDER; padding: $SPACE_XS; }
)qss";

using Tokens = QHash<QString, QString>;

// Writes a length with its unit attached, so 12 becomes "12px" and a template can use "$SPACE_MD"
// without adding a unit itself. QString::number does not follow the user's locale, so no digit
// grouping can slip into the sheet.
QString px(int value) { return QString::number(value) + QStringLiteral("px"); }

// Collects every value a template may name, as ready-to-paste text: colours as "#rrggbb", lengths
// as "12px", images as "url(...)". That leading text is the only record of a value's kind, and
// `colour_token` relies on it. Keys are case-sensitive and stand without the "$". A new
// placeholder in a template needs an entry here, otherwise `fill` throws; MARK_ON_ACCENT and the
// night-chart colours, for instance, have no entry and so cannot be named in a rule.
Tokens make_tokens() {
  // One flat hash holds all kinds of value, so names must be unique across colours, lengths and
  // images. A second insert under the same name would replace the first without any error.
  Tokens t;
  // Pairs each template name with the address of the live palette colour. Taking the address of a
  // reference gives the object it is bound to, so no colour is copied here. The array is a plain
  // local, filled at each call; as a namespace-scope constant it could be initialised before the
  // extern references are bound. The text and the identifier are typed separately and must be kept
  // in step by hand, since a mismatch would compile and put the wrong colour under a name.
  const std::pair<const char*, const QColor*> colours[] = {
      {"BACKGROUND", &BACKGROUND}, {"SURFACE", &SURFACE}, {"SURFACE_ALT", &SURFACE_ALT},
      {"BORDER", &BORDER},         {"TEXT", &TEXT},       {"TEXT_MUTED", &TEXT_MUTED},
      {"ACCENT", &ACCENT},         {"ACCENT_SOFT", &ACCENT_SOFT}, {"WARNING", &WARNING},
      {"GOOD", &GOOD},             {"DANGER", &DANGER},
  };
  // Reads the palette now and stores the text form, so a later theme switch does not reach this
  // table. The "#" that `hex` puts in front is what later lets `colour_token` tell a colour from a
  // length or an image.
  for (const auto& [name, colour] : colours) t.insert(QLatin1String(name), hex(*colour));
  // Halfway to the background: fainter than muted text in either theme, where darker() would
  // darken a light theme's text and make it look more active.
  const QColor disabled((TEXT_MUTED.red() + BACKGROUND.red()) / 2, (TEXT_MUTED.green() + BACKGROUND.green()) / 2,
                        (TEXT_MUTED.blue() + BACKGROUND.blue()) / 2);
  // Adds a derived colour that the palette itself does not have, under a name templates use like
  // any other. Each channel is averaged with integer division: a muted value of 101 over a
  // background value of 20 gives 121 / 2 = 60. The sum of two channels is at most 510 and the half
  // at most 255, so the result stays a valid channel. It has to be worked out anew for each table
  // because both inputs change with the theme.
  t.insert(QStringLiteral("TEXT_DISABLED"), hex(disabled));
  // Upper-case names are compile-time constants from the palette header; the lower-case ones at
  // the end are function calls that measure the application font when this array is filled.
  // Building the table before the interface face is installed would therefore freeze heights of
  // the wrong font into the sheet. If a line of FONT_BODY were 17 pixels high, `control` would be
  // 17 + 12 = 29 and `badge` 17 + 4 = 21. The workflow number uses `badge` for its minimum and
  // maximum in both directions, which keeps it square.
  const std::pair<const char*, int> lengths[] = {
      {"SPACE_HAIR", SPACE_HAIR},     {"SPACE_XS", SPACE_XS},         {"SPACE_SM", SPACE_SM},
      {"SPACE_MD", SPACE_MD},         {"SPACE_LG", SPACE_LG},         {"SPACE_XL", SPACE_XL},
      {"SPACE_XXL", SPACE_XXL},       {"RADIUS_SM", RADIUS_SM},       {"RADIUS_MD", RADIUS_MD},
      {"RADIUS_LG", RADIUS_LG},       {"FONT_CAPTION", FONT_CAPTION}, {"FONT_LABEL", FONT_LABEL},
      {"FONT_BODY", FONT_BODY},       {"FONT_LEAD", FONT_LEAD},       {"FONT_TITLE", FONT_TITLE},
      {"FONT_HEADLINE", FONT_HEADLINE}, {"FONT_DISPLAY", FONT_DISPLAY}, {"FOCUS_WIDTH", FOCUS_WIDTH},
      {"control", control()},         {"control_compact", control_compact()},
      {"control_lead_compact", control_lead_compact()}, {"pill", pill()}, {"badge", badge()},
  };
  // All entries of this array are whole pixels, font sizes included, so one conversion serves them
  // all. A number that needs another unit or none, such as a font weight, cannot go through this
  // loop and is written directly in the templates.
  for (const auto& [name, value] : lengths) t.insert(QLatin1String(name), px(value));
  // The two results are bound by position, up first and down second. Swapping the names would
  // compile and turn the spin box arrows round. The down arrow is also used for the drop-down
  // button of combo boxes, so a change to it shows in both kinds of control.
  const auto [up, down] = stepper_arrows();
  // Again bound by position: the check box mark first, the radio button mark second. The templates
  // use them just for the `:checked` state, where the indicator's background is ACCENT, so the
  // marks have to be readable on that colour rather than on SURFACE.
  const auto [check, radio] = indicator_marks();
  // Image entries carry the complete "url(...)" expression with its quotes. A template therefore
  // writes `image: $ARROW_UP;` and must not wrap the name in a url or in quotes of its own. Since
  // the text starts with "u" and not "#", using such a name inside lighter or darker is rejected.
  t.insert(QStringLiteral("ARROW_UP"), image_url(up));
  t.insert(QStringLiteral("ARROW_DOWN"), image_url(down));
  t.insert(QStringLiteral("CHECK_MARK"), image_url(check));
  t.insert(QStringLiteral("RADIO_MARK"), image_url(radio));
  // The table is independent of the palette once returned, as it holds strings and no pointers to
  // colours. Use it for one build and then drop it; keeping it across a theme or font change would
  // produce a sheet with old values.
  return t;
}

// Looks up a name that must stand for a colour, for the lighter and darker forms, and turns its
// text back into a QColor. It throws a RuntimeError both for a name that is missing and for one
// that exists but holds a length or an image: SPACE_SM is in the table as "8px" and still fails
// here. A plain "$NAME" does not pass through this check.
QColor colour_token(const Tokens& tokens, const QString& name) {
  // A find instead of `value()`, because `value()` would answer a missing name with an empty
  // string and hide the difference between absent and present. The iterator also serves the test
  // and the read below with one lookup.
  const auto it = tokens.constFind(name);
  // The end test must come first: the end iterator may not be dereferenced, and `||` stops before
  // the second half when the name is missing. The "#" test keeps text such as "12px" away from
  // QColor, which would make an invalid colour of it without raising an error.
  if (it == tokens.cend() || !it->startsWith(QLatin1Char('#')))
    throw RuntimeError("style sheet names an unknown colour: " + name.toStdString());
  // The text came from `hex`, so parsing "#rrggbb" gives back the same red, green and blue. Alpha
  // is not part of that form, so the colour returned is opaque whatever the palette entry had.
  return QColor(*it);
}

QString fill(const char* text, const Tokens& tokens) {
  // Groups 1 to 3 are the operation, the colour name and the factor of a function form; group 4 is
  // the name of a plain placeholder. The function form must be written without spaces, as in
  // `lighter($ACCENT,110)`; with a space after the comma just the inner "$ACCENT" would match.
  // `\w+` takes the longest run of letters, digits and underscores, so "$control_lead_compact" is
  // not mistaken for "$control", and a unit must not be glued to a name. Being static, the pattern
  // is compiled once.
  static const QRegularExpression token(QStringLiteral(R"((lighter|darker)\(\$(\w+),(\d+)\)|\$(\w+))"));
  // Keep this as a named local for the whole function. The match offsets count UTF-16 units of
  // this string, not bytes of `text`, and the views taken below point into it.
  const QString source = QString::fromUtf8(text);
  QString out;
  // A quarter of extra room saves repeated reallocation while appending: a source of 8000
  // characters reserves 10000. It is merely a hint. Lengths mostly shrink the text ("$SPACE_SM"
  // becomes "8px") while image paths lengthen it, and the string still grows by itself if the
  // guess is too low.
  out.reserve(source.size() + source.size() / 4);
  // Position in `source` just after the last placeholder handled. At the top of each round,
  // everything before it has already been written to `out`, either copied or replaced.
  qsizetype last = 0;
  // Matches arrive in order and do not overlap, which the copying by offsets depends on. The loop
  // header has no step because `next()` in the body moves the iterator; a path through the body
  // that skipped it would loop for ever. A template without placeholders does not enter the loop
  // and is copied whole by the last append.
  for (auto it = token.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Copies the literal text since the previous placeholder. For "padding: $SPACE_XS;" the match
    // starts at 9, so the first round copies "padding: " with `last` still 0. Two placeholders
    // side by side give a length of 0 and add nothing.
    out += QStringView(source).mid(last, m.capturedStart() - last);
    // Group 1 takes part in the match only for the function form, so it decides which branch
    // applies. In that case group 4 is unset, and for a plain placeholder groups 1 to 3 are unset;
    // reading the wrong ones would look up an empty name.
    if (m.hasCaptured(1)) {
      // The function form accepts colours alone, so this goes through `colour_token` and not
      // straight to the table. `lighter($SPACE_SM,110)` throws here, although SPACE_SM is a known
      // name.
      const QColor base = colour_token(tokens, m.captured(2));
      // The pattern admits digits only, so the conversion can fail just for a number too large for
      // an int, which would yield 0. Factors are percentages with 100 as no change. Keep them
      // above 100, as the templates do with 108 to 135, because a smaller factor reverses the
      // direction of both operations.
      const int factor = m.captured(3).toInt();
      // The operation is worked out here so that the finished sheet contains nothing but plain
      // colours. QColor scales the brightness (HSV value): `lighter` by 112 turns the grey
      // #323232, 50 per channel, into 56 per channel, #383838, and `darker` by 125 divides by
      // 1.25, so 100 becomes 80. The comparison needs no third case, as the pattern lets group 1
      // be one of two words.
      out += hex(m.captured(1) == QLatin1String("lighter") ? base.lighter(factor) : base.darker(factor));
    } else {
      // A plain placeholder may be of any kind, so the text is used without a check against the
      // property it is written for. A length put where a colour belongs passes through here
      // unnoticed.
      const auto found = tokens.constFind(m.captured(4));
      // Stopping is deliberate strictness: a misspelt name left in place would hand Qt a "$NAME"
      // that is not valid style sheet syntax. The message gives the name without its "$", so
      // search the templates for that.
      if (found == tokens.cend())
        throw RuntimeError("style sheet names an unknown value: " + m.captured(4).toStdString());
      // Pasted exactly as stored, unit, "#" or "url(...)" included. The surrounding template
      // supplies the property name and the semicolon.
      out += *found;
    }
    // The end of the whole match, not of a group, so the closing parenthesis of a function form is
    // skipped too. In "padding: $SPACE_XS;" the match covers 9 to 18, so `last` becomes 18 and the
    // next copy begins at the semicolon.
    last = m.capturedEnd();
  }
  // Appends what follows the last placeholder. Without it the sheet would lose at least the
  // closing "; }" of the final rule that uses one, and every rule after it. In the example above
  // this adds the ";" and completes "padding: 4px;".
  out += QStringView(source).mid(last);
  return out;
}

}  // namespace

// Turns a file path into a quoted url for a style sheet. The quotes let a path contain spaces or
// parentheses, which would otherwise break the expression. The path is not checked for existence,
// and an empty one gives `url("")`. It sits outside the unnamed namespace, so code elsewhere can
// use the same quoting for its own rules.
QString image_url(const QString& path) {
  // A working copy, because `replace` changes the string in place and the parameter is const.
  QString quoted = path;
  // Backslashes have to be doubled before quotes are escaped. `a"b` becomes `a\"b`; in the reverse
  // order the backslash just added would itself be doubled, giving `a\\"b`, where the quote ends
  // the string early. A path such as `C:\x` becomes `C:\\x`, which the style sheet parser reads
  // back as a single backslash.
  quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
  // Adds the outer quotes after the escaping; doing it earlier would escape these two as well.
  return QStringLiteral("url(\"") + quoted + QStringLiteral("\")");
}

// Gives the four expanded sections separately, in the order in which they must stand in the sheet:
// base and named widgets, role-based looks, keyboard focus, scroll bars and tool tips. Nothing is
// cached, so every call reads the palette and the font anew. A RuntimeError from `fill` passes
// through to the caller, and no partial result is returned.
std::array<QString, 4> style_sheet_sections() {
  // One table for all four sections guarantees that they agree on every colour and height. It also
  // means that the font is measured and the indicator images are requested once per call rather
  // than four times.
  const Tokens tokens = make_tokens();
  // The positions matter because Qt lets the later of two equally weighted rules win.
  // `QPushButton[tone="danger"]` and `QPushButton:focus` weigh the same, so a focused danger
  // button gets its ACCENT border only because the focus section comes after the role section. A
  // selector with an object name weighs more than either, wherever it stands, which is why the
  // focus section names `mainNavigation` explicitly.
  return {fill(BASE_AND_NAMED, tokens), fill(ROLE_BASED, tokens), fill(FOCUS, tokens), fill(SCROLL_AND_TIPS, tokens)};
}

// Returns the complete sheet as one string. All values are already resolved in it, so an existing
// copy does not follow a theme switch; call this again after the palette or the interface font has
// changed and install the new text.
QString style_sheet() {
  // Held in a local so that the sections are built once; calling the function for each index below
  // would repeat the whole expansion.
  const auto sections = style_sheet_sections();
  // No separator is needed, since each template begins and ends with a line break and its rules
  // are closed. The indices are written out, so a fifth section would need both the array size and
  // this line changed, and its place in the sum would set its place in the cascade.
  return sections[0] + sections[1] + sections[2] + sections[3];
}

}  // namespace corvane::ui::theme
